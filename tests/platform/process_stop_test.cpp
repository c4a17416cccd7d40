/*
 * Checks that stop_processes_by_name ends only the caller's own processes that fit its filters,
 * and never another user's. The filters are names and name patterns compared without regard to
 * case by matches_like, plus path patterns. Each test starts copies of /bin/sleep under
 * pid-suffixed names inside the sandbox, so the process table shows the copy's own name, and
 * StoppedAtScopeEnd ends them whatever a test asserts. The returned pid list is compared with the
 * children expected to stop. Exit codes of 128 plus the signal number show whether TERM or, after
 * the grace period, KILL ended a child.
 */
#include "platform/process_stop.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/process_table.h"
#include "support/eventually.h"
#include "support/sandbox.h"
#include "support/stopped_child.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Tests run as root beside other people's processes: every name a test stops
// is its own, and every path filter points into its sandbox.
std::string unique_name(const std::string& base) {
  // Appending the runner's pid keeps two concurrent runs from matching each other's copies: base
  // "tovimera-stop-tool" in a runner with pid 4242 gives "tovimera-stop-tool-4242".
  return base + "-" + std::to_string(::getpid());
}

// A copy of the real sleep program under another name.
fs::path copy_of_sleep(const fs::path& target) {
  // The target folder may not exist yet, and overwrite_existing lets a rerun reuse the same path.
  fs::create_directories(target.parent_path());
  fs::copy_file("/bin/sleep", target, fs::copy_options::overwrite_existing);
  // Mode 755: the copy must be runnable by the test and readable and runnable by other users,
  // which the other-user test needs.
  fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  return target;
}

ChildProcess start(const std::vector<std::string>& command) {
  // EXPECT rather than ASSERT, since gtest's fatal assertions only work in functions returning
  // void.
  Result<ChildProcess> child = ChildProcess::spawn({.command = command});
  EXPECT_TRUE(child.ok()) << child.error();
  return std::move(child).value();
}

bool running(pid_t pid) {
  // Running here means only that the process table still has an entry for the pid.
  std::optional<ProcessEntry> entry = read_process_entry(pid);
  return entry.has_value();
}

// Waits until the process shows `name` (a shell that runs it with exec shows
// its own name first); false only after a hang.
bool shows_name(pid_t pid, const std::string& name) {
  // Polls through testing::eventually so a slow exec does not fail the test; until exec replaces
  // it, the starting process shows its own name.
  return testing::eventually([&] {
    std::optional<ProcessEntry> entry = read_process_entry(pid);
    return entry && entry->name == name;
  });
}

// The cases fix the rules matches_like keeps: the whole text must match (nodejs against node and
// ipython against python* fail), * spans any run including slashes, ? stands for exactly one
// character, case is ignored, and a backslash is an ordinary character rather than an escape.
TEST(ProcessStop, LikePatternsIgnoreCaseAndSpanSeparators) {
  const struct {
    const char* text;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"node", "node", true},
      {"Node", "NODE", true},
      {"nodejs", "node", false},
      {"python3.11", "python*", true},
      {"pythonw", "python?", true},
      {"ipython", "python*", false},
      {"/home/u/.local/share/TOVIMERA/hermes-agent/venv/bin/python3", "*TOVIMERA*hermes-agent*", true},
      {"/home/u/.local/share/tovimera/Hermes-Agent/python", "*TOVIMERA*hermes-agent*", true},
      {"/usr/bin/python3", "*TOVIMERA*hermes-agent*", false},
      {"/opt/openclaw/node", "*OpenClaw*", true},
      {"OpenClaw Desktop", "OpenClaw*", true},
      {"a\\b", "a\\b", true},
  };
  for (const auto& c : cases) EXPECT_EQ(matches_like(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
}

TEST(ProcessStop, ACopiedSleepIsStoppedByItsNameAndAnotherNameSurvives) {
  const fs::path tools = testing::sandbox().home() / "tools";
  const std::string name = unique_name("tovimera-stop-tool");
  ChildProcess tool = start({copy_of_sleep(tools / name).string(), "30"});
  testing::StoppedAtScopeEnd stop_tool(tool);
  ChildProcess other = start({copy_of_sleep(tools / (name + "-other")).string(), "30"});
  testing::StoppedAtScopeEnd stop_other(other);

  // The requested name is the upper-case form of the tool's name, so the match ignores case; the
  // other copy's name only starts with the tool's name and is left alone.
  Result<std::vector<pid_t>> stopped = stop_processes_by_name({.names = {"TOVIMERA-STOP-TOOL-" + std::to_string(::getpid())}, .path_patterns = {}, .name_patterns = {}});
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  EXPECT_EQ(*stopped, std::vector<pid_t>{static_cast<pid_t>(tool.pid())});
  // TERM ends sleep, and ChildProcess reports a signal death as 128 plus the signal number.
  EXPECT_EQ(*tool.wait(), 128 + SIGTERM);
  // An empty optional from try_exit_code means the process is still running.
  EXPECT_FALSE(other.try_exit_code()->has_value());
}

// Both copies in each case have the same file name, so the names alone would match both; the path
// pattern picks the one under the tool's own folder.
TEST(ProcessStop, APathFilterStopsOnlyTheToolsOwnCopies) {
  const fs::path home = testing::sandbox().home();
  // Path patterns start with the sandbox root, so no process outside the sandbox can match them.
  const std::string sandbox = testing::sandbox().root().string();
  const struct {
    const char* what;
    ProcessStopRequest request;
    fs::path tools_copy;
    fs::path users_copy;
  } cases[] = {
      {"OpenClaw's node",
       {.names = {"OpenClaw Desktop", "OpenClaw", "openclaw", "node"},
        .path_patterns = {sandbox + "/*OpenClaw*"},
        .name_patterns = {}},
       home / "AppData/Local/Programs/OpenClaw/resources/node",
       home / ".nvm/versions/node/v20/bin/node"},
      {"Hermes Agent's python",
       {.names = {"python*", "hermes", "hermes-agent"},
        .path_patterns = {sandbox + "/*TOVIMERA*hermes-agent*"},
        .name_patterns = {}},
       home / "AppData/Local/TOVIMERA/hermes-agent/venv/bin/python3.11",
       home / ".local/bin/python3.11"},
  };
  for (const auto& c : cases) {
    ChildProcess tools = start({copy_of_sleep(c.tools_copy).string(), "30"});
    testing::StoppedAtScopeEnd stop_tools(tools);
    ChildProcess users = start({copy_of_sleep(c.users_copy).string(), "30"});
    testing::StoppedAtScopeEnd stop_users(users);

    Result<std::vector<pid_t>> stopped = stop_processes_by_name(c.request);
    ASSERT_TRUE(stopped.ok()) << stopped.error();
    // Only the tool's copy is reported, and only it gets TERM.
    EXPECT_EQ(*stopped, std::vector<pid_t>{static_cast<pid_t>(tools.pid())}) << c.what;
    EXPECT_EQ(*tools.wait(), 128 + SIGTERM) << c.what;
    EXPECT_FALSE(users.try_exit_code()->has_value()) << c.what << ": the user's copy was stopped";
  }
}

// prefix* matches both copies, and the "* Desktop" name pattern keeps only the copy whose name
// ends in " Desktop". The Desktop copy is stopped even though *NoSuchFolder* matches no path, so a
// name-pattern match stands in for a path match here. The helper matches neither and survives.
TEST(ProcessStop, ANamePatternAlsoNarrowsTheNames) {
  const fs::path tools = testing::sandbox().home() / "tools";
  const std::string prefix = unique_name("TovimeraDesk");
  ChildProcess desktop = start({copy_of_sleep(tools / (prefix + " Desktop")).string(), "30"});
  testing::StoppedAtScopeEnd stop_desktop(desktop);
  ChildProcess helper = start({copy_of_sleep(tools / (prefix + "-helper")).string(), "30"});
  testing::StoppedAtScopeEnd stop_helper(helper);
  Result<std::vector<pid_t>> stopped = stop_processes_by_name(
      {.names = {prefix + "*"}, .path_patterns = {"*NoSuchFolder*"}, .name_patterns = {"* Desktop"}});
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  EXPECT_EQ(*stopped, std::vector<pid_t>{static_cast<pid_t>(desktop.pid())});
  EXPECT_FALSE(helper.try_exit_code()->has_value());
}

// A shell that ignores TERM and then execs the sleep copy passes the ignored disposition on. The
// first TERM therefore does nothing, and the process ends only by KILL once the 300 ms grace has
// passed.
TEST(ProcessStop, AProcessThatIgnoresTermIsKilledAfterTheGracePeriod) {
  const std::string name = unique_name("tovimera-stubborn");
  const fs::path sleeper = copy_of_sleep(testing::sandbox().home() / "tools" / name);
  // An ignored signal stays ignored across exec.
  ChildProcess stubborn = start({"/bin/sh", "-c", "trap '' TERM; exec '" + sleeper.string() + "' 30"});
  // Stopping before the exec would find only the shell, whose name does not match, so the test
  // first waits for the copy's name.
  ASSERT_TRUE(shows_name(static_cast<pid_t>(stubborn.pid()), name)) << "the program never started as " << name;

  Result<std::vector<pid_t>> stopped = stop_processes_by_name({.names = {name}, .path_patterns = {}, .name_patterns = {}, .grace = 300ms});
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  // The stubborn process appears once in the list although it received two signals.
  EXPECT_EQ(stopped->size(), 1u);
  EXPECT_EQ(*stubborn.wait(), 128 + SIGKILL);
}

// Runs only as root. It starts a copy with a matching name as the user in nobody, then checks that
// the stop neither reports it nor ends it.
TEST(ProcessStop, AnotherUsersProcessIsNeverTouched) {
  if (::getuid() != 0) GTEST_SKIP() << "starting another user's process needs root";
  // The other user must reach the program: open the sandbox for traversal.
  fs::permissions(testing::sandbox().root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string name = unique_name("tovimera-foreign");
  const fs::path program = copy_of_sleep(testing::sandbox().root() / "shared" / name);
  // The folder holding the copy needs the same search permission, or the other user's exec fails.
  fs::permissions(program.parent_path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);

  const uid_t nobody = 65534;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // In the forked child, supplementary groups are dropped and group ids set before the user ids,
  // because once the uid stops being root setresgid would be refused. Each failure point exits
  // with its own code.
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
        ::setresuid(nobody, nobody, nobody) != 0) {
      ::_exit(120);
    }
    ::execl(program.c_str(), name.c_str(), "30", nullptr);
    ::_exit(121);
  }
  // execl passes name as argv[0]. Waiting for that name also makes sure the exec has happened
  // before the stop scans the table.
  ASSERT_TRUE(shows_name(pid, name)) << "the other user's program never started as " << name;

  Result<std::vector<pid_t>> stopped = stop_processes_by_name({.names = {name}, .path_patterns = {}, .name_patterns = {}, .grace = 100ms});
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  // The process matches by name but belongs to another user, so the list stays empty.
  EXPECT_TRUE(stopped->empty());
  // The pause outlasts the 100 ms grace, so a KILL that followed a TERM would have landed before
  // these checks.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(running(pid));
  int status = 0;
  // WNOHANG returning 0 means the child exists and has not ended. No ChildProcess owns it, so it
  // is killed and reaped by hand below.
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the other user's process ended";
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

}  // namespace
}  // namespace tovimera
