// The market task records as the page receives them: counters beyond 2^53
// exact, an absent installer command null but an empty one a list.
#include "market/market_task.h"

#include <gtest/gtest.h>

#include "support/sample_records.h"

namespace tovimera {
namespace {

using testing::WireCase;
using testing::wire;

// Each field is at a limit that JSON readers lose easily: 2^53 + 1 bytes, which a double cannot
// hold, the largest uint64_t total and the largest uint32_t pid.
MarketTaskStatus running_task() {
  MarketTaskStatus t;
  t.app_id = "dravik";
  t.action = "install";
  t.display_name = "Dravik";
  t.phase = "installing";
  t.progress = 100;
  t.downloaded_bytes = 9007199254740993ull;
  t.total_bytes = 18446744073709551615ull;
  t.message = "正在安装";
  t.install_command = std::vector<std::string>{"setup.exe", "/S"};
  t.installer_pid = 4294967295u;
  t.error = "失败";
  t.updated_at = 1700000000;
  return t;
}
// The exact text the page receives: fixed field order and every integer printed digit for digit.
constexpr std::string_view kRunningTask =
    R"({"app_id":"dravik","action":"install","display_name":"Dravik","phase":"installing",)"
    R"("progress":100,"downloaded_bytes":9007199254740993,"total_bytes":18446744073709551615,)"
    R"("message":"正在安装","install_command":["setup.exe","/S"],"installer_pid":4294967295,)"
    R"("error":"失败","updated_at":1700000000})";

// Only install_command is set, as an empty vector, which must serialise as [] and not as null.
MarketTaskStatus new_task() {
  MarketTaskStatus t;
  t.app_id = "codex";
  t.action = "update";
  t.install_command = std::vector<std::string>{};
  return t;
}
constexpr std::string_view kNewTask =
    R"({"app_id":"codex","action":"update","display_name":"","phase":"","progress":0,)"
    R"("downloaded_bytes":0,"total_bytes":null,"message":"","install_command":[],)"
    R"("installer_pid":null,"error":null,"updated_at":0})";

// A default status shows every optional field as null. The start result puts accepted before the
// task and embeds the task's own form unchanged.
TEST(MarketTaskStatus, ExactJsonForms) {
  const WireCase cases[] = {
      {"running task", wire(running_task()), std::string(kRunningTask)},
      {"new task", wire(new_task()), std::string(kNewTask)},
      {"task without installer", wire(MarketTaskStatus{}),
       R"({"app_id":"","action":"","display_name":"","phase":"","progress":0,"downloaded_bytes":0,)"
       R"("total_bytes":null,"message":"","install_command":null,"installer_pid":null,"error":null,)"
       R"("updated_at":0})"},
      {"start refused", wire(MarketInstallStartResult{false, running_task()}),
       R"({"accepted":false,"task":)" + std::string(kRunningTask) + "}"},
  };
  for (const WireCase& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// Only these seven exact texts are active; the match is case-sensitive and blanks count, so
// "Queued" and " downloading" are final like any other text.
TEST(MarketTaskPhase, SevenPhasesAreActiveAndEveryOtherTextIsFinal) {
  const std::pair<std::string_view, bool> cases[] = {
      {"queued", true},         {"checking_local", true},     {"downloading", true},
      {"verifying", true},      {"ready_to_install", true},   {"opening_installer", true},
      {"uninstalling", true},   {"installed", false},         {"installer_started", false},
      {"uninstalled", false},   {"not_installed", false},     {"failed", false},
      {"Queued", false},        {" downloading", false},      {"", false},
  };
  for (const auto& [phase, active] : cases) EXPECT_EQ(is_active_task_phase(phase), active) << phase;
}

}  // namespace
}  // namespace tovimera
