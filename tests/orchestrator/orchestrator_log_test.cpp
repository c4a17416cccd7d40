// The orchestrator log on a real temp home: where it lies, the exact line
// form, and the operating system's words when it cannot be written.
#include "orchestrator/orchestrator_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "common/unique_fd.h"
#include "common/unix_time.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sandbox;
using testing::set_env;
using testing::unset_env;
using testing::write_file;

TEST(OrchestratorLogPathTest, HomeRules) {
  struct Case {
    std::optional<std::string> home;
    std::optional<std::string> profile;
    std::string want;
  };
  const Case cases[] = {
      {"/h/me", "/p/me", "/h/me/.tovimera/logs/orchestrator.log"},
      // Set but empty still wins: the log lies under the working folder.
      {"", "/p/me", ".tovimera/logs/orchestrator.log"},
      {"  /h/me ", std::nullopt, "  /h/me /.tovimera/logs/orchestrator.log"},
      {std::nullopt, "/p/me", "/p/me/.tovimera/logs/orchestrator.log"},
      {std::nullopt, std::nullopt, "./.tovimera/logs/orchestrator.log"},
  };
  for (const Case& c : cases) {
    c.home ? set_env("HOME", *c.home) : unset_env("HOME");
    c.profile ? set_env("USERPROFILE", *c.profile) : unset_env("USERPROFILE");
    EXPECT_EQ(orchestrator_log_path().string(), c.want) << c.want;
  }
}

TEST(AppendOrchestratorLogTest, FirstLineMakesTheFoldersLaterLinesAppend) {
  const fs::path log = sandbox().home() / ".tovimera" / "logs" / "orchestrator.log";
  ASSERT_FALSE(fs::exists(log.parent_path().parent_path()));
  const uint64_t before = unix_time_secs().value();
  ASSERT_TRUE(append_orchestrator_log(log, "start requested").ok());
  ASSERT_TRUE(append_orchestrator_log(log, "状态 ok  with  blanks ").ok());
  ASSERT_TRUE(append_orchestrator_log(log, "").ok());
  const uint64_t after = unix_time_secs().value();

  const std::string text = read_file(log);
  const std::regex line_form(R"(\[(\d+)\] (.*))");
  std::vector<std::string> messages;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, line_form)) << line;
    const uint64_t seconds = std::stoull(match[1]);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    messages.push_back(match[2]);
  }
  EXPECT_EQ(start, text.size()) << "the file ends with a line feed";
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(messages, (std::vector<std::string>{"start requested", "状态 ok  with  blanks ", ""}));
}

// Only a regular file is written, and opening never waits: a FIFO without a
// reader, a FIFO with one (which gets no bytes) and a device all give the
// operating system's words after the log's path. A link at the log's place is no way to a device:
// it gives way to the log.
TEST(AppendOrchestratorLogTest, OnlyARegularFileIsWrittenAndNothingBlocks) {
  const fs::path logs = sandbox().home() / ".tovimera" / "logs";
  fs::create_directories(logs);
  const fs::path lone_fifo = logs / "lone.log";
  ASSERT_EQ(::mkfifo(lone_fifo.c_str(), 0644), 0);
  Status lone = append_orchestrator_log(lone_fifo, "x");
  ASSERT_FALSE(lone.ok());
  EXPECT_EQ(lone.error(),
            "failed to write " + lone_fifo.string() + ": No such device or address (os error 6)");

  const fs::path read_fifo = logs / "read.log";
  ASSERT_EQ(::mkfifo(read_fifo.c_str(), 0644), 0);
  const UniqueFd reader(::open(read_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader);
  Status read = append_orchestrator_log(read_fifo, "x");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "failed to write " + read_fifo.string() + ": Invalid argument (os error 22)");
  char byte;
  EXPECT_EQ(::read(reader.get(), &byte, 1), 0) << "the FIFO's reader got nothing";

  Status written = append_orchestrator_log("/dev/null", "x");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "failed to write /dev/null: Invalid argument (os error 22)");

  const fs::path linked = logs / "device.log";
  fs::create_symlink("/dev/null", linked);
  ASSERT_TRUE(append_orchestrator_log(linked, "x").ok());
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(linked)));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(AppendOrchestratorLogTest, FailuresNameThePathAndGiveTheOperatingSystemsText) {
  const fs::path data = sandbox().home() / ".tovimera";
  write_file(data / "logs", "a file where the folder should be");
  Status blocked_folder = append_orchestrator_log(data / "logs" / "orchestrator.log", "x");
  ASSERT_FALSE(blocked_folder.ok());
  EXPECT_EQ(blocked_folder.error(),
            "failed to create " + (data / "logs").string() + ": Not a directory (os error 20)");

  fs::create_directories(data / "other" / "orchestrator.log");
  Status folder_in_place = append_orchestrator_log(data / "other" / "orchestrator.log", "x");
  ASSERT_FALSE(folder_in_place.ok());
  EXPECT_EQ(folder_in_place.error(), "failed to write " + (data / "other" / "orchestrator.log").string() +
                                        ": Is a directory (os error 21)");
}

}  // namespace
}  // namespace tovimera
