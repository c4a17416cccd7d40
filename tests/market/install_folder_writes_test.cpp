// Every market path that writes into an app's install folder, handed a
// ManagedBundleSpec whose folder no uninstall could ever clear (the home
// folder, "/", a relative or an empty path): each refuses with the guarded
// removal's words before anything is written or fetched, whoever calls it.
#include <gtest/gtest.h>

#include <functional>

#include "app_fixtures.h"
#include "common/sha256.h"
#include "market/bundle_download_path.h"
#include "market/bundle_inspection.h"
#include "market/bundle_prepare.h"
#include "market/market_bundle_steps.h"
#include "market/prepared_bundle_replacement.h"
#include "market/verified_download.h"
#include "mirror_fixture.h"
#include "support/recording_installer_operations.h"
#include "support/refused_install_folders.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::sandbox;

constexpr std::string_view kSetup = "the dravik setup program";

// The error of a step, or "" when it succeeded.
template <typename T>
std::string error_text(const Result<T>& result) {
  return result.ok() ? "" : result.error();
}

TEST(InstallFolderWrites, EveryWriterRefusesAFolderUninstallCouldNeverClear) {
  const testing::SandboxWorkingFolder working_folder;
  testing::Mirror mirror = testing::mirror_replying(testing::http_reply("200 OK", kSetup));
  const fs::path package = sandbox().root() / "packages" / "Dravik-Setup.exe";
  testing::write_file(package, kSetup);
  testing::RecordingInstallerOperations operations;

  // Dravik offered on the mirror, required so that a command override
  // makes inspection fetch the verified bundle too.
  const auto offered = [](const fs::path& folder) {
    ManagedBundleSpec spec = testing::app_spec(testing::kDravik);
    spec.required = true;
    spec.install_dir = folder;
    spec.download_url = testing::bundle_url("dravik/Dravik-Setup.exe");
    spec.expected_sha256 = sha256_hex(kSetup);
    return spec;
  };
  const struct {
    const char* writer;
    std::function<std::string(ManagedBundleSpec)> run;
  } writers[] = {
      {"download folder",
       [](ManagedBundleSpec spec) {
         return error_text(bundle_download_path(spec, *spec.download_url));
       }},
      {"mirror download",
       [](ManagedBundleSpec spec) { return error_text(mirror_download_for_spec(spec)); }},
      {"local package",
       [&](ManagedBundleSpec spec) { return error_text(prepare_bundle_from_path(spec, package)); }},
      {"update swap",
       [&](ManagedBundleSpec spec) { return error_text(replace_prepared_bundle(spec, package)); }},
      {"download plan",
       [&](ManagedBundleSpec spec) {
         return error_text(plan_market_bundle_download(operations, spec));
       }},
      {"assurance from the mirror",
       [&](ManagedBundleSpec spec) {
         return error_text(ensure_required_bundle(operations, std::move(spec)));
       }},
      {"assurance from a local package",
       [&](ManagedBundleSpec spec) {
         spec.bundle_path = package;
         return error_text(ensure_required_bundle(operations, std::move(spec)));
       }},
      {"command override",
       [&](ManagedBundleSpec spec) {
         return error_text(verified_bundle_with_command_override(operations, spec, {"dravik"}));
       }},
      {"inspection with a command override",
       [&](ManagedBundleSpec spec) {
         spec.command_override = std::vector<std::string>{"dravik"};
         return error_text(inspect_bundle(operations, std::move(spec)));
       }},
  };
  for (const fs::path& folder : testing::refused_install_folders()) {
    const std::string refusal = testing::install_folder_refusal(folder);
    for (const auto& w : writers) {
      SCOPED_TRACE(std::string(w.writer) + " into \"" + folder.string() + "\"");
      const std::vector<std::string> before = testing::entries_in_reach();
      const std::string error = w.run(offered(folder));
      EXPECT_TRUE(error.starts_with(refusal)) << error;
      EXPECT_EQ(testing::entries_in_reach(), before);
    }
  }
  EXPECT_EQ(mirror.server.connection_count(), 0u);
  EXPECT_TRUE(operations.calls.empty());
}

}  // namespace
}  // namespace tovimera
