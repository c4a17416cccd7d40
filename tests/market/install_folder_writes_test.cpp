// Every market path that writes into an app's install folder, handed a
// ManagedBundleSpec whose folder no uninstall could ever clear (the home
// folder, "/", a relative or an empty path, a link on the way in): each
// refuses with the guard's words before anything is written or fetched,
// whoever calls it.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string_view>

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

struct Writer {
  const char* name;
  std::function<std::string(ManagedBundleSpec)> run;
};

// Every writer, each run with the spec it is handed. Dravik is offered on
// the mirror and required, so that a command override makes inspection
// fetch the verified bundle too.
class InstallFolderWrites : public ::testing::Test {
 protected:
  ManagedBundleSpec offered(const fs::path& folder) const {
    ManagedBundleSpec spec = testing::app_spec(testing::kDravik);
    spec.required = true;
    spec.install_dir = folder;
    spec.download_url = testing::bundle_url("dravik/Dravik-Setup.exe");
    spec.expected_sha256 = sha256_hex(kSetup);
    return spec;
  }

  // Runs every writer on `spec` but those `passed_over` and expects
  // `refusal` in its error, with nothing written anywhere in reach.
  void expect_every_writer_refuses(const ManagedBundleSpec& spec, const std::string& refusal,
                                   const std::set<std::string_view>& passed_over = {}) {
    for (const Writer& w : writers_) {
      if (passed_over.contains(w.name)) continue;
      SCOPED_TRACE(w.name);
      const std::vector<std::string> before = testing::entries_in_reach();
      const std::string error = w.run(spec);
      EXPECT_NE(error.find(refusal), std::string::npos) << error;
      EXPECT_EQ(testing::entries_in_reach(), before);
    }
  }

  void TearDown() override {
    EXPECT_EQ(mirror_.server.connection_count(), 0u);
    EXPECT_TRUE(operations_.calls.empty());
  }

  const testing::SandboxWorkingFolder working_folder_;
  testing::Mirror mirror_ = testing::mirror_replying(testing::http_reply("200 OK", kSetup));
  const fs::path package_ = [] {
    const fs::path package = sandbox().root() / "packages" / "Dravik-Setup.exe";
    testing::write_file(package, kSetup);
    return package;
  }();
  testing::RecordingInstallerOperations operations_;
  const std::vector<Writer> writers_ = {
      {"download folder",
       [](ManagedBundleSpec spec) {
         return error_text(bundle_download_path(spec, *spec.download_url));
       }},
      {"mirror download",
       [](ManagedBundleSpec spec) { return error_text(mirror_download_for_spec(spec)); }},
      {"local package",
       [&](ManagedBundleSpec spec) { return error_text(prepare_bundle_from_path(spec, package_)); }},
      {"update swap",
       [&](ManagedBundleSpec spec) { return error_text(replace_prepared_bundle(spec, package_)); }},
      {"download plan",
       [&](ManagedBundleSpec spec) {
         return error_text(plan_market_bundle_download(operations_, spec));
       }},
      {"assurance from the mirror",
       [&](ManagedBundleSpec spec) {
         return error_text(ensure_required_bundle(operations_, std::move(spec)));
       }},
      {"assurance from a local package",
       [&](ManagedBundleSpec spec) {
         spec.bundle_path = package_;
         return error_text(ensure_required_bundle(operations_, std::move(spec)));
       }},
      {"command override",
       [&](ManagedBundleSpec spec) {
         return error_text(verified_bundle_with_command_override(operations_, spec, {"dravik"}));
       }},
      {"inspection with a command override",
       [&](ManagedBundleSpec spec) {
         spec.command_override = std::vector<std::string>{"dravik"};
         return error_text(inspect_bundle(operations_, std::move(spec)));
       }},
  };
};

TEST_F(InstallFolderWrites, EveryWriterRefusesAFolderUninstallCouldNeverClear) {
  for (const fs::path& folder : testing::refused_install_folders()) {
    SCOPED_TRACE("into \"" + folder.string() + "\"");
    expect_every_writer_refuses(offered(folder), testing::install_folder_refusal(folder));
  }
}

// The guard judges the folder a writer actually writes into: a link at the
// versioned folder or at the version's downloads folder is refused, with the
// guard's words when it leads to the home folder.
TEST_F(InstallFolderWrites, EveryWriterRefusesALinkOnTheWayIn) {
  const fs::path install = sandbox().home() / "apps" / "dravik";
  const ManagedBundleSpec spec = offered(install);
  const fs::path versioned = install / spec.version;
  const fs::path downloads = install / ".downloads" / spec.version;
  const fs::path elsewhere = sandbox().root() / "elsewhere";
  fs::create_directories(elsewhere);
  const struct {
    fs::path link;
    fs::path target;
    std::string refusal;
  } cases[] = {
      {versioned, sandbox().home(), testing::install_folder_refusal(versioned)},
      {versioned, elsewhere, testing::linked_folder_refusal(versioned, elsewhere)},
      {downloads, sandbox().home(), testing::install_folder_refusal(downloads)},
      {downloads, elsewhere, testing::linked_folder_refusal(downloads, elsewhere)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link.string() + " -> " + c.target.string());
    fs::remove_all(install);
    fs::create_directories(c.link.parent_path());
    fs::create_directory_symlink(c.target, c.link);
    // A local package never passes the downloads folder.
    const std::set<std::string_view> local = {"local package", "update swap",
                                              "assurance from a local package"};
    expect_every_writer_refuses(spec, c.refusal,
                                c.link == downloads ? local : std::set<std::string_view>{});
  }
  EXPECT_FALSE(fs::exists(sandbox().home() / "Dravik-Setup.exe"));
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
}  // namespace tovimera
