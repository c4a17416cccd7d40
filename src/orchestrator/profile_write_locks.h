// One write lock per tool whose profile the orchestrator writes. The UI
// thread and market workers may write one tool's files at the same time;
// the writers restore the old files when a later write of a pair fails, so
// without the lock one thread's restore could undo the other's finished
// write. The lock is held only around one writer call, never together with
// the state lock, and it is process-wide because the files are.
#ifndef TOVIMERA_ORCHESTRATOR_PROFILE_WRITE_LOCKS_H_
#define TOVIMERA_ORCHESTRATOR_PROFILE_WRITE_LOCKS_H_

#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace tovimera {

enum class ProfileTool { kCodex, kOpenClaw, kClaudeCode, kHermesAgent, kDravik };

// The tool a market profile writer would write for `app_id` (its own app-id
// rule); none for an id it refuses.
std::optional<ProfileTool> market_profile_tool(std::string_view app_id);

std::mutex& profile_write_mutex(ProfileTool tool);

// Runs `write` while no other thread writes `tool`'s profile (without a
// tool: no lock, the writer refuses the id anyway).
template <typename Write>
auto write_profile_exclusively(std::optional<ProfileTool> tool, Write&& write) {
  std::unique_lock<std::mutex> hold;
  if (tool) hold = std::unique_lock<std::mutex>(profile_write_mutex(*tool));
  return std::forward<Write>(write)();
}

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_PROFILE_WRITE_LOCKS_H_
