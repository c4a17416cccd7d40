/*
 * Runs the mirror's httplib server on a thread of its own and answers every GET from the files map
 * under the shared mutex, recording each path with its status. The held path is streamed through a
 * content provider: reads below the midpoint go out at once, and reads past it block in
 * wait_for_release until release(), the destructor's stop, or the hold limit. offer() and hold()
 * may come before or after the server starts, since the handler looks both up under the lock on
 * each request.
 */
#include "e2e/held_mirror.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/http_url.h"

namespace tovimera::testing {
namespace {

std::string path_of(const std::string& url) {
  constexpr std::string_view kScheme = "http://";
  return split_http_target(std::string_view(url).substr(url.starts_with(kScheme) ? kScheme.size() : 0))
      .path;
}

}  // namespace

HeldMirror::HeldMirror(std::chrono::seconds hold_limit)
    : server_(std::make_unique<httplib::Server>()), hold_limit_(hold_limit) {
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(mutex_);
    const auto file = files_.find(request.path);
    // No connection is kept alive between requests, so each download arrives as a request of its
    // own.
    response.set_header("Connection", "close");
    if (file == files_.end()) {
      requests_.push_back({request.path, 404});
      response.status = 404;
      response.set_content("not on this mirror", "text/plain");
      return;
    }
    requests_.push_back({request.path, 200});
    // Any other path is answered whole, in one go.
    if (request.path != held_path_) {
      response.set_content(file->second, "application/octet-stream");
      return;
    }
    // The bytes stay in the map for the mirror's life: the provider may
    // read them after this handler has returned.
    const std::string& bytes = file->second;
    response.set_content_provider(
        bytes.size(), "application/octet-stream",
        [this, &bytes](size_t offset, size_t length, httplib::DataSink& sink) {
          // The split is at size / 2, rounded down: for a 9-byte file, offsets 0 to 3 go out at
          // once and offset 4 onward waits; a read that crosses the midpoint is cut at it.
          const size_t half = bytes.size() / 2;
          if (offset < half) {
            if (!sink.write(bytes.data() + offset, std::min(length, half - offset))) return false;
            std::lock_guard lock(mutex_);
            // Set only after a write has succeeded, and already after the first such chunk.
            half_sent_ = true;
            return true;
          }
          if (!wait_for_release()) return false;  // cut off: the download fails
          // After a release, every read past the midpoint goes out as asked, since released_ stays
          // true until the next hold().
          return sink.write(bytes.data() + offset, length);
        });
  });
  const int bound = server_->bind_to_any_port("127.0.0.1");
  // A non-positive result means no socket, and the run aborts at once.
  if (bound <= 0) {
    std::fprintf(stderr, "e2e mirror: cannot listen on 127.0.0.1\n");
    std::abort();
  }
  port_ = static_cast<uint16_t>(bound);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

HeldMirror::~HeldMirror() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Wakes any provider blocked in wait_for_release so it returns false and its connection ends;
  // stop() and join() can then finish.
  released_cv_.notify_all();
  // A stop that comes before the accept loop has started would be lost.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_->stop();
  thread_.join();
}

void HeldMirror::offer(const std::string& url, std::string bytes) {
  std::lock_guard lock(mutex_);
  files_[path_of(url)] = std::move(bytes);
}

void HeldMirror::hold(const std::string& url) {
  std::lock_guard lock(mutex_);
  held_path_ = path_of(url);
  // Resets released_, so a hold after an earlier release holds again.
  released_ = false;
}

void HeldMirror::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  released_cv_.notify_all();
}

bool HeldMirror::wait_for_release() {
  std::unique_lock lock(mutex_);
  // wait_for gives the predicate's value, false on timeout; stopping_ turns a wake-up into a
  // cut-off as well.
  return released_cv_.wait_for(lock, hold_limit_, [this] { return released_ || stopping_; }) &&
         !stopping_;
}

std::vector<HeldMirror::Request> HeldMirror::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t HeldMirror::requests_for(const std::string& url) const {
  const std::string path = path_of(url);
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(
      std::count_if(requests_.begin(), requests_.end(), [&](const Request& r) { return r.path == path; }));
}

bool HeldMirror::held_half_sent() const {
  std::lock_guard lock(mutex_);
  return half_sent_;
}

}  // namespace tovimera::testing
