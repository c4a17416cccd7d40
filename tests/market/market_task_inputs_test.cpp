// Market tasks fed with outside input that must stop them with a clear text:
// a bundle URL that would add lines to the mirror request, from the
// environment or the offline manifest, and an offline manifest too large to
// read. Each task runs to its final record on the test's own thread.
#include <gtest/gtest.h>

#include <functional>

#include "common/regular_file.h"
#include "common/sha256.h"
#include "manifest_fixtures.h"
#include "market/app_catalogue.h"
#include "market/bundle_inspection.h"
#include "market/market_manager.h"
#include "market_task_fixtures.h"
#include "mirror_fixture.h"
#include "platform/linux_installer_operations.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::bundle_url;
using testing::http_reply;
using testing::Mirror;
using testing::mirror_replying;
using testing::phases_of;
using testing::RecordingSink;
using testing::sandbox;
using testing::set_env;

constexpr std::string_view kClaudeBytes = "claude code executable";

class MarketTaskInputsTest : public ::testing::Test {
 protected:
  // Every record of one task, "queued" to final.
  std::vector<Json> run(MarketAction action, std::string_view app_id) {
    const Result<MarketInstallStartResult> started =
        manager_.start_task(events_.sink, nullptr, app_id, action);
    EXPECT_TRUE(started.ok()) << started.error();
    if (!started.ok()) return {};
    return events_.until_final(started->task.app_id);
  }

  std::shared_ptr<InstallerOperations> operations_ =
      std::make_shared<LinuxInstallerOperations>("x64");
  // The worker body runs inside the start request, so the task has ended
  // when it answers.
  MarketManager manager_{MarketTaskSettings{operations_, {}, [](std::function<void()> body) {
                                              body();
                                              return ok_status();
                                            }}};
  RecordingSink events_;
};

// The URL a mirror would read as a second header line.
std::string injecting_url() { return bundle_url("claude_code/claude.exe\r\nX-Injected: yes"); }

std::string refusal_of(std::string_view escaped_rest) {
  return "controlled mirror URL must not contain blanks or control characters; rejected " +
         bundle_url(escaped_rest);
}

// The offline manifest offering `url` for Claude Code on x64.
void offer_in_manifest(std::string_view url, std::string_view digest) {
  const Json manifest = {
      {"claude_code",
       {{"version", "1.0.0"}, {"x64", {{"sha256", std::string(digest)}, {"url", std::string(url)}}}}}};
  testing::write_file(sandbox().offline_bundles() / "bundle-manifest.json", manifest.dump());
}

TEST_F(MarketTaskInputsTest, ABundleUrlWithBlanksOrControlCharactersIsNeverRequested) {
  const std::string digest = sha256_hex(kClaudeBytes);
  struct Case {
    std::string what;
    std::function<void()> configure;
    MarketAction action;
    std::string error;
    std::vector<std::string> phases;
  };
  const std::vector<std::string> install = {"queued", "checking_local", "failed"};
  const std::vector<std::string> update = {"queued", "downloading", "failed"};
  const auto from_environment = [&] {
    set_env("TOVIMERA_CLAUDE_CODE_BUNDLE_URL", injecting_url());
    set_env("TOVIMERA_CLAUDE_CODE_SHA256", digest);
    set_env("TOVIMERA_CLAUDE_CODE_VERSION", "1.0.0");
  };
  const std::string injected = refusal_of("claude_code/claude.exe%0D%0AX-Injected:%20yes");
  const Case cases[] = {
      {"line break from the environment", from_environment, MarketAction::kInstall, injected,
       install},
      {"line break from the environment, update", from_environment, MarketAction::kUpdate,
       injected, update},
      {"line break from the offline manifest",
       [&] { offer_in_manifest(injecting_url(), digest); }, MarketAction::kInstall, injected,
       install},
      {"blank, tab, NUL and DEL from the offline manifest",
       [&] { offer_in_manifest(bundle_url(std::string("a b\tc\0d\x7f", 8)), digest); },
       MarketAction::kInstall, refusal_of("a%20b%09c%00d%7F"), install},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case alone: nothing from the one before.
    testing::unset_env("TOVIMERA_CLAUDE_CODE_BUNDLE_URL");
    testing::unset_env("TOVIMERA_CLAUDE_CODE_SHA256");
    testing::unset_env("TOVIMERA_CLAUDE_CODE_VERSION");
    fs::remove(sandbox().offline_bundles() / "bundle-manifest.json");
    c.configure();
    Mirror mirror = mirror_replying(http_reply("200 OK", kClaudeBytes));

    const std::vector<Json> records = run(c.action, "claude_code");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(phases_of(records), c.phases);
    EXPECT_EQ(records.back()["error"], c.error);
    EXPECT_EQ(mirror.server.connection_count(), 0u);
    EXPECT_TRUE(mirror.server.requests().empty());
    EXPECT_FALSE(fs::exists(sandbox().home() / ".tovimera" / "claude-code-bundle" / "1.0.0"));
  }
}

TEST_F(MarketTaskInputsTest, AnOfflineManifestOverTheCapIsReportedNotTakenForNone) {
  // A manifest that would enable Claude Code with the file beside it, were
  // it not padded past the cap.
  const fs::path folder = sandbox().offline_bundles();
  const fs::path manifest = folder / "bundle-manifest.json";
  testing::install_manifest("full.json", folder);
  testing::write_file(folder / "claude.exe", "bundle");
  fs::resize_file(manifest, kDocumentSizeCap + 1);
  const std::string error = "offline bundle manifest " + manifest.string() +
                            " is larger than 16777216 bytes";

  // What the status shows for the app, and what an install ends with.
  Result<ManagedBundleSpec> spec = market_bundle_spec("claude_code", false);
  ASSERT_TRUE(spec.ok()) << spec.error();
  Result<ManagedAppBundleStatus> status = inspect_bundle(*operations_, std::move(*spec));
  ASSERT_FALSE(status.ok()) << status->message;
  EXPECT_EQ(status.error(), error);

  const std::vector<Json> records = run(MarketAction::kInstall, "claude_code");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back()["phase"], "failed");
  EXPECT_EQ(records.back()["error"], error);
}

}  // namespace
}  // namespace tovimera
