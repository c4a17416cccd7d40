/*
 * Maps market app ids to their profile tools and keeps one static mutex per tool, shared by every
 * thread.
 */
#include "orchestrator/profile_write_locks.h"

#include <array>

#include "profiles/market_profile.h"

namespace tovimera {

std::optional<ProfileTool> market_profile_tool(std::string_view app_id) {
  Result<std::string> normalized = normalize_profile_app_id(app_id);
  if (!normalized) return std::nullopt;
  if (*normalized == "claude_code") return ProfileTool::kClaudeCode;
  if (*normalized == "hermes_agent") return ProfileTool::kHermesAgent;
  if (*normalized == "dravik") return ProfileTool::kDravik;
  return std::nullopt;
}

std::mutex& profile_write_mutex(ProfileTool tool) {
  // Sized for the five enumerators, indexed by the enum's value, kCodex 0 through kDravik 4.
  static std::array<std::mutex, 5> mutexes;
  return mutexes.at(static_cast<size_t>(tool));
}

}  // namespace tovimera
