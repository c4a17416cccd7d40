// The real program started without a display: the build fails and the
// failure is logged, reported on standard error and ends with status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sandbox;

// Exit code and standard error of one run.
struct Outcome {
  int status;
  std::string standard_error;
};

// Runs the built program through the shell with both display variables removed, so it cannot open
// a window; standard error goes to a sandbox file that is read back afterwards.
Outcome start_without_display() {
  const fs::path err = sandbox().root() / "stderr.txt";
  const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY '") +
                              TOVIMERA_PROGRAM + "' </dev/null >/dev/null 2>'" + err.string() + "'";
  const int wait_status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(wait_status));
  return {WEXITSTATUS(wait_status), read_file(err)};
}

TEST(ProgramStart, WithoutDisplayLogsTheBuildErrorAndExitsWithOne) {
  // LOCALAPPDATA unset: the program takes XDG_DATA_HOME for it.
  testing::unset_env("LOCALAPPDATA");
  // Built from the same variable the program falls back on, and before the run, so the test reads
  // where the program writes.
  const fs::path log = fs::path(std::getenv("XDG_DATA_HOME")) / "TOVIMERA/logs/startup-crash.log";
  const Outcome outcome = start_without_display();
  EXPECT_EQ(outcome.status, 1);

  const std::string text = read_file(log);
  const size_t first_end = text.find('\n');
  ASSERT_NE(first_end, std::string::npos);
  EXPECT_TRUE(text.substr(0, first_end).ends_with("] starting tovimera desktop")) << text;
  const std::string rest = text.substr(first_end + 1);
  const std::string error_prefix = "] startup error: error while building tovimera app: ";
  ASSERT_NE(rest.find(error_prefix), std::string::npos) << text;
  // The first newline after the start line is the log's last character, so exactly one more line
  // follows.
  EXPECT_EQ(rest.find('\n'), rest.size() - 1) << "exactly one line follows the start line";
  // Takes the text from after the first "] " to before the trailing newline (minus 3: two for "]
  // ", one for the newline), then drops "startup error: ", which leaves the bare reason.
  const std::string error = rest.substr(rest.find("] ") + 2, rest.size() - rest.find("] ") - 3)
                                .substr(std::string("startup error: ").size());

  // The reason read from the log must appear verbatim in the message on standard error, together
  // with the log's full path, so the two reports agree.
  EXPECT_NE(outcome.standard_error.find("托米拉启动失败\n托米拉启动失败。\n\n原因：" + error +
                                         "\n\n如果当前是 Windows 10，请确认已安装 Microsoft Edge "
                                         "WebView2 Runtime。详细日志：" +
                                         log.string() + "\n"),
            std::string::npos)
      << outcome.standard_error;
}

}  // namespace
}  // namespace tovimera
