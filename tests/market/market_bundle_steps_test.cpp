// The market task's bundle steps against a loopback mirror in the sandbox
// home: install, reuse and update sequences, failed updates that leave the
// working copy alone, and the refusals that come before anything is touched.
#include "market/market_bundle_steps.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "bundle_fixtures.h"
#include "configured_apps.h"
#include "common/sha256.h"
#include "market/app_file_lock.h"
#include "market/bundle_spec.h"
#include "market/codex_store_app.h"
#include "market/installed_app.h"
#include "market/installer_commands.h"
#include "market/powershell_invocation.h"
#include "mirror_fixture.h"
#include "support/eventually.h"
#include "support/lock_waiter.h"
#include "support/market_settings.h"
#include "support/recording_installer_operations.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::ConfiguredApp;
using testing::bundle_url;
using testing::flags_of;
using testing::http_reply;
using testing::Mirror;
using testing::mirror_replying;
using testing::names_in;
using testing::read_file;
using testing::RecordingInstallerOperations;
using testing::sandbox;
using testing::set_env;
using testing::upper;
using testing::write_file;

constexpr std::string_view kClaudeV1 = "claude code executable, first build";
constexpr std::string_view kClaudeV2 = "claude code executable, second build";

const ConfiguredApp& kClaude = testing::kMirroredClaude;
const ConfiguredApp& kDravik = testing::kMirroredDravik;
const ConfiguredApp& kHermes = testing::kMirroredHermes;
const ConfiguredApp& kCodex = testing::kMirroredCodex;

// Collects every (written, total) pair a download reports, in call order. Tests check that it
// stays empty when nothing was fetched, and that its last entry is (size, size) after a full
// download.
struct ProgressLog {
  std::vector<std::pair<uint64_t, std::optional<uint64_t>>> calls;
  // The lambda captures this, so the log must outlive any download that holds the reporter.
  // Keeping it as a fixture member ties its life to the test.
  MirrorProgress reporter() {
    return [this](uint64_t written, std::optional<uint64_t> total) {
      calls.emplace_back(written, total);
    };
  }
};

// Each test passes the same operations_ and progress_ to every step. That lets a test check
// afterwards that no installer operation was recorded, or that no progress was reported.
class MarketBundleStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Claude Code shim's PATH entry is another test's concern.
    set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  }

  // The install path goes through download_market_bundle, which the tests show reusing a verified
  // local file without any request. The update path goes through download_market_bundle_fresh,
  // which fetches again even when the same verified file is already in place.
  Result<MarketBundleResult> install_download(std::string_view app_id) {
    return download_market_bundle(operations_, app_id, progress_.reporter());
  }
  Result<MarketBundleResult> update_download(std::string_view app_id) {
    return download_market_bundle_fresh(operations_, app_id, progress_.reporter());
  }

  RecordingInstallerOperations operations_;
  ProgressLog progress_;
};

// Runs the whole sequence: plan, download, check the prepared bundle, plan again, download again.
// The mirror's connection count shows which of these steps reached the network.
TEST_F(MarketBundleStepsTest, InstallThenReuseOfClaudeCode) {
  kClaude.offer(kClaudeV1);
  Mirror mirror = mirror_replying(http_reply("200 OK", kClaudeV1));

  // Nothing there yet: the plan names the download target and fetches nothing.
  Result<MarketBundleResult> plan = prepare_market_bundle(operations_, " Claude-Code ");
  // The id " Claude-Code " comes back as "claude_code", so the step normalizes the id before
  // looking the app up. Planning reports the paths and kind but leaves ready and
  // reused_local_bundle false.
  ASSERT_TRUE(plan.ok()) << plan.error();
  EXPECT_EQ(plan->app_id, "claude_code");
  EXPECT_EQ(plan->display_name, "Claude Code");
  EXPECT_EQ(plan->message, "ready to download from controlled mirror");
  EXPECT_EQ(plan->source_path, kClaude.target().string());
  EXPECT_EQ(plan->executable_path, kClaude.prepared().string());
  EXPECT_EQ(plan->bundle_kind, "executable");
  EXPECT_TRUE(plan->enabled);
  EXPECT_FALSE(plan->ready);
  EXPECT_FALSE(plan->reused_local_bundle);
  // Zero connections: planning decides what to fetch without contacting the mirror.
  EXPECT_EQ(mirror.server.connection_count(), 0u);

  Result<MarketBundleResult> downloaded = install_download("claude_code");
  ASSERT_TRUE(downloaded.ok()) << downloaded.error();
  EXPECT_FALSE(downloaded->reused_local_bundle);
  EXPECT_EQ(downloaded->message, "prepared verified Claude Code bundle");
  EXPECT_EQ(downloaded->source_path, kClaude.target().string());
  // expected_sha256 is upper-case hex. The mismatch error below prints the received digest as
  // sha256_hex gives it, so the two casings differ.
  EXPECT_EQ(downloaded->expected_sha256, upper(sha256_hex(kClaudeV1)));
  EXPECT_FALSE(downloaded->install_command.has_value()) << "an executable has no installer";
  EXPECT_EQ(read_file(kClaude.prepared()), kClaudeV1);
  EXPECT_EQ(mirror.server.connection_count(), 1u);
  // kClaudeV1 is 35 bytes, so the last progress call must be (35, 35): everything written, with
  // the total known.
  ASSERT_FALSE(progress_.calls.empty());
  EXPECT_EQ(progress_.calls.back(), std::make_pair(uint64_t{kClaudeV1.size()},
                                                    std::optional<uint64_t>(kClaudeV1.size())));

  // The six-flag text here is the state of a deployed, verified bundle. The failed-update test
  // compares against the same string to show that state survives.
  Result<ManagedAppBundleStatus> prepared = require_prepared_bundle(operations_, "claude_code");
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  EXPECT_EQ(flags_of(*prepared), "1 1 1 1 1 0");

  // Prepared and deployed: the plan says ready, and a second install fetches nothing.
  plan = prepare_market_bundle(operations_, "claude_code");
  ASSERT_TRUE(plan.ok()) << plan.error();
  EXPECT_TRUE(plan->ready);
  EXPECT_TRUE(plan->reused_local_bundle);
  // A second install finds the prepared bundle and deploys nothing new; the connection count stays
  // at 1.
  downloaded = install_download("claude_code");
  ASSERT_TRUE(downloaded.ok()) << downloaded.error();
  EXPECT_TRUE(downloaded->reused_local_bundle);
  EXPECT_EQ(mirror.server.connection_count(), 1u);
}

// The target already holds bytes matching the pinned digest, but no prepared copy exists. The plan
// still says it will download, yet the install step reuses the target without a request or any
// progress call. It also writes the prepared copy from it.
TEST_F(MarketBundleStepsTest, InstallReusesAVerifiedDownloadWithoutARequest) {
  kClaude.offer(kClaudeV1);
  write_file(kClaude.target(), kClaudeV1);
  Mirror mirror = mirror_replying(http_reply("200 OK", "never fetched"));

  // Deployed once, but the prepared bundle is gone: the plan goes on to download.
  Result<MarketBundleResult> plan = prepare_market_bundle(operations_, "claude_code");
  ASSERT_TRUE(plan.ok()) << plan.error();
  EXPECT_FALSE(plan->ready);
  EXPECT_EQ(plan->message, "ready to download from controlled mirror");

  Result<MarketBundleResult> downloaded = install_download("claude_code");
  ASSERT_TRUE(downloaded.ok()) << downloaded.error();
  EXPECT_TRUE(downloaded->reused_local_bundle);
  EXPECT_EQ(downloaded->message, "reused verified local Claude Code installer without downloading");
  EXPECT_EQ(mirror.server.connection_count(), 0u);
  EXPECT_TRUE(progress_.calls.empty());
  EXPECT_EQ(read_file(kClaude.prepared()), kClaudeV1);
}

// A download whose digest does not match must leave the older file at the target untouched and
// create no version folder. Only a verified download may replace it.
TEST_F(MarketBundleStepsTest, InstallReplacesADifferentFileAtTheTargetOnlyAfterVerifying) {
  kClaude.offer(kClaudeV1);
  write_file(kClaude.target(), "an older build");
  {
    Mirror wrong = mirror_replying(http_reply("200 OK", "tampered build"));
    EXPECT_EQ(install_download("claude_code").error(),
              "Claude Code download sha256 mismatch: expected " + upper(sha256_hex(kClaudeV1)) +
                  ", got " + sha256_hex("tampered build"));
    EXPECT_EQ(read_file(kClaude.target()), "an older build");
    // Only claude.exe is beside the target, so the rejected body left no partial or staging file
    // there.
    EXPECT_EQ(names_in(kClaude.target().parent_path()), std::vector<std::string>{"claude.exe"});
    EXPECT_FALSE(fs::exists(kClaude.version_dir()));
  }
  Mirror good = mirror_replying(http_reply("200 OK", kClaudeV1));
  Result<MarketBundleResult> downloaded = install_download("claude_code");
  ASSERT_TRUE(downloaded.ok()) << downloaded.error();
  EXPECT_FALSE(downloaded->reused_local_bundle);
  EXPECT_EQ(read_file(kClaude.target()), kClaudeV1);
  EXPECT_EQ(read_file(kClaude.prepared()), kClaudeV1);
}

// Update always fetches, even when the same verified file is at the target. When the offered build
// changes, the version folder is replaced as a whole rather than merged.
TEST_F(MarketBundleStepsTest, UpdateDownloadsAgainAndSwapsTheVersionFolderWhole) {
  kClaude.offer(kClaudeV1);
  {
    Mirror first = mirror_replying(http_reply("200 OK", kClaudeV1));
    ASSERT_TRUE(install_download("claude_code").ok());
  }
  // Whatever else the old folder held goes with it, as a removal would take it.
  write_file(kClaude.version_dir() / "left-by-the-old-version", "x");

  // The same verified file at the target and in place: an update fetches all the same.
  Mirror same = mirror_replying(http_reply("200 OK", kClaudeV1));
  // The fresh path ignores the verified copy already in place; the one connection proves it
  // fetched again.
  Result<MarketBundleResult> updated = update_download("claude_code");
  ASSERT_TRUE(updated.ok()) << updated.error();
  EXPECT_FALSE(updated->reused_local_bundle);
  EXPECT_EQ(same.server.connection_count(), 1u);
  EXPECT_FALSE(progress_.calls.empty());

  kClaude.offer(kClaudeV2);
  Mirror next = mirror_replying(http_reply("200 OK", kClaudeV2));
  updated = update_download("claude_code");
  ASSERT_TRUE(updated.ok()) << updated.error();
  EXPECT_EQ(updated->executable_path, kClaude.prepared().string());
  EXPECT_EQ(read_file(kClaude.prepared()), kClaudeV2);
  // The marker file written into the old version folder is gone. Only the executable and its
  // bundle record remain, so the new folder replaced the old one whole.
  EXPECT_EQ(names_in(kClaude.version_dir()),
            (std::vector<std::string>{"claude.exe", "claude_code-bundle.json"}));
  // Only ".downloads" and "1.0.0" sit in the install folder, so no backup or staging folder from
  // the swap is left behind.
  EXPECT_EQ(names_in(kClaude.install_dir()), (std::vector<std::string>{".downloads", "1.0.0"}));
  // The bundle record's JSON must name the prepared executable. The text is matched with a space
  // after the colon.
  EXPECT_NE(read_file(kClaude.version_dir() / "claude_code-bundle.json")
                .find("\"executable_path\": \"" + kClaude.prepared().string() + "\""),
            std::string::npos);
}

// After a good install of V1, each failing update of V2 must leave the V1 prepared file, the
// install folder listing and the target folder exactly as they were.
TEST_F(MarketBundleStepsTest, AFailedUpdateLeavesTheOldBundleInPlaceAndWorking) {
  kClaude.offer(kClaudeV1);
  {
    Mirror first = mirror_replying(http_reply("200 OK", kClaudeV1));
    ASSERT_TRUE(install_download("claude_code").ok());
  }
  kClaude.offer(kClaudeV2);
  // The header announces kClaudeV2's 36 bytes but only "claude" (6 bytes) follows. The expected
  // error therefore reads "downloaded 6 of 36 bytes".
  const std::string cut_short = "HTTP/1.1 200 OK\r\nContent-Length: " +
                                std::to_string(kClaudeV2.size()) + "\r\n\r\nclaude";
  const struct {
    const char* what;
    std::string reply;
    std::string error;
  } cases[] = {
      {"digest mismatch", http_reply("200 OK", "tampered build"),
       "Claude Code download sha256 mismatch: expected " + upper(sha256_hex(kClaudeV2)) +
           ", got " + sha256_hex("tampered build")},
      {"server gone mid-body", cut_short,
       "controlled mirror download failed: public=controlled mirror response truncated: "
       "downloaded 6 of " + std::to_string(kClaudeV2.size()) + " bytes"},
      {"not found", http_reply("404 Not Found", ""),
       "controlled mirror download failed: public=controlled mirror returned 404"},
  };
  // A fresh mirror is started for each case. The same three checks run after every failure, and
  // the case name is attached to each message.
  for (const auto& c : cases) {
    Mirror mirror = mirror_replying(c.reply);
    EXPECT_EQ(update_download("claude_code").error(), c.error) << c.what;
    EXPECT_EQ(read_file(kClaude.prepared()), kClaudeV1) << c.what;
    EXPECT_EQ(names_in(kClaude.install_dir()), (std::vector<std::string>{".downloads", "1.0.0"}))
        << c.what;
    EXPECT_EQ(names_in(kClaude.target().parent_path()), std::vector<std::string>{"claude.exe"})
        << c.what;
  }
  // The old bundle still counts: Claude Code's shim still starts it.
  kClaude.offer(kClaudeV1);
  // offer(kClaudeV1) runs again first, so the check is made against V1's digest rather than the V2
  // digest offered during the failed updates.
  Result<ManagedAppBundleStatus> prepared = require_prepared_bundle(operations_, "claude_code");
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  EXPECT_EQ(flags_of(*prepared), "1 1 1 1 1 0");
}

// A version of ".." or one holding a separator is refused. So are an empty or relative install
// folder, and a version folder that is a link. All are refused before any connection, and the
// user's file in home is kept.
TEST_F(MarketBundleStepsTest, AnUnsoundVersionOrFolderIsRefusedBeforeAnythingIsTouched) {
  Mirror mirror = mirror_replying(http_reply("200 OK", kClaudeV1));
  write_file(sandbox().home() / "keep.txt", "the user's file");
  const fs::path home = sandbox().home();
  const struct {
    const char* what;
    const char* version;
    std::optional<std::string> install_dir;
    std::string error;
  } cases[] = {
      {"version climbs", "..", std::nullopt,
       "Claude Code bundle version must be a single file name; got \"..\""},
      {"version holds a separator", "1/../../..", std::nullopt,
       "Claude Code bundle version must be a single file name; got \"1/../../..\""},
      // The install folder itself is judged first.
      {"empty install folder", "1.0.0", "", "refusing to remove : "},
      {"relative install folder", "1.0.0", "apps", "refusing to remove apps: "},
  };
  // Only a prefix of each error is compared, so the text after "refusing to remove ...: " may
  // vary. The install folder variable is cleared after each case, so the next case and the link
  // check use the default folder.
  for (const auto& c : cases) {
    kClaude.offer(kClaudeV1);
    set_env("TOVIMERA_CLAUDE_CODE_VERSION", c.version);
    if (c.install_dir) set_env("TOVIMERA_CLAUDE_CODE_INSTALL_DIR", *c.install_dir);
    const Result<MarketBundleResult> updated = update_download("claude_code");
    ASSERT_FALSE(updated.ok()) << c.what;
    EXPECT_EQ(updated.error().substr(0, c.error.size()), c.error) << c.what;
    testing::unset_env("TOVIMERA_CLAUDE_CODE_INSTALL_DIR");
  }
  // A versioned folder that is a link to the home folder is never taken.
  kClaude.offer(kClaudeV1);
  fs::create_directories(kClaude.install_dir());
  // The version folder is made a directory link to home. An update must refuse to remove through
  // it rather than clear the home folder.
  fs::create_directory_symlink(home, kClaude.version_dir());
  const Result<MarketBundleResult> updated = update_download("claude_code");
  ASSERT_FALSE(updated.ok());
  // rfind with position 0 matches only at the start, so this is a starts-with test on the error
  // text.
  EXPECT_EQ(updated.error().rfind("failed to remove Claude Code prepared bundle cache " +
                                      kClaude.version_dir().string() + ": ", 0),
            0u)
      << updated.error();
  EXPECT_EQ(mirror.server.connection_count(), 0u);
  EXPECT_EQ(read_file(home / "keep.txt"), "the user's file");
  // The link itself is still there after the refusal, so the step did not unlink or replace it.
  EXPECT_TRUE(fs::is_symlink(kClaude.version_dir()));
}

// A prepared Dravik file whose bytes do not match the pinned digest is neither counted by the plan
// nor accepted as prepared. An install replaces it by fetching again.
TEST_F(MarketBundleStepsTest, AnUnverifiedPreparedBundleIsFetchedAgainNeverReused) {
  kDravik.offer("the dravik setup program");
  write_file(kDravik.prepared(), "a setup program someone changed");

  // The plan does not count it, and the prepared bundle is refused, not installed.
  Result<MarketBundleResult> plan = prepare_market_bundle(operations_, "dravik");
  ASSERT_TRUE(plan.ok()) << plan.error();
  EXPECT_FALSE(plan->reused_local_bundle);
  EXPECT_EQ(plan->message, "ready to download from controlled mirror");
  EXPECT_EQ(require_prepared_bundle(operations_, "dravik").error(),
            "installed Dravik bundle is present but checksum is not verified");

  // Without a URL there is nothing to fetch it from.
  testing::unset_env("TOVIMERA_DRAVIK_BUNDLE_URL");
  // With the URL variable cleared, install fails with Dravik's not-listed text and leaves the
  // changed prepared file as it was.
  EXPECT_EQ(install_download("dravik").error(),
            "Dravik 尚未上架托米拉组件源，请先将安装包及其 sha256 加入镜像清单");
  EXPECT_EQ(read_file(kDravik.prepared()), "a setup program someone changed");

  // offer() is called again after the URL variable was cleared. After that call the download
  // succeeds and overwrites the changed file.
  kDravik.offer("the dravik setup program");
  Mirror mirror = mirror_replying(http_reply("200 OK", "the dravik setup program"));
  Result<MarketBundleResult> downloaded = install_download("dravik");
  ASSERT_TRUE(downloaded.ok()) << downloaded.error();
  EXPECT_FALSE(downloaded->reused_local_bundle);
  EXPECT_EQ(mirror.server.connection_count(), 1u);
  EXPECT_EQ(read_file(kDravik.prepared()), "the dravik setup program");
  // Verified now: the installer is offered.
  ASSERT_TRUE(downloaded->install_command.has_value());
  EXPECT_EQ(downloaded->install_command->command,
            (std::vector<std::string>{"explorer.exe", kDravik.prepared().string()}));
  // std::get throws if the operation holds another alternative, which would fail the test. So this
  // also checks that the operation is a SetupProgram.
  EXPECT_EQ(std::get<SetupProgram>(downloaded->install_command->operation).program,
            kDravik.prepared());
}

// Codex is a required app. A prepared package with wrong bytes is fetched again and replaced, and
// the result offers an appx install command.
TEST_F(MarketBundleStepsTest, ARequiredAppsUnverifiedBundleIsFetchedAgainToo) {
  // Codex's detection refuses such a bundle outright; the install steps
  // fetch it again instead of failing forever.
  kCodex.offer(testing::kOfficialCodexX64PackageContent);
  write_file(kCodex.prepared(), "not the official package");
  Mirror mirror = mirror_replying(http_reply("200 OK", testing::kOfficialCodexX64PackageContent));
  Result<MarketBundleResult> plan = prepare_market_bundle(operations_, "codex");
  ASSERT_TRUE(plan.ok()) << plan.error();
  EXPECT_EQ(plan->message, "ready to download from controlled mirror");
  EXPECT_TRUE(plan->required);
  Result<MarketBundleResult> downloaded = install_download("codex");
  ASSERT_TRUE(downloaded.ok()) << downloaded.error();
  EXPECT_EQ(read_file(kCodex.prepared()), testing::kOfficialCodexX64PackageContent);
  ASSERT_TRUE(downloaded->install_command.has_value());
  EXPECT_TRUE(is_appx_install_command(downloaded->install_command->command));
}

// Codex without a URL gets a plain "no controlled mirror download URL" error from both install and
// update. Hermes gets the not-listed text, like Dravik.
TEST_F(MarketBundleStepsTest, MissingUrlTexts) {
  kCodex.offer(testing::kOfficialCodexX64PackageContent);
  testing::unset_env("TOVIMERA_CODEX_BUNDLE_URL");
  EXPECT_EQ(install_download("codex").error(), "Codex has no controlled mirror download URL");
  EXPECT_EQ(update_download("codex").error(), "Codex has no controlled mirror download URL");
  // "hermes" is accepted as an id here, and the error names Hermes Agent.
  EXPECT_EQ(install_download("hermes").error(),
            "Hermes Agent 尚未上架托米拉组件源，请先将安装包及其 sha256 加入镜像清单");

  // Planning without a URL is no error: no download target, nothing created.
  Result<MarketBundleResult> plan = prepare_market_bundle(operations_, "hermes_agent");
  ASSERT_TRUE(plan.ok()) << plan.error();
  EXPECT_EQ(plan->message, "ready to download from controlled mirror");
  EXPECT_EQ(plan->source_path, std::nullopt);
  EXPECT_FALSE(fs::exists(kHermes.install_dir()));
}

// Covers three spellings of folders that uninstall could never clear. The third reaches home
// through "..", so the refusal cannot rest on comparing the path text alone.
TEST_F(MarketBundleStepsTest, AnInstallFolderUninstallCouldNeverClearIsRefusedFirst) {
  // The home folder or "/" as the install folder: uninstall could never
  // clear it, so no step writes there and none asks the mirror.
  Mirror mirror = mirror_replying(http_reply("200 OK", kClaudeV1));
  const fs::path home = sandbox().home();
  for (const fs::path& folder : {home, fs::path("/"), home / ".." / fs::path(home).filename()}) {
    SCOPED_TRACE(folder.string());
    kClaude.offer(kClaudeV1);
    set_env("TOVIMERA_CLAUDE_CODE_INSTALL_DIR", folder.string());
    const std::string refused = "refusing to remove " + folder.string() + ": ";
    // The braced list runs all three steps, in order, before the loop body; the loop then checks
    // that each one was refused with the folder named.
    for (const Result<MarketBundleResult>& step :
         {prepare_market_bundle(operations_, "claude_code"), install_download("claude_code"),
          update_download("claude_code")}) {
      ASSERT_FALSE(step.ok());
      EXPECT_EQ(step.error().substr(0, refused.size()), refused) << step.error();
    }
  }
  // After all nine refusals, no connection was made, nothing was created in home, and no installer
  // operation was recorded.
  EXPECT_EQ(mirror.server.connection_count(), 0u);
  EXPECT_FALSE(fs::exists(home / ".downloads"));
  EXPECT_FALSE(fs::exists(home / "1.0.0"));
  EXPECT_TRUE(operations_.calls.empty());
}

// Environment refusals that both install and update must give before any request: an off-mirror
// URL, a missing digest and a malformed digest. An unknown app id is also refused.
TEST_F(MarketBundleStepsTest, RefusalsBeforeAnyRequest) {
  Mirror mirror = mirror_replying(http_reply("200 OK", kClaudeV1));
  // This URL begins with the mirror base text itself. A bare prefix match would accept it, so the
  // check must require the base followed by "/", as the error shows.
  const std::string outside = controlled_mirror_base_url() + "-other/claude.exe";
  const struct {
    const char* what;
    const char* variable;
    std::optional<std::string> value;
    std::string error;
  } cases[] = {
      {"URL off the mirror", "TOVIMERA_CLAUDE_CODE_BUNDLE_URL", outside,
       "TOVIMERA only downloads bundles from " + controlled_mirror_base_url() + "/; rejected " +
           outside},
      {"no digest", "TOVIMERA_CLAUDE_CODE_SHA256", std::nullopt,
       "Claude Code sha256 is required when download url is set"},
      {"malformed digest", "TOVIMERA_CLAUDE_CODE_SHA256", "abc",
       "Claude Code bundle sha256 is invalid"},
  };
  for (const auto& c : cases) {
    kClaude.offer(kClaudeV1);
    if (c.value) {
      set_env(c.variable, *c.value);
    } else {
      testing::unset_env(c.variable);
    }
    EXPECT_EQ(install_download("claude_code").error(), c.error) << c.what;
    EXPECT_EQ(update_download("claude_code").error(), c.error) << c.what;
  }
  // The error shows the id after normalizing, " Gemini" becoming "gemini".
  EXPECT_EQ(install_download(" Gemini").error(), "unknown market app: gemini");
  EXPECT_EQ(prepare_market_bundle(operations_, "gemini").error(), "unknown market app: gemini");
  EXPECT_EQ(mirror.server.connection_count(), 0u);
  EXPECT_FALSE(fs::exists(kClaude.version_dir()));
}

// A local package named by TOVIMERA_HERMES_AGENT_BUNDLE_PATH is used by both install and update,
// and reported as reused with the package as source. First, though, an off-mirror URL is still
// refused.
TEST_F(MarketBundleStepsTest, ALocalPackageIsPreparedWithoutLookingAtTheUrl) {
  kHermes.offer("the hermes archive");
  set_env("TOVIMERA_HERMES_AGENT_BUNDLE_URL", "http://elsewhere.example/hermes.zip");
  const fs::path package = sandbox().root() / "packages" / "hermes.zip";
  write_file(package, "the hermes archive");
  set_env("TOVIMERA_HERMES_AGENT_BUNDLE_PATH", package.string());
  Mirror mirror = mirror_replying(http_reply("200 OK", "never fetched"));

  // The URL is refused by the official rule's mirror check first.
  EXPECT_EQ(install_download("hermes_agent").error(),
            "TOVIMERA only downloads bundles from " + controlled_mirror_base_url() +
                "/; rejected http://elsewhere.example/hermes.zip");
  kHermes.offer("the hermes archive");
  // Both branches must reuse the local package and make no request; the bool is streamed into
  // failure messages to tell them apart.
  for (const bool update : {false, true}) {
    Result<MarketBundleResult> result =
        update ? update_download("hermes_agent") : install_download("hermes_agent");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->reused_local_bundle) << update;
    EXPECT_EQ(result->source_path, package.string()) << update;
    EXPECT_EQ(read_file(kHermes.prepared()), "the hermes archive") << update;
    ASSERT_TRUE(result->install_command.has_value()) << update;
  }
  EXPECT_EQ(mirror.server.connection_count(), 0u);
}

// Windows build 18363 sits below the build the refusal names. Every planning, download and install
// step gives the same text; "CODEX" in upper case is accepted as the id.
TEST_F(MarketBundleStepsTest, CodexOnAnOldWindowsBuildIsRefusedBeforeAnything) {
  kCodex.offer(testing::kOfficialCodexX64PackageContent);
  set_env("TOVIMERA_WINDOWS_BUILD_NUMBER", "18363");
  Mirror mirror = mirror_replying(http_reply("200 OK", testing::kOfficialCodexX64PackageContent));
  const std::string refusal =
      "当前 Windows build 18363 不支持 Codex，需升级到 Windows 10 2004 / build 19041 或更高版本后再安装";
  EXPECT_EQ(prepare_market_bundle(operations_, "codex").error(), refusal);
  EXPECT_EQ(install_download("codex").error(), refusal);
  EXPECT_EQ(update_download("codex").error(), refusal);
  EXPECT_EQ(install_market_bundle(operations_, "CODEX").error(), refusal);
  // The prepared-bundle step does not ask.
  EXPECT_EQ(require_prepared_bundle(operations_, "codex").error(), "Codex installer is not prepared");
  EXPECT_EQ(mirror.server.connection_count(), 0u);
  EXPECT_FALSE(fs::exists(kCodex.install_dir()));
}

// With TOVIMERA_INSTALLER_DRY_RUN set, install first refuses when nothing is prepared. After a
// download it reports the command it would run but records no operation.
TEST_F(MarketBundleStepsTest, InstallDeploysThePreparedBundle) {
  set_env("TOVIMERA_INSTALLER_DRY_RUN", "1");
  kDravik.offer("the dravik setup program");
  EXPECT_EQ(install_market_bundle(operations_, "dravik").error(), "Dravik installer is not prepared");

  Mirror mirror = mirror_replying(http_reply("200 OK", "the dravik setup program"));
  ASSERT_TRUE(install_download("dravik").ok());
  Result<ManagedAppBundleStatus> installed = install_market_bundle(operations_, "dravik");
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_TRUE(installed->verified);
  EXPECT_NE(installed->message.find("installer dry run: explorer.exe " + kDravik.prepared().string()),
            std::string::npos)
      << installed->message;
  EXPECT_TRUE(operations_.calls.empty()) << "a dry run starts nothing";
}

// Once TOVIMERA_HERMES_AGENT_APP_PATH points at an installed program, the plan is ready and
// reports that program as its executable. The install command still runs the archive script on the
// prepared archive.
TEST_F(MarketBundleStepsTest, AnInstalledAppIsInstalledAgainFromItsPreparedBundle) {
  // Once installed, detection puts the app's own program (here the Hermes
  // Agent shim) in the status; the installer is still the prepared archive.
  set_env("TOVIMERA_INSTALLER_DRY_RUN", "1");
  const fs::path shim = sandbox().root() / "installed" / "bin" / "hermes.cmd";
  write_file(shim, "#!/bin/sh\n");
  set_env("TOVIMERA_HERMES_AGENT_APP_PATH", shim.string());
  kHermes.offer("the hermes archive");
  Mirror mirror = mirror_replying(http_reply("200 OK", "the hermes archive"));
  ASSERT_TRUE(install_download("hermes_agent").ok());
  const WindowsCommand installer =
      hermes_archive_install_script(kHermes.prepared().string()).command;

  Result<MarketBundleResult> planned = prepare_market_bundle(operations_, "hermes_agent");
  ASSERT_TRUE(planned.ok()) << planned.error();
  EXPECT_TRUE(planned->ready);
  EXPECT_EQ(planned->executable_path, shim.string());
  ASSERT_TRUE(planned->install_command.has_value());
  EXPECT_EQ(planned->install_command->command, installer);

  Result<ManagedAppBundleStatus> installed = install_market_bundle(operations_, "hermes_agent");
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_NE(installed->message.find("installer dry run: " + command_display_text(installer)),
            std::string::npos)
      << installed->message;
  EXPECT_TRUE(installed->launch_ready) << installed->message;
  // The launch command is built from the shim, not from the prepared archive.
  EXPECT_EQ(installed->command, command_for_executable(shim));
}

// While the test holds the app's file lock, a download on another thread fetches its body but
// waits before putting either file in place. Once the lock is released it finishes.
TEST_F(MarketBundleStepsTest, TheAppsFileLockHoldsTheDownloadBackFromReplacingFiles) {
  kClaude.offer(kClaudeV1);
  Mirror mirror = mirror_replying(http_reply("200 OK", kClaudeV1));
  std::unique_lock<std::mutex> held = lock_app_files("claude_code");
  // This starts as an error, so a worker that never assigned it would fail the test. It is read
  // only after join.
  Result<MarketBundleResult> downloaded = Error{"not run"};
  std::thread worker([&] {
    RecordingInstallerOperations operations;
    // The worker uses its own operations and an empty progress callback, with which the download
    // still succeeds.
    downloaded = download_market_bundle(operations, "claude_code", {});
  });
  // The download itself is not held back, only its rename into place.
  EXPECT_TRUE(testing::eventually([&] { return testing::some_thread_waits_for(*held.mutex()); }))
      << "the download never waited for the lock";
  EXPECT_EQ(mirror.server.connection_count(), 1u);
  EXPECT_FALSE(fs::exists(kClaude.target()));
  EXPECT_FALSE(fs::exists(kClaude.prepared()));
  held.unlock();
  worker.join();
  ASSERT_TRUE(downloaded.ok()) << downloaded.error();
  EXPECT_EQ(read_file(kClaude.prepared()), kClaudeV1);
}

}  // namespace
}  // namespace tovimera
