#include "startup/process_end.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tovimera {
namespace {

// A child that ends the way the program does: what stdio buffered comes out,
// static destructors never run, the status is the one given.
TEST(EndProcess, FlushesBufferedOutputAndSkipsStaticDestructors) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    static const int witness_fd = pipe_fds[1];
    struct Witness {
      ~Witness() { [[maybe_unused]] ssize_t n = ::write(witness_fd, "destructor ran", 14); }
    };
    static Witness witness;
    FILE* out = ::fdopen(pipe_fds[1], "w");
    std::fputs("buffered line", out);
    end_process(7);
  }
  ::close(pipe_fds[1]);
  std::string output;
  char buffer[256];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(output, "buffered line");
}

}  // namespace
}  // namespace tovimera
