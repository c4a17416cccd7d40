/*
 * Forks a child that runs the work and writes the returned string into a close-on-exec pipe, while
 * the parent reads the pipe with poll until end-of-file or the deadline. If the deadline comes
 * first, the child is killed; in both cases the parent reaps it. Text is returned only when the
 * child finished in time and exited with status 0.
 */
#include "support/child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace tovimera::testing {

std::optional<std::string> run_in_child(const std::function<std::string()>& work,
                                        std::chrono::milliseconds limit) {
  int answer[2];
  if (::pipe2(answer, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(answer[0]);
    ::close(answer[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(answer[0]);
    const std::string text = work();
    size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t n = ::write(answer[1], text.data() + sent, text.size() - sent);
      // A failed or zero-length write ends the child with status 1, which the parent turns into
      // nothing.
      if (n <= 0) ::_exit(1);
      sent += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(answer[1]);
  std::string text;
  bool finished = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is recomputed on each pass, so interrupted polls and partial reads never push
    // the deadline out.
    if (left.count() <= 0) break;
    pollfd readable{answer[0], POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char block[4096];
    const ssize_t got = ::read(answer[0], block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      finished = true;
      break;
    }
    text.append(block, static_cast<size_t>(got));
  }
  ::close(answer[0]);
  if (!finished) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

}  // namespace tovimera::testing
