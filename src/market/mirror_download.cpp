#include "market/mirror_download.h"

#include <unistd.h>

#include <memory>
#include <system_error>
#include <utility>

#include "common/chunk_decoder.h"
#include "common/dial.h"
#include "common/fd_io.h"
#include "common/http_head.h"
#include "common/io_error.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "market/mirror_response.h"
#include "market/mirror_url.h"

namespace tovimera {
namespace {

// Large enough that a fast mirror costs few system calls and the page few
// progress events; memory stays at the head plus this one buffer.
constexpr size_t kReadSize = 64 * 1024;
// A head is a status line and a few header lines. One longer than this is no
// reply of the mirror's, and keeping it would let a peer fill memory.
constexpr size_t kMaxHeadSize = 64 * 1024;

// The reads of one reply, each judged by the trickle rule, so a peer that
// sends bytes just inside the read time-out is still cut off.
class ReplyReader {
 public:
  ReplyReader(Socket& socket, const TrickleLimits& limits)
      : socket_(socket), trickle_(limits), buffer_(std::make_unique<char[]>(kReadSize)) {}

  // The next bytes; empty at the end of the stream.
  Result<std::string_view> next() {
    Result<size_t> received = socket_.read_some(buffer_.get(), kReadSize);
    if (!received) return mirror_read_error(std::move(received).take_error());
    if (*received > 0) {
      if (Status paced = trickle_.on_received(*received); !paced) {
        return mirror_read_error(std::move(paced).take_error());
      }
    }
    return std::string_view(buffer_.get(), *received);
  }

 private:
  Socket& socket_;
  TrickleGuard trickle_;
  std::unique_ptr<char[]> buffer_;
};

struct ReplyHead {
  std::string header_text;  // before the empty line, invalid UTF-8 replaced
  std::string body_start;   // body bytes that came with the head
};

Result<ReplyHead> read_head(ReplyReader& reader) {
  std::string head;
  for (;;) {
    Result<std::string_view> bytes = reader.next();
    if (!bytes) return std::move(bytes).take_error();
    if (bytes->empty()) {
      return Error{ErrorCode::kTransport, "controlled mirror response missing header separator"};
    }
    // The separator may straddle two reads.
    const size_t search_from = head.size() < 3 ? 0 : head.size() - 3;
    head.append(*bytes);
    const size_t end = head.find("\r\n\r\n", search_from);
    if (end == std::string::npos ? head.size() >= kMaxHeadSize + 4 : end > kMaxHeadSize) {
      return Error{ErrorCode::kTransport, "controlled mirror response head is larger than " +
                                              std::to_string(kMaxHeadSize) + " bytes"};
    }
    if (end != std::string::npos) return ReplyHead{lossy_utf8(head.substr(0, end)), head.substr(end + 4)};
  }
}

Status check_status(std::string_view header_text) {
  const std::optional<uint16_t> status = http_status_of_head(header_text);
  if (!status) return mirror_missing_status_error();
  if (*status < 200 || *status > 299) {
    return Error{ErrorCode::kHttpStatus, "controlled mirror returned " + std::to_string(*status)};
  }
  return ok_status();
}

// The target being written; closed quietly unless close() reports.
class TargetFile {
 public:
  Status create(const std::filesystem::path& path) {
    Result<UniqueFd> fd = open_regular_file_for_writing(path, RegularFileWrite::kReplaceContent);
    if (!fd) return Error{ErrorCode::kIo, fd.error()};
    fd_ = std::move(fd).value();
    return ok_status();
  }

  Status write(std::string_view bytes) { return write_all(fd_.get(), bytes); }

  Status close() { return close_reporting(std::move(fd_)); }

 private:
  UniqueFd fd_;
};

// Decoded into the file as it arrives; the reading stops at the last chunk
// (or the first fault) instead of waiting for the peer to close. A failed
// chunked body leaves no target, as when it was decoded whole first.
Status receive_chunked(ReplyReader& reader, std::string_view body_start,
                       const std::filesystem::path& target, const MirrorProgress& progress) {
  uint64_t decoded = 0;
  const auto receive = [&]() -> Status {
    TargetFile file;
    if (Status created = file.create(target); !created) return created;
    Status written = ok_status();
    const auto output = [&](std::string_view data) {
      if (!written) return;
      written = file.write(data);
      decoded += data.size();
    };
    ChunkDecoder decoder;
    decoder.feed(body_start, output);
    while (!decoder.ended() && written) {
      Result<std::string_view> bytes = reader.next();
      if (!bytes) return std::move(bytes).take_error();
      if (bytes->empty()) break;
      decoder.feed(*bytes, output);
    }
    if (!written) return written;
    if (Status finished = decoder.finish(); !finished) return finished;
    return file.close();
  };
  if (Status received = receive(); !received) {
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    return received;
  }
  if (progress) progress(decoded, decoded);
  return ok_status();
}

// Written as it arrives and reported after every read, the body bytes that
// came with the head first (even none). The stream is read to its end, but a
// body already longer than declared stops at once: it can only fail, and a
// peer must not fill the disk with it.
Status receive_plain(ReplyReader& reader, std::string_view body_start,
                     std::optional<uint64_t> declared, const std::filesystem::path& target,
                     const MirrorProgress& progress) {
  TargetFile file;
  if (Status created = file.create(target); !created) return created;
  uint64_t count = 0;
  std::string_view bytes = body_start;
  for (;;) {
    if (Status written = file.write(bytes); !written) return written;
    count += bytes.size();
    if (progress) progress(count, declared);
    if (declared && count > *declared) break;
    Result<std::string_view> next = reader.next();
    if (!next) return std::move(next).take_error();
    if (next->empty()) break;
    bytes = *next;
  }
  if (Status closed = file.close(); !closed) return closed;
  if (declared && count != *declared) {
    return Error{ErrorCode::kTransport, "controlled mirror response truncated: downloaded " +
                                            std::to_string(count) + " of " +
                                            std::to_string(*declared) + " bytes"};
  }
  return ok_status();
}

Status attempt_download(const MirrorEndpoint& endpoint, const MirrorUrl& url,
                        const std::filesystem::path& target, const MirrorProgress& progress,
                        const MirrorDownloadSettings& settings) {
  std::error_code ignored;
  std::filesystem::remove(target, ignored);

  Result<Socket> socket = connect_mirror(endpoint.host, endpoint.port, settings.connect_timeout);
  if (!socket) return std::move(socket).take_error();
  if (Status set = socket->set_read_timeout(settings.head_read_timeout); !set) return set;
  if (Status set = socket->set_write_timeout(settings.write_timeout); !set) return set;
  // The Host header names the URL's host without its port, also when the
  // request goes to the LAN fallback address.
  const std::string request = "GET " + url.path + " HTTP/1.1\r\nHost: " + url.host +
                              "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
  if (Status written = socket->write_all(request); !written) {
    return Error{ErrorCode::kTransport, "controlled mirror write failed: " + written.error()};
  }

  ReplyReader reader(*socket, settings.trickle);
  Result<ReplyHead> head = read_head(reader);
  if (!head) return std::move(head).take_error();
  if (Status set = socket->set_read_timeout(settings.body_read_timeout); !set) return set;
  if (Status status = check_status(head->header_text); !status) return status;
  if (mirror_response_is_chunked(head->header_text)) {
    return receive_chunked(reader, head->body_start, target, progress);
  }
  return receive_plain(reader, head->body_start, mirror_content_length(head->header_text), target,
                       progress);
}

}  // namespace

Result<Socket> connect_mirror(const std::string& host, uint16_t port,
                              std::chrono::milliseconds connect_timeout) {
  DialOutcome outcome = dial(host, port, connect_timeout);
  if (outcome.ok()) return std::move(outcome.socket);
  const std::string endpoint = host + ":" + std::to_string(port);
  switch (outcome.error.stage) {
    case DialStage::kResolve:
      return Error{ErrorCode::kTransport, endpoint + " resolve failed: " + outcome.error.text};
    case DialStage::kNoAddress:
      return Error{ErrorCode::kTransport, endpoint + " resolved to no addresses"};
    case DialStage::kConnect:
      break;
  }
  return Error{ErrorCode::kTransport, outcome.error.address + ": " + outcome.error.text};
}

Status mirror_download(std::string_view url, const std::filesystem::path& target,
                       const MirrorProgress& progress, const MirrorDownloadSettings& settings) {
  Result<MirrorUrl> parsed = parse_mirror_url(url);
  if (!parsed) return std::move(parsed).take_error();
  if (target.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return Error{ErrorCode::kIo, io_error_text(error)};
  }
  std::string failures;
  ErrorCode last_kind = ErrorCode::kTransport;
  for (const MirrorEndpoint& endpoint : mirror_endpoints(*parsed)) {
    Status attempt = attempt_download(endpoint, *parsed, target, progress, settings);
    if (attempt) return attempt;
    if (!failures.empty()) failures += "; ";
    failures += std::string(endpoint.label) + "=" + attempt.error();
    last_kind = attempt.error_code();
  }
  return Error{last_kind, "controlled mirror download failed: " + failures};
}

}  // namespace tovimera
