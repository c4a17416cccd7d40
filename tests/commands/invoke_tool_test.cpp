// The invoke tool: its session against stand-in market commands (answers and
// events in the order sent, waiting for a task's final phase), and the
// program itself as a child process running the real command handler in the
// sandbox home.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <thread>

#include "common/dial.h"
#include "common/sha256.h"
#include "market/manifest_fixtures.h"
#include "market/market_task.h"
#include "support/eventually.h"
#include "support/page_requests.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"
#include "support/update_signing.h"
#include "tools/invoke/invoke_session.h"
#include "tools/invoke/loopback_guard.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sandbox;
using testing::write_file;

// Splits the text at each '\n' with getline, which drops the newline itself. A last line without a
// trailing newline is still kept, and an empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Builds the two-key record that handle() sends both as an event payload and inside a start's
// answer. The tests build their expected lines from the same record, so those lines compare equal
// to the session's output as dumped text.
Json task(const std::string& app_id, const std::string& phase) {
  return Json{{"app_id", app_id}, {"phase", phase}};
}

// The full event line in the shape the session prints for a market task event. The tests compare
// it as text against the lines in run.out.
std::string event_line(const std::string& app_id, const std::string& phase) {
  return Json{{"event", kMarketTaskEvent}, {"payload", task(app_id, phase)}}.dump();
}

// The session's output as it is written, for a stand-in worker to watch.
class WatchedOutput : public std::streambuf {
 public:
  // Read under the mutex because worker threads call this while the session thread is still
  // writing.
  size_t lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  // Waits until `count` lines are out; the limit only ends a hang.
  void wait_for_lines(size_t count) const {
    // The predicate is checked again after each notify, so a spurious wake cannot end the wait
    // early. On timeout the call returns with nothing reported, so a line that never comes shows
    // up later as a mismatched output.
    std::unique_lock lock(mutex_);
    grew_.wait_for(lock, testing::kHangLimit, [&] { return lines_ >= count; });
  }

  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  // With no put area ever set, single characters written through sputc arrive here. Each is handed
  // to xsputn, so text and line count stay in one place. EOF writes nothing and returns not_eof to
  // report success.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
  }

  // The append and the newline count share one locked section, so lines_ always equals the number
  // of '\n' in text_. Writing "a\nb\n" adds 2. The notify comes after unlocking, so woken waiters
  // can take the lock at once.
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    {
      std::lock_guard lock(mutex_);
      text_.append(bytes, static_cast<size_t>(count));
      lines_ += static_cast<size_t>(std::count(bytes, bytes + count, '\n'));
    }
    grew_.notify_all();
    return count;
  }

 private:
  // mutable so the const readers can lock and wait. The session thread writes while worker threads
  // only read.
  mutable std::mutex mutex_;
  mutable std::condition_variable grew_;
  std::string text_;
  size_t lines_ = 0;
};

// Stand-ins for the market commands. A start sends "queued" (unless
// `accepted` is false), answers with its task and leaves a worker that
// sends `later`, a list of [app, phase] pairs, each once the session has
// printed every line before it: after the start's answer, one at a time.
class StandInMarket {
 public:
  // Only a reference is held. run_session declares the output before the market, so the output is
  // destroyed after the destructor below has joined every worker.
  explicit StandInMarket(const WatchedOutput& output) : output_(output) {}
  // Joining here means no worker still emits into the session's sink or watches the output once
  // the market is gone.
  ~StandInMarket() {
    for (std::thread& worker : workers_) worker.join();
  }

  // The command name decides the case: "echo" returns its arguments unchanged, and any name
  // starting with "market_start_" plays a start. Every other name is refused with the "not found"
  // text.
  Result<Json> handle(const CommandRequest& request, AppHandle& app) {
    const Json args = testing::args_tree(request);
    if (request.name == "echo") return args;
    if (!request.name.starts_with("market_start_"))
      return Error{"command " + request.name + " not found"};
    // An "error" argument fails the start before any event is sent or worker started. The session
    // then has no task to wait for.
    if (args.contains("error")) return Error{args["error"].get<std::string>()};
    const std::string app_id = args["appId"];
    // "accepted":false skips the queued event. "phase" sets the phase that the answer reports,
    // which the session follows from.
    const bool accepted = args.value("accepted", true);
    const std::string phase = args.value("phase", "queued");
    if (accepted) {
      EXPECT_TRUE(app.emit_all(kMarketTaskEvent, task(app_id, phase)).ok());
    }
    // Printed once this returns: "queued", if sent, and the answer.
    const size_t printed_first = output_.lines() + (accepted ? 2 : 1);
    // The sink (a shared_ptr) and `later` are copied in, so the worker does not depend on args or
    // the request after handle() returns. A worker is started even when `later` is empty; it then
    // ends at once.
    workers_.emplace_back([&output = output_, printed_first, sink = app.event_sink(),
                           later = args.value("later", Json::array())] {
      size_t printed = printed_first;
      for (const Json& pair : later) {
        // First waits for `printed` lines, then counts one more for the next event. With
        // printed_first 2, the first later event waits for 2 lines, the second for 3, and so on.
        // Each event therefore goes out only after the previous one was printed, which fixes the
        // order of the expected lines.
        output.wait_for_lines(printed++);
        EXPECT_TRUE(sink->emit(kMarketTaskEvent, task(pair[0], pair[1])).ok());
      }
    });
    return Json{{"accepted", accepted}, {"task", task(app_id, phase)}};
  }

 private:
  const WatchedOutput& output_;
  std::vector<std::thread> workers_;
};

// What one session run left behind: its exit status, the printed lines split at '\n', and the
// diagnostics text.
struct SessionRun {
  int status;
  std::vector<std::string> out;
  std::string diagnostics;
};

// Each run gets a fresh InvokeApp on a new AppState, and every command goes to StandInMarket.
// `market_wait` bounds how long a start's task is followed before the session reports a timeout.
SessionRun run_session(const std::string& input,
                       std::chrono::milliseconds market_wait = std::chrono::seconds(20)) {
  WatchedOutput output;  // outlives the workers, which watch it
  StandInMarket market(output);
  invoke::InvokeApp app(std::make_unique<AppState>());
  std::istringstream in(input);
  std::ostream out(&output);
  std::ostringstream diagnostics;
  const int status = invoke::run_invoke_session(
      in, out, diagnostics, app,
      [&](const CommandRequest& request, AppHandle& handle) {
        return market.handle(request, handle);
      },
      invoke::InvokeOptions{market_wait});
  return {status, lines_of(output.text()), diagnostics.str()};
}

// The empty line between the two commands gets no output line, so a blank input line is skipped
// without an answer. The echo is answered only after codex reaches "installed".
TEST(InvokeSession, AMarketStartIsFollowedToItsFinalPhaseBeforeTheNextCommand) {
  const SessionRun run = run_session(
      R"({"cmd":"market_start_install","appId":"codex","later":[["codex","downloading"],["dravik","failed"],["codex","verifying"],["codex","installed"]]})"
      "\n\n"
      R"({"cmd":"echo","n":1})"
      "\n");
  // The diagnostics are streamed on failure, so a timeout message shows up in the test log.
  EXPECT_EQ(run.status, 0) << run.diagnostics;
  const std::vector<std::string> expected = {
      // Sent while the start ran: before its answer.
      event_line("codex", "queued"),
      R"({"ok":true,"value":{"accepted":true,"task":{"app_id":"codex","phase":"queued"}}})",
      event_line("codex", "downloading"),
      // Another app's final phase does not end the wait.
      event_line("dravik", "failed"),
      event_line("codex", "verifying"),
      event_line("codex", "installed"),
      R"({"ok":true,"value":{"n":1}})",
  };
  EXPECT_EQ(run.out, expected);
}

// For each final phase the output has exactly five lines: queued, the answer, uninstalling, the
// final event and the echo's answer. That shows the wait ends on that phase and not later. The
// echo has no arguments, so it answers with an empty object.
TEST(InvokeSession, EveryFinalPhaseEndsTheWait) {
  for (const char* final_phase :
       {"installed", "installer_started", "uninstalled", "not_installed", "failed"}) {
    const SessionRun run =
        run_session(Json{{"cmd", "market_start_uninstall"},
                         {"appId", "hermes_agent"},
                         {"later", Json::array({Json::array({"hermes_agent", "uninstalling"}),
                                                Json::array({"hermes_agent", final_phase})})}}
                        .dump() +
                    "\n" + R"({"cmd":"echo"})");
    EXPECT_EQ(run.status, 0) << final_phase;
    ASSERT_EQ(run.out.size(), 5u) << final_phase;
    EXPECT_EQ(run.out[3], event_line("hermes_agent", final_phase));
    EXPECT_EQ(run.out[4], R"({"ok":true,"value":{}})");
  }
}

// An unaccepted start sends nothing; the task already running is followed
// from the phase its answer shows.
TEST(InvokeSession, AnUnacceptedStartFollowsTheTaskAlreadyRunning) {
  // No queued line is printed, and the worker waits for 1 line, the answer, before sending
  // "installed". The echo is answered only after that final event.
  const SessionRun running = run_session(
      R"({"cmd":"market_start_update","appId":"dravik","accepted":false,"phase":"downloading","later":[["dravik","installed"]]})"
      "\n"
      R"({"cmd":"echo"})");
  EXPECT_EQ(running.status, 0);
  EXPECT_EQ(
      running.out,
      (std::vector<std::string>{
          R"({"ok":true,"value":{"accepted":false,"task":{"app_id":"dravik","phase":"downloading"}}})",
          event_line("dravik", "installed"), R"({"ok":true,"value":{}})"}));
}

// With no `later` events the task stays "queued". After 300 ms the session writes the timeout
// diagnostic, shown as 0.3 s, and sets status 1. It still runs the next command.
TEST(InvokeSession, ATaskThatNeverFinishesTimesOutAndFailsTheRun) {
  const SessionRun run = run_session(
      R"({"cmd":"market_start_install","appId":"openclaw"})"
      "\n"
      R"({"cmd":"echo","after":true})",
      std::chrono::milliseconds(300));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.diagnostics,
            "invoke: the market task of openclaw did not reach a final phase within 0.3 s\n");
  EXPECT_EQ(run.out.back(), R"({"ok":true,"value":{"after":true}})");
}

// The parse error and the market refusal each get an answer line and make the status 1. The
// refused start sent no event, so there is nothing to wait for, and the diagnostics stay empty.
TEST(InvokeSession, RefusalsAreAnsweredAndFailTheRunWithoutWaiting) {
  const SessionRun run = run_session(
      "not json\n"
      R"({"cmd":"market_start_install","appId":"codex","error":"unknown market app: x"})"
      "\n"
      R"({"cmd":"echo","n":2})"
      "\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.out,
      (std::vector<std::string>{
          R"({"ok":false,"error":"invalid command message: expected ident at line 1 column 2"})",
          R"({"ok":false,"error":"unknown market app: x"})", R"({"ok":true,"value":{"n":2}})"}));
  EXPECT_EQ(run.diagnostics, "");
}

// The program as a child process: the state built as the program builds
// it, in the sandbox home it inherits.
struct ProgramRun {
  int status;
  std::vector<Json> answers;
  std::string standard_error;
};

// The program with `lines` as its input, one message a line, as written.
ProgramRun run_program_on(const std::vector<std::string>& lines, const std::string& options = "") {
  std::string input;
  for (const std::string& line : lines) input += line + "\n";
  const fs::path in = sandbox().root() / "requests.jsonl";
  const fs::path out = sandbox().root() / "answers.jsonl";
  const fs::path err = sandbox().root() / "stderr.txt";
  write_file(in, input);
  const std::string command = std::string("'") + TOVIMERA_INVOKE_PROGRAM + "' " + options + " <'" +
                              in.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
  // std::system returns a wait status. WEXITSTATUS is meaningful only when WIFEXITED holds, so a
  // death by signal fails the expectation here.
  const int wait_status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(wait_status));
  ProgramRun run{WEXITSTATUS(wait_status), {}, read_file(err)};
  // Every stdout line must be JSON; Json::parse throws on any other line, and the test fails.
  for (const std::string& line : lines_of(read_file(out))) run.answers.push_back(Json::parse(line));
  return run;
}

ProgramRun run_program(const std::vector<Json>& requests, const std::string& options = "") {
  std::vector<std::string> lines;
  for (const Json& request : requests) lines.push_back(request.dump());
  return run_program_on(lines, options);
}

// A signed manifest of version 0.2.0 that installs "proxy v2" from
// "./proxy-core.exe" beside it.
Json proxy_manifest() {
  // The digest is taken of the same "proxy v2" text that the update test writes into
  // proxy-core.exe. A verified download of that file therefore matches.
  return testing::sign_manifest_value(
      Json{{"version", "0.2.0"},
           {"released_at", "2026-12-01"},
           {"modules", Json::array({Json{{"name", "proxy-core"},
                                         {"version", "2.0"},
                                         {"sha256", sha256_hex("proxy v2")},
                                         {"url", "./proxy-core.exe"},
                                         {"required", true}}})}});
}

// The check's source carries a leading blank and a trailing newline and is still accepted. The
// apply carries an extra key and succeeds too.
TEST(InvokeProgram, TheUpdateCommandsAnswerAgainstALocalManifest) {
  const fs::path release = sandbox().root() / "release";
  write_file(release / "proxy-core.exe", "proxy v2");
  write_file(release / "latest.json", proxy_manifest().dump(2));
  const std::string source = (release / "latest.json").string();
  // The child inherits this environment. check_app_update reports this source even though the
  // request passes "ignored".
  testing::set_env("TOVIMERA_UPDATE_MANIFEST_URL", source);

  const ProgramRun run = run_program({
      Json{{"cmd", "check_update_manifest"}, {"source", " " + source + "\n"}},
      Json{{"cmd", "apply_update_manifest"}, {"source", source}, {"unused", 1}},
      Json{{"cmd", "check_app_update"}, {"source", "ignored"}},
  });
  ASSERT_EQ(run.status, 0) << run.standard_error;
  ASSERT_EQ(run.answers.size(), 3u);
  for (const Json& answer : run.answers) EXPECT_EQ(answer["ok"], true) << answer.dump();

  const Json& checked = run.answers[0]["value"];
  EXPECT_EQ(checked["accepted"], true);
  EXPECT_EQ(checked["manifest_version"], "0.2.0");
  EXPECT_EQ(checked["signature_valid"], true);

  const fs::path installed =
      sandbox().home() / ".tovimera" / "modules" / "proxy-core" / "proxy-core.exe";
  const Json& applied = run.answers[1]["value"];
  EXPECT_EQ(applied["installed_modules"][0]["installed_path"], installed.string());
  EXPECT_EQ(read_file(installed), "proxy v2");

  const Json& app_update = run.answers[2]["value"];
  EXPECT_EQ(app_update["current_version"], "0.1.38");
  EXPECT_EQ(app_update["latest_version"], "0.2.0");
  EXPECT_EQ(app_update["update_available"], true);
  EXPECT_EQ(app_update["source"], source);
}

// A page's source reaches the system as the page sent it: a NUL would cut
// the path short and name another file, a line break would add header lines
// to the request. Both are refused with their own texts.
TEST(InvokeProgram, UpdateSourcesThatWouldBeCutOrBreakTheRequestAreRefused) {
  // The first check uses the plain path and succeeds, so the file is readable. The later refusals
  // therefore come from the NUL and the line break, not from a missing file.
  const fs::path named = sandbox().root() / "a";
  write_file(named, proxy_manifest().dump());
  // Cut at the NUL, this string names the readable file "a", so only a check on the NUL byte
  // refuses it.
  const std::string cut = named.string() + std::string(1, '\0') + "b";
  const std::string url = "http://127.0.0.1:9999/downloads/tovimera-bundles/latest.json\r\nX-Injected: 1";
  const ProgramRun run = run_program({
      Json{{"cmd", "check_update_manifest"}, {"source", named.string()}},
      Json{{"cmd", "check_update_manifest"}, {"source", cut}},
      Json{{"cmd", "apply_update_manifest"}, {"source", cut}},
      Json{{"cmd", "check_update_manifest"}, {"source", url}},
  });
  EXPECT_EQ(run.status, 1) << run.standard_error;
  ASSERT_EQ(run.answers.size(), 4u) << run.standard_error;
  EXPECT_EQ(run.answers[0]["ok"], true) << run.answers[0].dump();
  for (size_t i : {1, 2}) {
    EXPECT_EQ(run.answers[i].dump(),
              R"({"ok":false,"error":"file name contained an unexpected NUL byte"})");
  }
  EXPECT_EQ(run.answers[3].dump(),
            R"({"ok":false,"error":"update URL must not contain blanks or control characters; )"
            R"(rejected http://127.0.0.1:9999/downloads/tovimera-bundles/latest.json%0D%0AX-Injected:%201"})");
  // No modules directory exists afterwards, so the refused apply wrote nothing.
  EXPECT_FALSE(fs::exists(sandbox().home() / ".tovimera" / "modules"));
}

// A missing argument and an unknown command each give a failed answer while the last command still
// runs, and together they make the status 1. A wait that is not a number is a usage error, status
// 2. A valid number with a passing command gives 0.
TEST(InvokeProgram, ExitsWithOneWhenAnyCommandFailsAndTwoForAUsageError) {
  const ProgramRun run =
      run_program({Json{{"cmd", "check_update_manifest"}}, Json{{"cmd", "no_such_command"}},
                   Json{{"cmd", "list_enterprise_portal_windows"}}});
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.answers.size(), 3u);
  EXPECT_EQ(run.answers[0].dump(),
            R"({"ok":false,"error":"invalid args `source` for command `check_update_manifest`: )"
            R"(command check_update_manifest missing required key source"})");
  EXPECT_EQ(run.answers[1].dump(), R"({"ok":false,"error":"command no_such_command not found"})");
  EXPECT_EQ(run.answers[2].dump(), R"({"ok":true,"value":[]})");

  EXPECT_EQ(run_program({}, "--market-wait-seconds soon").status, 2);
  EXPECT_EQ(
      run_program({Json{{"cmd", "list_enterprise_portal_windows"}}}, "--market-wait-seconds 5")
          .status,
      0);
}

// An argument nested far deeper than the reader's limit is refused in its
// own name, with its place in the message, and the program goes on.
TEST(InvokeProgram, AnArgumentNestedTooDeeplyIsRefusedAndTheNextCommandRuns) {
  // The value starts at column 32, after the 31 characters before it. Column 159 is therefore the
  // 128th '['.
  constexpr size_t kLevels = 100000;
  const std::string deep = R"({"cmd":"set_profile","profile":)" + std::string(kLevels, '[') +
                           std::string(kLevels, ']') + "}";
  // run_program_on writes the text as given. The deep line cannot be built as a Json value first,
  // because building it would itself nest 100000 levels.
  const ProgramRun run =
      run_program_on({deep, R"({"cmd":"list_enterprise_portal_windows"})"});
  EXPECT_EQ(run.status, 1) << run.standard_error;
  ASSERT_EQ(run.answers.size(), 2u) << run.standard_error;
  EXPECT_EQ(run.answers[0].dump(),
            R"({"ok":false,"error":"invalid args `profile` for command `set_profile`: )"
            R"(recursion limit exceeded at line 1 column 159"})");
  EXPECT_EQ(run.answers[1].dump(), R"({"ok":true,"value":[]})");
}

TEST(InvokeProgram, GetStatusAnswersTheSignedOutStatusWithTheManifestsBundles) {
  testing::install_manifest("full.json", sandbox().offline_bundles());
  // Both calls come within the rescan window the existing comment names, so they must be equal as
  // whole records.
  const ProgramRun run = run_program({Json{{"cmd", "get_status"}}, Json{{"cmd", "get_status"}}});
  ASSERT_EQ(run.status, 0) << run.standard_error;
  ASSERT_EQ(run.answers.size(), 2u);
  // Within the rescan window the second answer is the same record.
  EXPECT_EQ(run.answers[0], run.answers[1]);
  const Json& status = run.answers[0]["value"];

  std::vector<std::string> keys;
  // The expected key list is not sorted, so it checks the order in which the record's keys are
  // written.
  for (const auto& [key, value] : status.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"state", "quota_remaining", "authenticated", "account",
                                            "last_recharge", "environment", "proxy_core",
                                            "codex_bundle", "openclaw_bundle", "market_bundles",
                                            "openclaw_profile", "codex_history",
                                            "managed_services", "log_path"}));
  Json fixed = status;
  // These three fields depend on the installed manifest and the services. They are removed here
  // and checked one by one below.
  for (const char* scanned : {"openclaw_bundle", "market_bundles", "managed_services"}) {
    fixed.erase(scanned);
  }
  // Signed out, nothing started; the history is summarised only by start
  // and the profile commands; Codex is refused by the official-package rule.
  EXPECT_EQ(fixed.dump(), R"({"state":"Stopped","quota_remaining":0,"authenticated":false,)"
                          R"("account":null,"last_recharge":null,"environment":null,)"
                          R"("proxy_core":null,"codex_bundle":null,"openclaw_profile":null,)"
                          R"("codex_history":null,"log_path":")" +
                              (sandbox().home() / ".tovimera/logs/orchestrator.log").string() +
                              R"("})");
  std::vector<std::string> bundles;
  // Each bundle is folded into one line of app id, version, expected digest and message. The list
  // is checked in the order the record holds the bundles.
  for (const Json& bundle : status["market_bundles"]) {
    bundles.push_back(bundle["app_id"].get<std::string>() + " " +
                      bundle["version"].get<std::string>() + " " +
                      bundle["expected_sha256"].get<std::string>() + " " +
                      bundle["message"].get<std::string>());
  }
  EXPECT_EQ(bundles, (std::vector<std::string>{
                         "claude_code 2.1.177 " + testing::digest_of('c') +
                             " Claude Code optional bundle is disabled",
                         "hermes_agent 0.15.2 " + testing::digest_of('d') +
                             " Hermes Agent optional bundle is disabled",
                         "dravik 0.3.3 " + testing::digest_of('e') +
                             " Dravik optional bundle is disabled"}));
  EXPECT_EQ(status["openclaw_bundle"]["version"], "0.7.0");
  EXPECT_EQ(status["openclaw_bundle"]["enabled"], false);
  const std::string placeholder = "cmd /C ping -t 127.0.0.1 > NUL";
  EXPECT_EQ(status["managed_services"],
            Json::parse(R"([{"name":"proxy-core","running":false,"pid":null,"command":")" +
                        placeholder + R"("},{"name":"switch-core","running":false,"pid":null,)"
                        R"("command":")" + placeholder +
                        R"("},{"name":"codex-bundle","running":false,"pid":null,"command":")" +
                        placeholder +
                        R"("},{"name":"openclaw-bundle","running":false,"pid":null,)"
                        R"("command":"optional disabled"}])"));
}

// The market rows in the program: the worker's events are printed as they
// come, and the session waits for the final one.
TEST(InvokeProgram, AMarketTaskIsFollowedToItsFinalPhase) {
  // Five lines come out: three events and two answers. The task list is asked only after the
  // uninstall reached its final phase.
  const ProgramRun run =
      run_program({Json{{"cmd", "market_start_uninstall"}, {"appId", "Hermes-Agent"}},
                   Json{{"cmd", "market_tasks"}}});
  ASSERT_EQ(run.status, 0) << run.standard_error;
  ASSERT_EQ(run.answers.size(), 5u);
  std::vector<Json> events;
  std::vector<Json> answers;
  for (const Json& line : run.answers) {
    (line.contains("event") ? events : answers).push_back(line);
  }
  ASSERT_EQ(events.size(), 3u);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(run.answers[0], events[0]) << "the queued record comes before its answer";
  EXPECT_EQ(events[0]["payload"]["phase"], "queued");
  EXPECT_EQ(events[1]["payload"]["phase"], "uninstalling");
  EXPECT_EQ(events[2]["payload"]["message"], "未发现Hermes Agent托管安装或缓存，无需卸载");
  EXPECT_EQ(answers[0]["value"]["task"], events[0]["payload"]);
  // The list holds one record, the last event's payload, so it shows the task's latest state.
  EXPECT_EQ(answers[1]["value"], Json::array({events[2]["payload"]}));
  EXPECT_EQ(run.answers.back(), answers[1]) << "the list is asked once the task ended";
}

// Whatever the environment names, the tool reaches only 127.0.0.1: even
// "localhost", which this machine resolves to a loopback address, is refused.
TEST(InvokeLoopbackGuard, OnlyTheLoopbackLiteralIsDialled) {
  testing::ScriptedServer server({{testing::read_request()}});
  invoke::reach_only_loopback();
  const DialOutcome named = dial("localhost", server.port(), std::chrono::seconds(2));
  ASSERT_FALSE(named.ok());
  EXPECT_EQ(named.error.text,
            "invoke reaches only 127.0.0.1; refused localhost:" + std::to_string(server.port()));
  EXPECT_TRUE(dial("127.0.0.1", server.port(), std::chrono::seconds(2)).ok());
}

}  // namespace
}  // namespace tovimera
