// The update command results as the page receives them.
#include "updates/update_results.h"

#include <gtest/gtest.h>

#include "support/sample_records.h"

namespace tovimera {
namespace {

using testing::WireCase;
using testing::wire;

// Each record is built positionally and its rendered text is compared whole, so key order, null
// for an empty optional and [] for an empty list all count.
TEST(UpdateResults, ExactJsonForms) {
  // The empty brace in fifth place comes out as "artifact_path":null, and the final false as
  // "artifact_verified":false, inside the "app update" case.
  UpdateModuleResult module{"core", "1.2.0", true, "http://127.0.0.1:9999/u/core.bin", {}, false};
  ApplyUpdateResult nothing_applied{true, "1.2.0", "/h/.tovimera/modules", {}, {}};
  // The second installed module has an empty backup field, which renders as "backup_path":null.
  // Skipped modules carry only a name and a reason.
  ApplyUpdateResult applied{true, "1.2.0", "/m",
                            {{"core", "1.2.0", "/m/core.bin", "/m/core.bin.bak"}, {"ui", "1.0", "/m/ui", {}}},
                            {{"extra", "digest mismatch"}}};
  // Here, empty braces become null for min_shell_version and download_url but [] for modules,
  // depending on each field's type.
  AppUpdateCheckResult no_update{"0.1.38", "0.1.38", false, false, "http://127.0.0.1:9999/m.json",
                                 "2026-12-01", "all", {}, false, false, "signature invalid", {}, {}};
  AppUpdateCheckResult update{"0.1.38", "0.2.0", true, true, "/local/m.json", "2026-12-01",
                              "mandatory", "0.1.0", true, true, {}, "http://127.0.0.1:9999/app.exe",
                              {module}};

  // Adjacent raw strings concatenate, so each expected value is one JSON text with no whitespace.
  const WireCase cases[] = {
      {"nothing applied", wire(nothing_applied),
       R"({"accepted":true,"manifest_version":"1.2.0","install_dir":"/h/.tovimera/modules",)"
       R"("installed_modules":[],"skipped_modules":[]})"},
      {"applied", wire(applied),
       R"({"accepted":true,"manifest_version":"1.2.0","install_dir":"/m","installed_modules":[)"
       R"({"name":"core","version":"1.2.0","installed_path":"/m/core.bin","backup_path":"/m/core.bin.bak"},)"
       R"({"name":"ui","version":"1.0","installed_path":"/m/ui","backup_path":null}],)"
       R"("skipped_modules":[{"name":"extra","reason":"digest mismatch"}]})"},
      {"no app update", wire(no_update),
       R"({"current_version":"0.1.38","latest_version":"0.1.38","update_available":false,)"
       R"("mandatory":false,"source":"http://127.0.0.1:9999/m.json","released_at":"2026-12-01",)"
       R"("rollout_policy":"all","min_shell_version":null,"accepted":false,"signature_valid":false,)"
       R"("rejection_reason":"signature invalid","download_url":null,"modules":[]})"},
      {"app update", wire(update),
       R"({"current_version":"0.1.38","latest_version":"0.2.0","update_available":true,)"
       R"("mandatory":true,"source":"/local/m.json","released_at":"2026-12-01",)"
       R"("rollout_policy":"mandatory","min_shell_version":"0.1.0","accepted":true,"signature_valid":true,)"
       R"("rejection_reason":null,"download_url":"http://127.0.0.1:9999/app.exe","modules":[)"
       R"({"name":"core","version":"1.2.0","required":true,"url":"http://127.0.0.1:9999/u/core.bin",)"
       R"("artifact_path":null,"artifact_verified":false}]})"},
  };
  // Streaming the case name identifies which form differs.
  for (const WireCase& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
}  // namespace tovimera
