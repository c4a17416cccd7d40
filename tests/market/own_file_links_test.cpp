// The system's own files (logs, records, markers, the user PATH file, the
// client id) are never written through a symbolic link at their place: the
// link gives way to the system's file and the file it names, a user's
// private one here, keeps its bytes and mode. A user's configuration file
// that is a link (dotfiles) is still written through.
#include <gtest/gtest.h>

#include <functional>

#include "account/client_identity.h"
#include "app_fixtures.h"
#include "common/paths.h"
#include "market/bundle_deployment.h"
#include "market/bundle_inspection.h"
#include "market/claude_code_shim.h"
#include "market/codex_store_app.h"
#include "market/controlled_mirror.h"
#include "market/installer_commands.h"
#include "orchestrator/orchestrator_log.h"
#include "orchestrator/proxy_core.h"
#include "platform/appx_fixture.h"
#include "platform/linux_installer_operations.h"
#include "platform/user_path.h"
#include "platform/zip_fixture.h"
#include "profiles/dravik_profile.h"
#include "profiles/hermes_agent_profile.h"
#include "profiles/profile_rules.h"
#include "startup/crash_log.h"
#include "support/file_state.h"
#include "updates/module_install.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sandbox;

// One of the system's own files and what it holds once written.
struct OwnFile {
  fs::path place;
  std::function<bool(const std::string&)> holds_new_text;
};

std::function<bool(const std::string&)> starting_with(std::string prefix) {
  return [prefix](const std::string& text) { return text.starts_with(prefix); };
}

std::function<bool(const std::string&)> equal_to(std::string expected) {
  return [expected](const std::string& text) { return text == expected; };
}

std::function<bool(const std::string&)> containing(std::string piece) {
  return [piece](const std::string& text) { return text.find(piece) != std::string::npos; };
}

// Puts a link to a private file of the user's at every place, runs the
// writes, then finds at each place the system's own file with its new text
// and each user's file as it was.
void expect_links_give_way(const std::vector<OwnFile>& files, const std::function<void()>& write) {
  const fs::path users = sandbox().root() / "users";
  std::vector<std::string> before;
  for (size_t i = 0; i < files.size(); ++i) {
    before.push_back(testing::link_to_users_file(files[i].place, users / std::to_string(i)));
  }
  write();
  for (size_t i = 0; i < files.size(); ++i) {
    const fs::path& place = files[i].place;
    SCOPED_TRACE(place.string());
    EXPECT_EQ(testing::file_state(users / std::to_string(i)), before[i]);
    EXPECT_TRUE(testing::is_plain_file(place));
    const std::string text = read_file(place);
    EXPECT_TRUE(files[i].holds_new_text(text)) << text;
  }
}

ManagedAppBundleStatus ensured(const ManagedBundleSpec& spec) {
  LinuxInstallerOperations operations;
  Result<ManagedAppBundleStatus> status = ensure_required_bundle(operations, spec);
  EXPECT_TRUE(status.ok()) << status.error();
  return status.ok() ? *status : ManagedAppBundleStatus{};
}

void deploy(const ManagedBundleSpec& spec) {
  LinuxInstallerOperations operations;
  const Result<ManagedAppBundleStatus> deployed = deploy_bundle(operations, ensured(spec));
  EXPECT_TRUE(deployed.ok()) << deployed.error();
}

// The Codex Store package install: its summary and its output logs.
void install_codex() {
  const fs::path package = sandbox().root() / "packages" / "codex-official-store.msix";
  testing::write_appx(package, {.marker = sandbox().root() / "launched"});
  ManagedBundleSpec spec = testing::app_spec(testing::kCodex);
  spec.required = true;
  spec.version = std::string(kCodexOfficialChannel);
  spec.bundle_path = package;
  spec.expected_sha256 = sha256_hex(read_file(package));
  deploy(spec);
}

// The Hermes Agent archive install, whose script writes on both streams.
void install_hermes_agent() {
  testing::expect_program_at_test_path(testing::kHermesAgent);
  ManagedBundleSpec spec = testing::app_spec(testing::kHermesAgent);
  const fs::path archive = sandbox().root() / "packages" / "hermes-agent-offline.zip";
  testing::write_zip(archive, {{"install-hermes-agent.ps1",
                                "echo \"hermes for $2\"\n"
                                "echo 'hermes warns' >&2\n"
                                "mkdir -p \"$(dirname \"$TOVIMERA_HERMES_AGENT_APP_PATH\")\"\n"
                                "touch \"$TOVIMERA_HERMES_AGENT_APP_PATH\"\n"}});
  spec.bundle_path = archive;
  spec.expected_sha256 = sha256_hex(read_file(archive));
  deploy(spec);
}

// The Claude Code package, whose shim folder is appended to the user PATH.
void install_claude_code() {
  ManagedBundleSpec spec = testing::app_spec(testing::kClaudeCode);
  const fs::path package = sandbox().root() / "packages" / "claude.exe";
  testing::write_file(package, "#!/bin/sh\necho claude \"$@\"\n");
  spec.bundle_path = package;
  spec.expected_sha256 = sha256_hex(read_file(package));
  deploy(spec);
}

TEST(OwnFileLinks, InstallsReplaceALinkAtTheirLogsAndThePathFile) {
  const std::string codex_summary = "Codex Store package installed: OpenAI.Codex_";
  expect_links_give_way(
      {
          {market_log_path("codex") / "install-summary.log", starting_with(codex_summary)},
          {market_log_path("codex") / "install-stdout.log", starting_with(codex_summary)},
          {market_log_path("hermes_agent") / "install-stdout.log",
           equal_to("hermes for " + controlled_mirror_base_url())},
          {market_log_path("hermes_agent") / "install-stderr.log", equal_to("hermes warns")},
          {user_path_file(), equal_to("PATH=${PATH}:" + appdata_bin_dir().string() + "\n")},
      },
      [] {
        install_codex();
        install_hermes_agent();
        install_claude_code();
      });
}

TEST(OwnFileLinks, LogsRecordsAndMarkersReplaceALinkAtTheirPlace) {
  testing::set_env("TOVIMERA_PROXY_HOME", (sandbox().root() / "proxy").string());
  UpdateManifest manifest;
  manifest.version = "9.8.7";
  manifest.released_at = "2026-01-02T03:04:05Z";
  expect_links_give_way(
      {
          {orchestrator_log_path(), containing("] own line\n")},
          {startup_crash_log_path(), containing("] own start\n")},
          {client_id_path(), starting_with("desktop_")},
          {modules_dir() / "current-version.json", containing("\"version\":\"9.8.7\"")},
          {sandbox().root() / "proxy" / "proxy-core-policy.json",
           containing("\"deny_system_wide_proxy\": true")},
          {hermes_agent_marker_dir() / "tovimera.json", containing("\"managedBy\": \"tovimera\"")},
          {dravik_home() / "tovimera-profile.json", containing("\"managedBy\": \"tovimera\"")},
      },
      [&] {
        EXPECT_TRUE(append_orchestrator_log(orchestrator_log_path(), "own line").ok());
        write_startup_log("own start");
        load_client_identity();
        EXPECT_TRUE(write_current_version(modules_dir(), manifest).ok());
        EXPECT_TRUE(load_proxy_core_plan().ok());
        EXPECT_TRUE(write_managed_hermes_profile("pro", "tok").ok());
        EXPECT_TRUE(write_managed_dravik_profile("pro", "tok").ok());
      });
}

// Beside a marker that replaces the link at its place, the tool's own
// configuration kept as a link to the user's dotfile is written through.
TEST(OwnFileLinks, AUsersLinkedConfigIsStillWrittenThrough) {
  const fs::path dotfile = sandbox().root() / "dotfiles" / "hermes.env";
  testing::write_file(dotfile, "HERMES_MODEL=mine\n");
  const fs::path env_file = hermes_agent_home() / ".env";
  fs::create_directories(env_file.parent_path());
  fs::create_symlink(dotfile, env_file);
  const fs::path marker = hermes_agent_marker_dir() / "tovimera.json";
  const std::string users_marker =
      testing::link_to_users_file(marker, sandbox().root() / "users" / "marker");

  ASSERT_TRUE(write_managed_hermes_profile("pro", "tok").ok());
  EXPECT_TRUE(fs::is_symlink(env_file));
  EXPECT_TRUE(read_file(dotfile).starts_with("OPENAI_API_KEY=")) << read_file(dotfile);
  EXPECT_TRUE(testing::is_plain_file(marker));
  EXPECT_EQ(testing::file_state(sandbox().root() / "users" / "marker"), users_marker);
}

}  // namespace
}  // namespace tovimera
