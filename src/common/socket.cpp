/*
 * Implements Socket's ownership of one descriptor and its blocking loops over send and recv.
 * Moving hands the descriptor over through release, which leaves the source at -1 so only one
 * object ever closes it. read_to_end builds on read_some, adding size and time bounds.
 */
#include "common/socket.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "common/io_error.h"

namespace tovimera {
namespace {

Status set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
  timeval value{};
  // The time-out is split into seconds and microseconds: 1500 ms gives tv_sec 1 and tv_usec
  // 500000.
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) != 0) {
    return Error{os_error_text(errno)};
  }
  return ok_status();
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  // Without this check a self-move would close the descriptor before release could hand it back.
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

int Socket::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status Socket::set_read_timeout(std::chrono::milliseconds timeout) {
  return set_timeout(fd_, SO_RCVTIMEO, timeout);
}

Status Socket::set_write_timeout(std::chrono::milliseconds timeout) {
  return set_timeout(fd_, SO_SNDTIMEO, timeout);
}

Status Socket::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0) {
      // An interrupted send transmitted nothing, so the same bytes are sent again.
      if (errno == EINTR) continue;
      return Error{os_error_text(errno)};
    }
    // A send that takes no byte is refused here rather than looping forever.
    if (written == 0) return Error{"failed to write whole buffer"};
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return ok_status();
}

Result<size_t> Socket::read_some(char* buffer, size_t capacity) {
  for (;;) {
    const ssize_t received = ::recv(fd_, buffer, capacity, 0);
    if (received >= 0) return static_cast<size_t>(received);
    if (errno != EINTR) return Error{os_error_text(errno)};
  }
}

Result<std::string> Socket::read_to_end(const ReadLimits& limits) {
  const auto start = std::chrono::steady_clock::now();
  std::string reply;
  char buffer[16384];
  for (;;) {
    Result<size_t> received = read_some(buffer, sizeof buffer);
    if (!received) return std::move(received).take_error();
    if (*received == 0) return reply;
    // Checked before appending, so the reply never grows past max_bytes: with the 16 MiB default,
    // 200 more bytes arriving 100 short of the limit fail at once.
    if (reply.size() + *received > limits.max_bytes) {
      return Error{"reply is larger than " + std::to_string(limits.max_bytes) + " bytes"};
    }
    reply.append(buffer, *received);
    // Elapsed time is checked only after a read returns, so one blocked read can outlast the
    // deadline by up to its read time-out; a close at end of stream returns before this check.
    if (std::chrono::steady_clock::now() - start > limits.deadline) {
      return Error{"reply not complete within " + std::to_string(limits.deadline.count()) +
                   " ms"};
    }
  }
}

}  // namespace tovimera
