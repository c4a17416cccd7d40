/*
 * Checks two lookups for the Dravik, OpenClaw and Hermes Agent entries listed in apps(), once each
 * app's program file exists in the sandbox: a status built from a bundle spec, and deployment
 * detection from a status. Each entry pairs its two lookup functions with the path where its
 * program is written and the exact texts it must produce, so both loop tests share one table.
 * Further tests pin the candidate paths quoted in the not-found error. They also pin how a path
 * whose bytes are not valid UTF-8 is turned into text.
 */
#include "market/installed_app.h"

#include <gtest/gtest.h>

#include <functional>

#include "bundle_fixtures.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::flags_of;
using testing::sample_spec;
using testing::sandbox;
using testing::set_env;
using testing::write_file;

// The sandbox profile's AppData/Local. The miss-text test treats it as the LOCALAPPDATA folder
// that detection searches, so programs written here are found.
fs::path local_app_data() { return sandbox().home() / "AppData" / "Local"; }

// One app's detection operations and where its program is put for a test.
struct App {
  std::string app_id;
  std::string display_name;
  // Returns no status while the program file is absent, and a filled status once it exists,
  // whatever the spec's enabled flag says.
  std::function<std::optional<ManagedAppBundleStatus>(const ManagedBundleSpec&)> installed;
  // When the bool is true, a missing program is an error. When it is false, a miss is ok with no
  // value.
  std::function<Result<std::optional<DeployedApp>>(const ManagedAppBundleStatus&, bool)> detect;
  fs::path program;
  // Expected status message; each one says the checksum is not required for launch.
  std::string message;
  // The error returned when the app's own status is not both installed and verified.
  std::string precondition;
  // Only the start of the not-found error; the list of checked paths follows it.
  std::string miss;
};

std::vector<App> apps() {
  return {
      {"dravik", "Dravik", installed_dravik_app_status, detect_deployed_dravik_app,
       local_app_data() / "Programs" / "Dravik" / "Dravik.exe",
       "detected already installed Dravik app; installer checksum is not required for launch",
       "Dravik package must be verified before deployment detection",
       "Dravik installer executed but no deployed app was detected. Checked: "},
      {"openclaw", "OpenClaw", installed_openclaw_app_status, detect_deployed_openclaw_app,
       local_app_data() / "OpenClaw" / "OpenClaw.exe",
       "detected already installed OpenClaw Desktop app; installer checksum is not required for "
       "launch",
       "OpenClaw installer must be verified before deployment detection",
       "OpenClaw installer executed but no OpenClaw Desktop executable was detected. Checked: "},
      {"hermes_agent", "Hermes Agent", installed_hermes_shim_status, detect_deployed_hermes_shim,
       local_app_data() / "TOVIMERA" / "bin" / "hermes.cmd",
       "detected already installed Hermes Agent managed shim; package checksum is not required "
       "for launch",
       "Hermes Agent package must be verified before deployment detection",
       "Hermes Agent installer executed but no managed shim was detected. Checked: "},
  };
}

ManagedBundleSpec spec_for(const App& app) {
  // Fields not set below, such as install_dir, pass through into the status unchanged.
  ManagedBundleSpec spec = sample_spec(BundleKind::kInstaller, "setup.exe");
  spec.app_id = app.app_id;
  spec.display_name = app.display_name;
  spec.enabled = false;  // an installed app counts whatever the spec says
  spec.required = true;
  // Expected back as the status's source_path.
  spec.download_url = "http://mirror/downloads/tovimera-bundles/" + app.app_id + "/setup.exe";
  // Carried into expected_sha256, while actual_sha256 stays empty.
  spec.expected_sha256 = std::string(64, 'C');
  return spec;
}

// Sets only the id and the two flags; every other field keeps its default.
ManagedAppBundleStatus status_of(std::string app_id, bool installed, bool verified) {
  ManagedAppBundleStatus status;
  status.app_id = std::move(app_id);
  status.installed = installed;
  status.verified = verified;
  return status;
}

// Separates paths with "; " and puts nothing before the first, so an empty list gives "" and the
// error ends right after "Checked: ".
std::string joined(const std::vector<fs::path>& paths) {
  std::string text;
  for (const fs::path& path : paths) text += (text.empty() ? "" : "; ") + path.string();
  return text;
}

TEST(InstalledAppTest, InstalledStatusOnceTheProgramExists) {
  for (const App& app : apps()) {
    SCOPED_TRACE(app.app_id);
    const ManagedBundleSpec spec = spec_for(app);
    // Before the program is written, the lookup answers nullopt, not an error.
    EXPECT_EQ(app.installed(spec), std::nullopt);

    write_file(app.program, "program");
    const std::optional<ManagedAppBundleStatus> s = app.installed(spec);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(flags_of(*s), "0 1 1 1 0 0");
    // Reported enabled although spec_for disabled the spec; required is copied through.
    EXPECT_TRUE(s->enabled);
    EXPECT_TRUE(s->required);
    EXPECT_EQ(s->app_id, app.app_id);
    EXPECT_EQ(s->display_name, app.display_name);
    EXPECT_EQ(s->bundle_kind, "installer");
    EXPECT_EQ(s->version, "1.2.3");
    EXPECT_EQ(s->install_dir, spec.install_dir.string());
    // The path and the one-element command are both the program path as text.
    EXPECT_EQ(s->executable_path, app.program.string());
    EXPECT_EQ(s->command, std::vector<std::string>{app.program.string()});
    EXPECT_EQ(s->source_path, spec.download_url);
    EXPECT_EQ(s->expected_sha256, std::string(64, 'C'));
    EXPECT_EQ(s->actual_sha256, std::nullopt);
    EXPECT_EQ(s->message, app.message);
  }
}

TEST(InstalledAppTest, DeploymentDetectionPerApp) {
  for (const App& app : apps()) {
    SCOPED_TRACE(app.app_id);
    // Another app's status is answered before the precondition.
    for (const std::string other : {"codex", "claude_code", "Dravik", "openclaw ", "hermes"}) {
      // The near-miss ids differ by letter case, a trailing space or a missing suffix, so the id
      // must match exactly. Even with both flags false, another app's status yields ok with no
      // value rather than the precondition error.
      Result<std::optional<DeployedApp>> answer = app.detect(status_of(other, false, false), true);
      ASSERT_TRUE(answer.ok()) << other << ": " << answer.error();
      EXPECT_FALSE(answer->has_value()) << other;
    }
    // Its own status must be installed and verified.
    for (const auto& [installed, verified] : {std::pair{true, false}, std::pair{false, true}}) {
      // Either flag being false fails the same way, and this happens before any file is looked
      // for.
      Result<std::optional<DeployedApp>> answer =
          app.detect(status_of(app.app_id, installed, verified), true);
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error(), app.precondition);
    }
    const ManagedAppBundleStatus ready = status_of(app.app_id, true, true);
    // The program is not written yet, so with the bool false the miss stays quiet.
    Result<std::optional<DeployedApp>> quiet = app.detect(ready, false);
    ASSERT_TRUE(quiet.ok()) << quiet.error();
    EXPECT_FALSE(quiet->has_value());
    // With the bool true, the same miss becomes an error naming the checked paths.
    Result<std::optional<DeployedApp>> missing = app.detect(ready, true);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().starts_with(app.miss)) << missing.error();

    write_file(app.program, "program");
    Result<std::optional<DeployedApp>> found = app.detect(ready, true);
    ASSERT_TRUE(found.ok()) << found.error();
    ASSERT_TRUE(found->has_value());
    // The found path, and a command that runs it directly with no extra arguments.
    EXPECT_EQ((*found)->path, app.program);
    EXPECT_EQ((*found)->command, std::vector<std::string>{app.program.string()});
    // The precondition holds even when the program is there.
    Result<std::optional<DeployedApp>> unverified =
        app.detect(status_of(app.app_id, true, false), false);
    // Quiet mode does not soften the precondition error.
    ASSERT_FALSE(unverified.ok());
    EXPECT_EQ(unverified.error(), app.precondition);
  }
}

// Appends each file name to one folder, keeping the order of the names.
std::vector<fs::path> names_in(const fs::path& folder, const std::vector<std::string>& names) {
  std::vector<fs::path> paths;
  for (const std::string& name : names) paths.push_back(folder / name);
  return paths;
}

// Joins the lists in order without removing repeats.
std::vector<fs::path> concat(std::initializer_list<std::vector<fs::path>> parts) {
  std::vector<fs::path> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(InstalledAppTest, MissTextsListTheFirstCandidates) {
  const ManagedAppBundleStatus dravik = status_of("dravik", true, true);
  const ManagedAppBundleStatus openclaw = status_of("openclaw", true, true);
  const ManagedAppBundleStatus hermes = status_of("hermes_agent", true, true);
  const fs::path local = local_app_data();
  const std::vector<std::string> dravik_names = {"Dravik.exe", "Dravik Dev.exe", "Dravik Beta.exe"};

  // Nothing installed, default roots: the 21 under LOCALAPPDATA (the
  // profile's AppData/Local is the same folder), then three of the next root.
  set_env("PROGRAMFILES", "/pf");
  // Dravik's order starts with its three names directly in the local folder. Then, for each of the
  // three folders, come the folder itself and Programs/folder, giving 3 + 3 × (3 + 3) = 21.
  std::vector<fs::path> dravik_list = names_in(local, dravik_names);
  for (const std::string folder : {"Dravik", "Dravik Dev", "Dravik Beta"}) {
    dravik_list = concat({dravik_list, names_in(local / folder, dravik_names),
                          names_in(local / "Programs" / folder, dravik_names)});
  }
  // The expected text ends after three /pf entries, making 24, so later candidates are left out of
  // the message.
  dravik_list = concat({dravik_list, names_in("/pf", dravik_names)});
  ASSERT_EQ(dravik_list.size(), 24u);
  EXPECT_EQ(detect_deployed_dravik_app(dravik, true).error(),
            "Dravik installer executed but no deployed app was detected. Checked: " +
                joined(dravik_list));

  const std::vector<std::string> openclaw_names = {"OpenClaw Desktop.exe", "OpenClaw.exe",
                                                   "openclaw.exe"};
  // OpenClaw: four folders, each with its three names, 12 paths in all.
  EXPECT_EQ(detect_deployed_openclaw_app(openclaw, true).error(),
            "OpenClaw installer executed but no OpenClaw Desktop executable was detected. "
            "Checked: " +
                joined(concat({names_in(local, openclaw_names),
                               names_in(local / "OpenClaw Desktop", openclaw_names),
                               names_in(local / "Programs" / "OpenClaw Desktop", openclaw_names),
                               names_in(local / "openclaw-desktop", openclaw_names)})));

  // Only empty roots: nothing to list.
  set_env("TOVIMERA_DRAVIK_DETECTION_ROOTS", ";");
  // With only these roots allowed and both of them empty, no path is checked, so the text ends at
  // "Checked: ".
  set_env("TOVIMERA_DRAVIK_DETECTION_ROOTS_ONLY", "1");
  EXPECT_EQ(detect_deployed_dravik_app(dravik, true).error(),
            "Dravik installer executed but no deployed app was detected. Checked: ");

  // Hermes Agent with every folder distinct: 12 of its 13 candidates.
  const fs::path root = sandbox().root();
  set_env("TOVIMERA_HERMES_AGENT_APP_PATH", (root / "my" / "hermes").string());
  set_env("TOVIMERA_HERMES_AGENT_APP_DIR", (root / "dir").string());
  set_env("LOCALAPPDATA", (root / "local").string());
  set_env("USERPROFILE", (root / "profile").string());
  const std::vector<std::string> shims = {"hermes.cmd", "hermes-agent.cmd", "hermes-acp.cmd"};
  // 1 explicit path + 3 + 3 + 3 + the first 2 under the profile = 12. The third profile shim does
  // not appear in the message.
  const std::vector<fs::path> hermes_list =
      concat({{root / "my" / "hermes"}, names_in(root / "dir", shims),
              names_in(root / "local" / "TOVIMERA" / "bin", shims),
              names_in(root / "local" / "TOVIMERA" / "hermes-agent" / "bin", shims),
              names_in(root / "profile" / "AppData" / "Local" / "TOVIMERA" / "bin",
                       {"hermes.cmd", "hermes-agent.cmd"})});
  EXPECT_EQ(detect_deployed_hermes_shim(hermes, true).error(),
            "Hermes Agent installer executed but no managed shim was detected. Checked: " +
                joined(hermes_list));
}

TEST(InstalledAppTest, ProgramPathsBecomeTextLossily) {
  // Byte 0xff is not valid UTF-8, so this path cannot be shown as text as it stands.
  const fs::path program = sandbox().root() / "Dr\xffvik.exe";
  write_file(program, "program");
  // The explicit path variable is what lets detection find a file outside the default folders.
  set_env("TOVIMERA_DRAVIK_APP_PATH", program.string());
  // Expected text: the bad byte becomes the three bytes of the Unicode replacement character.
  const std::string shown = (sandbox().root() / "Dr\xef\xbf\xbdvik.exe").string();

  const std::optional<ManagedAppBundleStatus> s =
      installed_dravik_app_status(sample_spec(BundleKind::kInstaller, "setup.exe"));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->executable_path, shown);
  EXPECT_EQ(s->command, std::vector<std::string>{shown});

  Result<std::optional<DeployedApp>> found =
      detect_deployed_dravik_app(status_of("dravik", true, true), true);
  ASSERT_TRUE(found.ok() && found->has_value());
  // The detected path keeps the raw bytes; only the command holds the lossy text.
  EXPECT_EQ((*found)->path, program);
  EXPECT_EQ((*found)->command, std::vector<std::string>{shown});
}

}  // namespace
}  // namespace tovimera
