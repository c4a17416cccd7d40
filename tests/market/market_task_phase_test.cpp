/*
 * Checks is_active_task_phase against task phase texts. The seven in-progress phases count as
 * active. Final phases, a wrongly cased spelling, a space-led spelling and the empty text do not
 * count as active.
 */
#include <gtest/gtest.h>

#include "market/market_task.h"

namespace tovimera {
namespace {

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
