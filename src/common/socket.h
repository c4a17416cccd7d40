// A connected TCP stream owned by one file descriptor, with the read and
// write time-outs and the whole-buffer loops every HTTP client of the system
// needs. Errors carry the operating system's words ("... (os error N)").
#ifndef TOVIMERA_COMMON_SOCKET_H_
#define TOVIMERA_COMMON_SOCKET_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// Bounds on one reply read whole into memory: a peer that keeps sending, or
// trickles bytes just inside each read time-out, cannot hold the caller or
// its memory forever.
struct ReadLimits {
  size_t max_bytes = 16 * 1024 * 1024;
  std::chrono::milliseconds deadline = std::chrono::seconds(60);
};

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { close(); }
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int release();
  void close();

  // Limits each single read or write; an expired wait fails that call with
  // the system's "Resource temporarily unavailable" text.
  [[nodiscard]] Status set_read_timeout(std::chrono::milliseconds timeout);
  [[nodiscard]] Status set_write_timeout(std::chrono::milliseconds timeout);

  // Writes all of `bytes`, continuing after partial writes. A peer that has
  // gone away gives EPIPE's text, never a SIGPIPE that would end the process.
  // A write that accepts no byte gives "failed to write whole buffer".
  [[nodiscard]] Status write_all(std::string_view bytes);

  // One read of up to `capacity` bytes; 0 means the peer closed the stream.
  [[nodiscard]] Result<size_t> read_some(char* buffer, size_t capacity);

  // Reads until the peer closes the stream. Fails with the read's error text,
  // or when the reply grows past `limits.max_bytes` ("reply is larger than N
  // bytes") or is not complete within `limits.deadline` ("reply not complete
  // within N ms").
  [[nodiscard]] Result<std::string> read_to_end(const ReadLimits& limits);

 private:
  int fd_ = -1;
};

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_SOCKET_H_
