// The environment check result as the page receives it.
#include <gtest/gtest.h>

#include "orchestrator/environment_guard.h"
#include "support/sample_records.h"

namespace tovimera {
namespace {

using testing::WireCase;
using testing::wire;

TEST(EnvironmentCheckResult, ExactJsonForms) {
  const WireCase cases[] = {
      {"refused", wire(testing::refused_environment()), std::string(testing::kRefusedEnvironment)},
      {"supported", wire(EnvironmentCheckResult{true, "ok", 0, {}}),
       R"({"supported":true,"message":"ok","shutdown_grace_seconds":0,"risks":[]})"},
  };
  for (const WireCase& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
}  // namespace tovimera
