/*
 * Exercises ChildProcess and spawn_detached from outside. The tests cover exit codes of normal
 * ends and signals, and terminate on live, ended and group-leading children. They also cover
 * capture of both streams, the environment and descriptors a child receives, spawn errors given as
 * operating-system text, and which exits a wait may collect. The tests look in /proc to see
 * whether a pid still exists and which descriptors a shell holds, and they poll with
 * testing::eventually wherever a state change is awaited. StoppedAtScopeEnd and KilledAtScopeEnd
 * end children however a test finishes, so a failed assertion leaves no sleeps behind.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/file_appears.h"
#include "platform/keep_alive_command.h"
#include "support/error_of.h"
#include "support/eventually.h"
#include "support/sandbox.h"
#include "support/stopped_child.h"

namespace tovimera {
namespace {

using namespace std::chrono_literals;
using testing::error_of;

// The pid's /proc folder; whether it exists is the test of whether the system still knows the pid.
std::filesystem::path proc_entry(uint32_t pid) {
  return std::filesystem::path("/proc") / std::to_string(pid);
}

// True once the pid has no /proc entry: it ended and its status was
// collected (a zombie keeps its entry). False only after a hang.
bool gone(uint32_t pid) {
  return testing::eventually([&] { return !std::filesystem::exists(proc_entry(pid)); });
}

// Kills a test child's own child when the test ends, whatever it asserted;
// 0 is none.
struct KilledAtScopeEnd {
  uint32_t pid = 0;
  ~KilledAtScopeEnd() {
    // The kill result is ignored because the work may already have ended.
    if (pid != 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
};

// Runs the options to the end and returns what wait_with_output gathered. If spawn or wait fails,
// it records a non-fatal failure and returns an empty ProcessOutput, so the caller's comparisons
// fail instead of the helper aborting.
ProcessOutput run_ok(const SpawnOptions& options) {
  Result<ChildProcess> child = ChildProcess::spawn(options);
  EXPECT_TRUE(child.ok()) << child.error();
  if (!child) return {};
  Result<ProcessOutput> output = child->wait_with_output();
  EXPECT_TRUE(output.ok()) << output.error();
  return output ? *output : ProcessOutput{};
}

TEST(ChildProcess, SleepIsTestedTerminatedWithTheRequestedCodeAndWaitedFor) {
  Result<ChildProcess> child = ChildProcess::spawn({.command = {"sleep", "30"}});
  ASSERT_TRUE(child.ok()) << child.error();
  testing::StoppedAtScopeEnd stop(*child);
  EXPECT_GT(child->pid(), 0u);

  // An empty optional means the child is still running.
  Result<std::optional<int>> running = child->try_exit_code();
  ASSERT_TRUE(running.ok()) << running.error();
  EXPECT_FALSE(running->has_value());

  // terminate(1) makes the child report exit code 1 instead of a signal code, and try_exit_code
  // keeps returning that code after wait.
  ASSERT_TRUE(child->terminate(1).ok());
  Result<int> code = child->wait();
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(exit_status_text(*code), "exit code: 1");
  Result<std::optional<int>> ended = child->try_exit_code();
  ASSERT_TRUE(ended.ok()) << ended.error();
  EXPECT_EQ(*ended, std::optional<int>(1));
  // Terminating a process that is already gone counts as done.
  EXPECT_TRUE(child->terminate(1).ok());
  // wait reaped the child, so even its /proc entry is gone.
  EXPECT_FALSE(std::filesystem::exists(proc_entry(child->pid())));
}

// $$ is the shell's own pid. A shell that sends itself TERM reports 128 + 15 = 143, the same
// mapping the stop tests rely on.
TEST(ChildProcess, ExitCodesOfNormalExitsAndSignals) {
  const std::pair<const char*, int> cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"exit 255", 255},
      {"kill -TERM $$", 128 + SIGTERM},
      {"kill -KILL $$", 128 + SIGKILL},
  };
  for (const auto& [script, expected] : cases) {
    EXPECT_EQ(run_ok({.command = {"sh", "-c", script}}).exit_code, expected) << script;
  }
}

TEST(ChildProcess, ExitTestSeesAProcessThatEndedOnItsOwn) {
  Result<ChildProcess> child = ChildProcess::spawn({.command = {"sh", "-c", "exit 7"}});
  ASSERT_TRUE(child.ok()) << child.error();
  std::optional<int> code;
  // The loop also ends on an error, so a failing try_exit_code ends the poll instead of hanging
  // it. Code 7 is seen before any terminate.
  EXPECT_TRUE(testing::eventually([&] {
    Result<std::optional<int>> tested = child->try_exit_code();
    if (tested.ok()) code = *tested;
    return !tested.ok() || code.has_value();
  })) << "the child never ended";
  EXPECT_EQ(code, 7);
  // A terminate after the exit keeps the process's own code.
  EXPECT_TRUE(child->terminate(1).ok());
  EXPECT_EQ(*child->wait(), 7);
}

// A group leader's terminate ends what it started, also once the leader
// itself has ended; its own exit code is kept.
TEST(ChildProcess, TerminatingAGroupLeaderEndsItsWholeGroup) {
  // The background sleep's pid goes to a .part file that is renamed into place, so file_appears
  // never sees a half-written pid.
  const std::filesystem::path pid_file = testing::sandbox().root() / "work.pid";
  const std::string script = "sleep 601 & echo $! > '" + pid_file.string() + ".part' && mv '" +
                             pid_file.string() + ".part' '" + pid_file.string() + "'; ";
  // With wait, the leader is still alive at the terminate. With exit 5, it ends first and leaves
  // its sleep behind in the group.
  for (const std::string ending : {"wait", "exit 5"}) {
    std::filesystem::remove(pid_file);
    Result<ChildProcess> child =
        ChildProcess::spawn({.command = {"sh", "-c", script + ending}, .own_process_group = true});
    ASSERT_TRUE(child.ok()) << child.error();
    ASSERT_TRUE(testing::file_appears(pid_file)) << ending;
    const std::string pid_line = testing::read_file(pid_file);
    // The pid is cut at the newline that echo wrote.
    const std::string work = pid_line.substr(0, pid_line.find('\n'));
    std::optional<int> code;
    if (ending == "exit 5") {
      ASSERT_TRUE(testing::eventually([&] {
        code = child->try_exit_code().value();
        return code.has_value();
      })) << "the leader never ended";
      ASSERT_EQ(code, 5);
      // The leader has ended on its own, yet its background sleep still runs at this point.
      EXPECT_FALSE(testing::process_gone(work)) << "its work runs on until the terminate";
    }
    ASSERT_TRUE(child->terminate(1).ok());
    // A leader still running reports the requested 1, while one that already ended keeps 5;
    // value_or(1) picks between the two.
    EXPECT_EQ(*child->wait(), code.value_or(1)) << ending;
    // The background sleep was in the leader's group, so it ends too.
    EXPECT_TRUE(testing::eventually([&] { return testing::process_gone(work); }))
        << ending << ": " << work << " runs on";
  }
}

// Only a group leader that ended and was not waited for tells whether its
// group runs on: its work counts, a work that left the group with setsid
// and the work of a child that leads no group do not.
TEST(ChildProcess, AnEndedLeaderTellsWhetherItsGroupRunsOn) {
  struct Case {
    std::string work;  // started in the background, its pid written down
    bool own_process_group;
    bool runs_on;
  };
  // Only the first case leaves work in the leader's group. The second moves its work out with
  // setsid, the third starts none, and the fourth spawns without its own group.
  const Case cases[] = {
      {"sleep 602", true, true},
      {"setsid sleep 602", true, false},
      {"", true, false},
      {"sleep 602", false, false},
  };
  const std::filesystem::path pid_file = testing::sandbox().root() / "work.pid";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.work + (c.own_process_group ? " in its own group" : " in ours"));
    std::filesystem::remove(pid_file);
    // Empty work leaves the script as just exit 0.
    const std::string start_work =
        c.work.empty() ? "" : c.work + " & echo $! > '" + pid_file.string() + ".part' && mv '" +
                                  pid_file.string() + ".part' '" + pid_file.string() + "'; ";
    Result<ChildProcess> child = ChildProcess::spawn(
        {.command = {"sh", "-c", start_work + "exit 0"}, .own_process_group = c.own_process_group});
    ASSERT_TRUE(child.ok()) << child.error();
    testing::StoppedAtScopeEnd stop_leader(*child);
    KilledAtScopeEnd work;
    if (!c.work.empty()) {
      ASSERT_TRUE(testing::file_appears(pid_file));
      // stoul stops at the newline that echo wrote.
      work.pid = static_cast<uint32_t>(std::stoul(testing::read_file(pid_file)));
    }
    ASSERT_TRUE(testing::eventually([&] { return child->try_exit_code().value().has_value(); }))
        << "the leader never ended";
    // Until the work's session id equals its own pid, it may still be in the leader's group and
    // the answer would race.
    if (c.work.starts_with("setsid")) {
      ASSERT_TRUE(testing::eventually([&] { return testing::session_of(work.pid) == work.pid; }))
          << "the work never left the group";
    }
    EXPECT_EQ(child->leaves_group_running(), c.runs_on);
    if (c.runs_on) {
      ASSERT_TRUE(child->terminate(1).ok());
      // After terminate, the question is polled until the group has no member left.
      EXPECT_TRUE(testing::eventually([&] { return !child->leaves_group_running(); }))
          << "the group runs on after the terminate";
    }
  }
}

TEST(ChildProcess, BothCapturedStreamsOfAMegabyteEachAreReadWithoutDeadlock) {
  // Standard error is filled first: a reader that drained standard output
  // to its end before looking at standard error would wait forever.
  const char* script =
      "head -c 1048576 /dev/zero | tr '\\0' e >&2; head -c 1048576 /dev/zero | tr '\\0' o; exit 4";
  // Each stream carries 1 << 20 bytes, far more than a pipe holds, so the writer blocks unless
  // both pipes are drained together.
  const ProcessOutput output = run_ok({.command = {"sh", "-c", script}, .capture_output = true});
  EXPECT_EQ(output.exit_code, 4);
  EXPECT_EQ(output.standard_output, std::string(1 << 20, 'o'));
  EXPECT_EQ(output.standard_error, std::string(1 << 20, 'e'));
}

TEST(ChildProcess, StandardInputIsTheNullDevice) {
  // cat reads end of file at once from the null device and prints nothing; any live input would
  // leave it waiting.
  Result<ProcessOutput> output = run_captured({"cat"});
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->exit_code, 0);
  EXPECT_EQ(output->standard_output, "");
}

TEST(ChildProcess, EnvironmentAdditionsSetAndReplaceInheritedVariables) {
  testing::set_env("TOVIMERA_INHERITED", "kept");
  testing::set_env("TOVIMERA_REPLACED", "old");
  // The additions override inherited values instead of adding a second entry: grep -c counts
  // exactly one TOVIMERA_REPLACED line. printf writes no newline, so that count follows the
  // printed values directly in the expected text. A value with a blank passes through unchanged.
  const ProcessOutput output = run_ok({
      .command = {"sh", "-c", "printf '%s|%s|%s' \"$TOVIMERA_INHERITED\" \"$TOVIMERA_REPLACED\" "
                              "\"$CODEX_HOME\"; env | grep -c '^TOVIMERA_REPLACED='"},
      .capture_output = true,
      .environment_additions = {{"TOVIMERA_REPLACED", "new"}, {"CODEX_HOME", "/x y/codex"}},
  });
  EXPECT_EQ(output.standard_output, "kept|new|/x y/codex1\n");
}

TEST(ChildProcess, SpawnFailuresAreTheOperatingSystemText) {
  const std::string missing = (testing::sandbox().root() / "no-such-program").string();
  // A bare name, a full path to nothing and an empty command all give error 2 in the same "text
  // (os error N)" form.
  const std::vector<std::string> commands[] = {{"tovimera-no-such-program"}, {missing}, {}};
  for (const auto& command : commands) {
    Result<ChildProcess> child = ChildProcess::spawn({.command = command});
    ASSERT_FALSE(child.ok()) << (command.empty() ? "" : command[0]);
    EXPECT_EQ(child.error(), "No such file or directory (os error 2)");
  }
  // The file exists but lacks the execute bit, so it gives error 13 rather than a missing-file
  // error.
  testing::write_file(testing::sandbox().root() / "not-executable", "#!/bin/sh\n");
  Result<ChildProcess> refused =
      ChildProcess::spawn({.command = {(testing::sandbox().root() / "not-executable").string()}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Permission denied (os error 13)");
}

// While a child holding capture pipes runs, a second child must see the same descriptor list as
// before; a pipe end leaked into it would add an entry.
TEST(ChildProcess, CapturePipesAreNotInheritedByOtherChildren) {
  const std::vector<std::string> list_fds = {"sh", "-c", "ls /proc/$$/fd"};
  Result<ProcessOutput> before = run_captured(list_fds);
  ASSERT_TRUE(before.ok()) << before.error();

  Result<ChildProcess> holder =
      ChildProcess::spawn({.command = {"sleep", "30"}, .capture_output = true});
  ASSERT_TRUE(holder.ok()) << holder.error();
  testing::StoppedAtScopeEnd stop(*holder);
  Result<ProcessOutput> during = run_captured(list_fds);
  ASSERT_TRUE(holder->terminate(1).ok());
  ASSERT_TRUE(holder->wait().ok());

  ASSERT_TRUE(during.ok()) << during.error();
  EXPECT_EQ(during->standard_output, before->standard_output);
}

TEST(ChildProcess, ChildrenGetTheStandardStreamsAndNoOtherDescriptor) {
  // Descriptors without close-on-exec, as std::ofstream and
  // std::filesystem::copy_file leave them, one of them at a high number.
  const int plain = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(plain, 0);
  // F_DUPFD picks the lowest free number at or above 200, so a child that closed only the low
  // descriptors would still carry this one.
  const int high = ::fcntl(plain, F_DUPFD, 200);
  ASSERT_GE(high, 200);
  std::ofstream stream(testing::sandbox().root() / "open.txt");
  ASSERT_TRUE(stream.is_open());

  // The shell lists its own descriptors (ls reads the shell's folder, not its own).
  const std::vector<std::string> list_fds = {"sh", "-c", "ls /proc/$$/fd"};
  Result<ProcessOutput> captured = run_captured(list_fds);
  // Both spawn paths run while the extra descriptors are open, and the descriptors are closed only
  // afterwards, so each child could have inherited them.
  Result<ChildProcess> tracked = ChildProcess::spawn({.command = list_fds, .capture_output = true});
  ::close(high);
  ::close(plain);
  ASSERT_TRUE(captured.ok()) << captured.error();
  EXPECT_EQ(captured->standard_output, "0\n1\n2\n");
  ASSERT_TRUE(tracked.ok()) << tracked.error();
  Result<ProcessOutput> output = tracked->wait_with_output();
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->standard_output, "0\n1\n2\n");
}

// After the move the source object holds no process. Its waits must fail with error 10 rather than
// collect whichever child ends.
TEST(ChildProcess, AnObjectWhoseProcessWasHandedOnCollectsNoOtherChild) {
  Result<ChildProcess> handed_on = ChildProcess::spawn({.command = {"sleep", "30"}});
  ASSERT_TRUE(handed_on.ok()) << handed_on.error();
  ChildProcess owner = std::move(*handed_on);
  testing::StoppedAtScopeEnd stop(owner);
  Result<ChildProcess> other = ChildProcess::spawn({.command = {"sh", "-c", "exit 5"}});
  ASSERT_TRUE(other.ok()) << other.error();

  // Waiting through the empty object must not take another child's exit.
  EXPECT_EQ(error_of(handed_on->try_exit_code()), "No child processes (os error 10)");
  // Once the system reports that `other` has ended (peeked at, so its
  // exit stays for its own object to collect), a wait could take it.
  siginfo_t ended{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(other->pid()), &ended, WEXITED | WNOWAIT), 0);
  // This is checked again now that an exited child is waiting to be collected, the moment a wait
  // on any child would succeed.
  EXPECT_EQ(error_of(handed_on->try_exit_code()), "No child processes (os error 10)");
  EXPECT_EQ(error_of(handed_on->wait()), "No child processes (os error 10)");
  // other's own object still collects code 5, which shows the empty object took nothing.
  Result<int> other_code = other->wait();
  ASSERT_TRUE(other_code.ok()) << other_code.error();
  EXPECT_EQ(*other_code, 5);

  // The moved-to owner still tracks the sleep, which is still running.
  Result<std::optional<int>> running = owner.try_exit_code();
  ASSERT_TRUE(running.ok()) << running.error();
  EXPECT_FALSE(running->has_value());
  ASSERT_TRUE(owner.terminate(1).ok());
  Result<int> owner_code = owner.wait();
  ASSERT_TRUE(owner_code.ok()) << owner_code.error();
  EXPECT_EQ(*owner_code, 1);
}

TEST(ChildProcess, KeepAlivePlaceholderRunsUntilTerminated) {
  Result<ChildProcess> child = ChildProcess::spawn({.command = keep_alive_placeholder_command()});
  ASSERT_TRUE(child.ok()) << child.error();
  testing::StoppedAtScopeEnd stop(*child);
  // After 100 ms the placeholder still has no exit code, and terminate(1) then gives 1.
  std::this_thread::sleep_for(100ms);
  Result<std::optional<int>> running = child->try_exit_code();
  ASSERT_TRUE(running.ok()) << running.error();
  EXPECT_FALSE(running->has_value());
  ASSERT_TRUE(child->terminate(1).ok());
  Result<int> code = child->wait();
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(*code, 1);
}

TEST(ChildProcess, ReleasedChildKeepsRunningAndIsReapedAfterItEnds) {
  uint32_t pid = 0;
  {
    // Dropping the ChildProcess at the end of this block releases the process instead of stopping
    // it.
    Result<ChildProcess> child = ChildProcess::spawn({.command = {"sleep", "30"}});
    ASSERT_TRUE(child.ok()) << child.error();
    pid = child->pid();
  }
  // Signal 0 only checks that the pid exists.
  EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0) << "released child must not be stopped";
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  // gone needs the exit to be collected, which this test never does itself.
  EXPECT_TRUE(gone(pid));
}

TEST(SpawnDetached, RunsInItsOwnSessionAndLeavesNoZombie) {
  Result<uint32_t> sleeper = spawn_detached({.command = {"sleep", "30"}});
  ASSERT_TRUE(sleeper.ok()) << sleeper.error();
  // The detached process leads its own session, since its session id equals its pid.
  EXPECT_EQ(testing::session_of(*sleeper), static_cast<long>(*sleeper));
  ::kill(static_cast<pid_t>(*sleeper), SIGKILL);
  EXPECT_TRUE(gone(*sleeper));

  Result<uint32_t> quick = spawn_detached({.command = {"true"}});
  ASSERT_TRUE(quick.ok()) << quick.error();
  // Even a process that ends at once leaves no zombie behind for the caller.
  EXPECT_TRUE(gone(*quick));

  Result<uint32_t> missing = spawn_detached({.command = {"tovimera-no-such-program"}});
  ASSERT_FALSE(missing.ok());
  // A missing program is reported to the caller as the spawn error.
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// Codes up to 0x7fffffff print in decimal. Any int with its top bit set prints as the lower-case
// hex of its 32 bits, so -1 gives 0xffffffff.
TEST(ExitStatusText, DecimalOrHexadecimalWhenTheHighBitIsSet) {
  EXPECT_EQ(exit_status_text(0), "exit code: 0");
  EXPECT_EQ(exit_status_text(1), "exit code: 1");
  EXPECT_EQ(exit_status_text(143), "exit code: 143");
  EXPECT_EQ(exit_status_text(0x7fffffff), "exit code: 2147483647");
  EXPECT_EQ(exit_status_text(static_cast<int>(0xC0000005u)), "exit code: 0xc0000005");
  EXPECT_EQ(exit_status_text(-1), "exit code: 0xffffffff");
}

}  // namespace
}  // namespace tovimera
