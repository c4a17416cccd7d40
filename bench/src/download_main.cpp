// The mirror downloader against curl: one 512 MiB file served on 127.0.0.1 by
// a small sendfile server, fetched through mirror_download (a dialer of the
// benchmark's own sends the maker's download host to that server) and with
// `curl -o`, alternately, three times each. Prints the best times and, last,
// "download ratio R" (our throughput / curl's).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "common/dial.h"
#include "market/controlled_mirror.h"
#include "market/mirror_download.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 512 MiB is exactly 512 blocks of the 1 MiB buffer that write_payload fills, so the file comes
// out at precisely this size, and every size check compares against it.
constexpr uint64_t kFileSize = 512ull * 1024 * 1024;
// Each round times one mirror_download and then one curl run, so both tools see the same disk and
// cache state in turn.
constexpr int kRounds = 3;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_download: %s\n", what.c_str());
  std::exit(1);
}

// Fills the file with cheap pseudo-random bytes (nothing compresses or
// deduplicates them on the way).
void write_payload(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) fail("cannot create " + path.string());
  // Holds 1 << 17 words of 8 bytes, which is 1 MiB per fwrite.
  std::vector<uint64_t> block(1 << 17);
  // The xorshift steps map zero to zero, so the state has to start nonzero.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (uint64_t written = 0; written < kFileSize; written += block.size() * sizeof(uint64_t)) {
    for (uint64_t& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    if (std::fwrite(block.data(), sizeof(uint64_t), block.size(), file) != block.size()) {
      fail("cannot write " + path.string());
    }
  }
  std::fclose(file);
}

// Answers every request with the whole file: a fixed head, then sendfile.
class StaticServer {
 public:
  explicit StaticServer(fs::path file) : file_(std::move(file)) {
    // The address is zero-initialised, so the port is 0 and bind takes a free port from the
    // kernel; getsockname then reads back which port that was.
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 8) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      fail("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // The acceptor thread starts only after port_ is set and the socket is listening.
    acceptor_ = std::thread([this] { serve(); });
  }
  ~StaticServer() {
    // shutdown makes the blocked accept4 fail, and serve then sees stopping_ and returns; join
    // comes before close so the thread never touches a closed descriptor.
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
  }

  uint16_t port() const { return port_; }

 private:
  // Clients are served one after another, which is enough because the benchmark downloads
  // sequentially.
  void serve() {
    while (!stopping_) {
      const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      answer(client);
      ::close(client);
    }
  }

  void answer(int client) {
    std::string request;
    char buffer[4096];
    // The request is read only up to the blank line that ends its head; the method and path are
    // never looked at, so any URL gets the payload.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t received = ::recv(client, buffer, sizeof buffer, 0);
      if (received <= 0) return;
      request.append(buffer, static_cast<size_t>(received));
    }
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kFileSize) +
                             "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
    if (::send(client, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size())) return;
    const int file = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    off_t offset = 0;
    // sendfile advances offset itself; the loop ends once the whole file is sent or when a call
    // returns 0 or an error.
    while (offset < static_cast<off_t>(kFileSize)) {
      if (::sendfile(client, file, &offset, kFileSize - static_cast<uint64_t>(offset)) <= 0) break;
    }
    ::close(file);
  }

  fs::path file_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
};

// A missing file reports 0, which never equals kFileSize, so the caller's size check fails it.
uint64_t file_size_or_zero(const fs::path& path) {
  std::error_code error;
  const uint64_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the trailing XXXXXX in place, which is why pattern must be a writable string.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovimera-bench-download-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a temp folder");
  const fs::path work = pattern;
  const fs::path payload = work / "payload.bin";
  write_payload(payload);

  StaticServer server(payload);
  const uint16_t port = server.port();
  // Only the maker's download host on the mirror port is reached, and only
  // this server answers for it; the LAN fallback is never tried.
  ::setenv("TOVIMERA_DISABLE_LAN_MIRROR_FALLBACK", "1", 1);
  // Only the download host on port 9999 is sent to the loopback server; every other host or port
  // gets a connect-stage error.
  tovimera::replace_dialer([port](const std::string& host, uint16_t wanted, std::chrono::milliseconds timeout) {
    if (host == tovimera::build_settings::kDownloadHost && wanted == 9999) {
      return tovimera::system_dial("127.0.0.1", port, timeout);
    }
    tovimera::DialOutcome refused;
    refused.error = {tovimera::DialStage::kConnect, "the benchmark reaches only its own server", host};
    return refused;
  });

  // Both URLs carry the same path, but the server ignores paths anyway; the mirror URL reaches the
  // server only through the replaced dialer.
  const std::string mirror_url = tovimera::controlled_mirror_base_url() + "/bench/payload.bin";
  const std::string curl_url = "http://127.0.0.1:" + std::to_string(port) + "/bench/payload.bin";
  const fs::path ours_target = work / "ours.bin";
  const fs::path curl_target = work / "curl.bin";

  // Starting at 1e9 seconds lets the first round's time always become the best.
  double ours_best = 1e9;
  double curl_best = 1e9;
  uint64_t reports = 0;
  for (int round = 0; round < kRounds; ++round) {
    // The count is reset each round, so the printed number of progress reports comes from the last
    // round only.
    reports = 0;
    Clock::time_point start = Clock::now();
    tovimera::Status downloaded = tovimera::mirror_download(
        mirror_url, ours_target, [&](uint64_t, std::optional<uint64_t>) { ++reports; });
    const double ours = seconds_since(start);
    if (!downloaded) fail("mirror_download: " + downloaded.error());
    if (file_size_or_zero(ours_target) != kFileSize) fail("mirror_download wrote the wrong size");
    // The target is removed so that the next round writes a fresh file.
    fs::remove(ours_target);

    start = Clock::now();
    tovimera::Result<tovimera::ProcessOutput> curl =
        tovimera::run_captured({"curl", "-sS", "-o", curl_target.string(), curl_url});
    const double curl_time = seconds_since(start);
    // Fails when run_captured gives no result or when curl exits with a nonzero status.
    if (!curl || curl->exit_code != 0) fail("curl failed; is it installed (apt-get install -y curl)?");
    if (file_size_or_zero(curl_target) != kFileSize) fail("curl wrote the wrong size");
    fs::remove(curl_target);

    ours_best = std::min(ours_best, ours);
    curl_best = std::min(curl_best, curl_time);
  }
  fs::remove_all(work);

  const double mib = static_cast<double>(kFileSize) / (1024 * 1024);
  std::printf("ours %.3fs (%.0f MiB/s, %llu progress reports) curl %.3fs (%.0f MiB/s)\n", ours_best,
              mib / ours_best, static_cast<unsigned long long>(reports), curl_best, mib / curl_best);
  // The file size is the same for both tools, so curl time over our time equals our throughput
  // over curl's; for example, 0.4 s against 0.5 s prints 0.800.
  std::printf("download ratio %.3f\n", curl_best / ours_best);
  return 0;
}
