/*
 * The updater's GET client works over a raw socket. send_get_request parses the URL, dials, sets
 * time-outs and writes the request. http_get then reads the whole reply into memory, while
 * http_download streams it through DownloadReceiver into a PendingFile. DownloadReceiver gathers
 * the head up to the blank line, checks the status, and opens the temporary file only after a 2xx
 * status. Body bytes are then written directly, or through the chunk decoder. PendingFile's
 * destructor removes any uncommitted temporary, so every early return in http_download leaves the
 * target as it was.
 */
#include "updates/update_http.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "common/chunk_decoder.h"
#include "common/fd_io.h"
#include "common/http_head.h"
#include "common/http_url.h"
#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace tovimera {
namespace {

// Steps up to the request: the URL taken apart, the connection, its
// time-outs and the request written.
Result<Socket> send_get_request(std::string_view url, const UpdateHttpSettings& settings) {
  // A malformed URL fails here, before any connection is made.
  Result<HttpTarget> parsed = parse_request_url(url, {.url = "update URL", .host = "update host"});
  if (!parsed) return std::move(parsed).take_error();
  const HttpTarget& target = *parsed;

  DialOutcome connection = dial(target.host, target.port, settings.connect_timeout);
  if (!connection.ok()) {
    return Error{ErrorCode::kTransport, "http connect failed: " + connection.error.text};
  }
  Socket socket = std::move(connection.socket);
  // Both time-outs are set before the request is written, so the write itself is already bounded.
  if (Status set = socket.set_read_timeout(settings.read_timeout); !set) {
    return std::move(set).take_error();
  }
  if (Status set = socket.set_write_timeout(settings.write_timeout); !set) {
    return std::move(set).take_error();
  }
  // The Host header carries the host alone, also for a port other than 80.
  const std::string request = "GET " + target.path + " HTTP/1.1\r\nHost: " + target.host +
                              "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
  if (Status written = socket.write_all(request); !written) {
    return Error{ErrorCode::kTransport, "http write failed: " + written.error()};
  }
  return socket;
}

Error read_failed(const std::string& reason) {
  return Error{ErrorCode::kTransport, "http read failed: " + reason};
}

// The status check of a complete head: nothing when it is 2xx.
Status check_status(std::string_view head) {
  // lossy_utf8 lets a head with non-UTF-8 bytes still yield its status.
  const std::optional<uint16_t> status = http_status_of_head(lossy_utf8(head));
  if (!status) return Error{"http response missing status"};
  // A 204 passes, but a 301 fails with "http returned 301", so redirects are never followed.
  if (*status < 200 || *status > 299) {
    return Error{ErrorCode::kHttpStatus, "http returned " + std::to_string(*status)};
  }
  return ok_status();
}

// A file being written under a temporary name beside its target.
class PendingFile {
 public:
  explicit PendingFile(std::filesystem::path target) : target_(std::move(target)) {}
  ~PendingFile() {
    fd_.reset();
    // The descriptor is closed before the unlink. After a commit temporary_ is empty, so a moved
    // file is not removed.
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  Status open() {
    std::error_code error;
    // open is first called only after a 2xx head, so a refused download creates no folders.
    if (target_.has_parent_path()) std::filesystem::create_directories(target_.parent_path(), error);
    if (error) return Error{io_error_text(error)};
    temporary_ = temporary_sibling(target_);
    // O_EXCL makes the open fail if the temporary name already exists, rather than writing into
    // someone else's file.
    fd_.reset(::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd_) {
      const int code = errno;
      // The name is cleared so the destructor never unlinks a file this call did not create.
      temporary_.clear();
      return Error{os_error_text(code)};
    }
    return ok_status();
  }

  Status write(std::string_view bytes) { return write_all(fd_.get(), bytes); }

  // Closes the file and moves it onto the target.
  Status commit() {
    // A close failure stops the commit before anything is moved onto the target.
    if (Status closed = close_reporting(std::move(fd_)); !closed) return closed;
    Status moved = move_into_place(temporary_, target_);
    // Cleared whatever the move's outcome, so the destructor never unlinks after a commit attempt.
    temporary_.clear();
    return moved;
  }

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  UniqueFd fd_;
};

// The receiving side of a streamed download. Once it has settled (a failure,
// or the last chunk of a chunked body) nothing more needs to be read: a peer
// that keeps the connection open after a refusal or after the body must not
// hold the caller.
class DownloadReceiver {
 public:
  explicit DownloadReceiver(const std::filesystem::path& target) : file_(target) {}

  bool settled() const { return failure_.has_value() || (chunked_ && decoder_.ended()); }

  void receive(std::string_view bytes) {
    if (failure_) return;
    if (!head_done_) {
      // The separator can straddle two reads. Starting three bytes back catches a head ending
      // "\r\n\r" followed by a read that begins "\n".
      const size_t search_from = head_.size() < 3 ? 0 : head_.size() - 3;
      head_.append(bytes);
      const size_t end = head_.find("\r\n\r\n", search_from);
      if (end == std::string::npos) {
        // A head this large is not an HTTP reply; keep nothing more of it.
        if (head_.size() > kMaxHead) failure_ = Error{"http response missing header separator"};
        return;
      }
      // Bytes after the separator in the same read are the start of the body. They are copied out
      // before the head is cut back to its end.
      const std::string body_start = head_.substr(end + 4);
      head_.resize(end);
      head_done_ = true;
      // The status is checked before the file is opened, so a non-2xx reply touches nothing on
      // disk.
      if (Status status = check_status(head_); !status.ok()) {
        failure_ = std::move(status).take_error();
        return;
      }
      chunked_ = is_chunked_head(lossy_utf8(head_));
      if (Status opened = file_.open(); !opened.ok()) {
        failure_ = std::move(opened).take_error();
        return;
      }
      bytes = body_start;
      receive_body(bytes);
      return;
    }
    receive_body(bytes);
  }

  // After the peer closed the stream.
  Status finish() {
    // A recorded failure wins first. A stream that closed before the separator comes next. A
    // chunked body must then pass the decoder's own finish check before the temporary is moved
    // into place.
    if (failure_) return *failure_;
    if (!head_done_) return Error{"http response missing header separator"};
    if (chunked_) {
      if (Status decoded = decoder_.finish(); !decoded.ok()) return decoded;
    }
    return file_.commit();
  }

 private:
  static constexpr size_t kMaxHead = 16 * 1024 * 1024;

  void receive_body(std::string_view bytes) {
    if (!chunked_) {
      // An unchunked body is written as it arrives and ends only when the peer closes.
      write(bytes);
      return;
    }
    decoder_.feed(bytes, [this](std::string_view data) { write(data); });
  }

  void write(std::string_view bytes) {
    // After the first write failure, later bytes are dropped. The failure also settles the
    // receiver, which ends the read loop.
    if (failure_) return;
    if (Status written = file_.write(bytes); !written.ok()) failure_ = std::move(written).take_error();
  }

  PendingFile file_;
  std::string head_;
  bool head_done_ = false;
  bool chunked_ = false;
  ChunkDecoder decoder_;
  std::optional<Error> failure_;
};

}  // namespace

Result<std::string> http_get(std::string_view url, const UpdateHttpSettings& settings) {
  Result<Socket> socket = send_get_request(url, settings);
  if (!socket.ok()) return std::move(socket).take_error();
  // The whole reply, head included, is read under in_memory_limits before anything is parsed.
  Result<std::string> reply = socket->read_to_end(settings.in_memory_limits);
  if (!reply.ok()) return read_failed(reply.error());

  const std::optional<HttpReplyParts> parts = split_http_reply(*reply);
  if (!parts) return Error{"http response missing header separator"};
  if (Status status = check_status(parts->head); !status.ok()) return std::move(status).take_error();
  // An unchunked body is returned exactly as received.
  if (!is_chunked_head(lossy_utf8(parts->head))) return std::string(parts->body);
  return decode_chunked_body(parts->body);
}

Result<std::string> fetch_text(std::string_view url, const UpdateHttpSettings& settings) {
  Result<std::string> body = http_get(url, settings);
  if (!body.ok()) return body;
  if (std::optional<std::string> bad = utf8_error_text(*body)) {
    return Error{"http response is not utf-8: " + *bad};
  }
  return body;
}

Status http_download(std::string_view url, const std::filesystem::path& target,
                     const UpdateHttpSettings& settings) {
  Result<Socket> socket = send_get_request(url, settings);
  if (!socket.ok()) return std::move(socket).take_error();
  DownloadReceiver receiver(target);
  TrickleGuard trickle(settings.trickle);
  std::string buffer(1 << 16, '\0');
  for (;;) {
    Result<size_t> received = socket->read_some(buffer.data(), buffer.size());
    if (!received.ok()) return read_failed(received.error());
    // Zero bytes means the peer closed the stream. finish then decides the outcome.
    if (*received == 0) break;
    receiver.receive(std::string_view(buffer.data(), *received));
    // Checked before the trickle rule, so a reply that is already decided is never failed for its
    // pace.
    if (receiver.settled()) break;
    // Every read is measured against the minimum average rate. A slow stream becomes a kTimeout
    // error.
    if (Status pace = trickle.on_received(*received); !pace.ok()) {
      return Error{ErrorCode::kTimeout, "http read failed: " + pace.error()};
    }
  }
  // Any earlier return destroys the receiver, whose PendingFile removes the temporary file.
  return receiver.finish();
}

}  // namespace tovimera
