/*
 * These tests exercise switch_core_apply, which checks a plan and a session token and then writes
 * the managed config.toml and auth.json pair. It writes that pair into the Codex home it is given
 * and into the desktop app home (.codex under the user home), and writes the CC Switch bridge
 * data. The tests cover several rules: input checks run before any read, personal files in the
 * Codex home are refused unless the overwrite switch is set, and the desktop app pair is moved
 * into a tovimera-backup folder. Each later failure moves everything back. The sandbox helper
 * gives every test its own root and home, and the expected bytes come from the same builders the
 * code uses. move_into_backup is also tested on its own.
 */
#include "codex/switch_core.h"

#include <gtest/gtest.h>

#include "build_settings.h"
#include "codex/codex_documents.h"
#include "codex/codex_homes.h"
#include "codex/switch_core_internal.h"
#include "support/child_run.h"
#include "support/file_mode.h"
#include "support/file_state.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::file_mode;
using testing::read_file;
using testing::sandbox;
using testing::set_env;
using testing::unset_env;
using testing::write_file;

// The base URL expected when TOVIMERA_GATEWAY_BASE_URL is unset or blank: the build-time account
// host with port 9999 and the /v1 path.
const std::string kBuiltInBase =
    std::string("http://") + build_settings::kAccountHost + ":9999/v1";
// A config with no TOVIMERA marker, which the code must treat as the user's own.
const std::string kUserConfig = "model = \"o3\"\n";
// Likewise an auth.json with no TOVIMERA_PROVIDER member, so it counts as personal.
const std::string kUserAuth = R"({"OPENAI_API_KEY": "sk-user"})";

// The Codex home lies under the sandbox root, apart from the desktop app home under the sandbox
// home, so the two homes never share files.
fs::path codex_home() { return sandbox().root() / "codex"; }
fs::path app_home() { return sandbox().home() / ".codex"; }

// The expected config bytes are the builder's text plus one trailing newline.
std::string managed_config(const std::string& base_url = kBuiltInBase) {
  return build_codex_config_toml("tovimera", base_url) + "\n";
}
// The builder's Result is dereferenced unchecked, so the token and plan passed here must be ones
// it accepts.
std::string managed_auth(const std::string& token, const std::string& plan) {
  return *build_codex_auth_json(token, plan) + "\n";
}

// Sorted so that comparisons against a vector are stable. A missing backup folder makes the
// error_code overload yield an end iterator, so the result is empty rather than an exception.
std::vector<fs::path> backups() {
  std::vector<fs::path> found;
  std::error_code ignored;
  // Each entry is one backup folder, named backup- and then the second in which it was made, with
  // a suffix on a clash.
  for (const auto& entry : fs::directory_iterator(app_home() / "tovimera-backup", ignored)) {
    found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(SwitchCoreApply, FreshHomesGetTheManagedPair) {
  // The token is padded with a space, a tab and a newline. The auth file is expected to hold
  // "sk-token", so the code trims it.
  Result<SwitchCoreResult> result = switch_core_apply("pro", " \tsk-token \n", codex_home());
  ASSERT_TRUE(result.ok()) << result.error();
  for (const fs::path& home : {codex_home(), app_home()}) {
    EXPECT_EQ(read_file(home / "config.toml"), managed_config()) << home;
    EXPECT_EQ(read_file(home / "auth.json"), managed_auth("sk-token", "pro")) << home;
    // auth.json is owner-only in both homes.
    EXPECT_EQ(file_mode(home / "auth.json"), 0600u) << home;
  }
  EXPECT_EQ(result->provider_id, "tovimera");
  EXPECT_EQ(result->plan, "pro");
  EXPECT_EQ(result->model, "tovimera");
  EXPECT_EQ(result->base_url, kBuiltInBase);
  EXPECT_EQ(result->codex_home, codex_home().string());
  EXPECT_EQ(result->config_path, (codex_home() / "config.toml").string());
  EXPECT_EQ(result->auth_path, (codex_home() / "auth.json").string());
  EXPECT_EQ(result->codex_app_home, app_home().string());
  EXPECT_EQ(result->codex_app_config_path, (app_home() / "config.toml").string());
  EXPECT_EQ(result->codex_app_auth_path, (app_home() / "auth.json").string());
  // Neither home held user files, so nothing was backed up.
  EXPECT_EQ(result->codex_app_backup_path, std::nullopt);
  EXPECT_TRUE(result->codex_app_bridge_written);
  EXPECT_EQ(result->codex_app_bridge_skipped, std::nullopt);
  EXPECT_TRUE(result->cc_switch_database_written);
  // The default CC Switch home sits directly under the user home.
  EXPECT_EQ(result->cc_switch_default_home, (sandbox().home() / ".cc-switch").string());
  EXPECT_TRUE(result->cc_switch_default_bridge_written);
  EXPECT_TRUE(result->session_token_present);
  EXPECT_FALSE(result->native_frontend_visible);

  const Json json = result->to_json();
  // to_json emits 27 members. Adding or dropping a result field must change this count.
  EXPECT_EQ(json.size(), 27u);
  // An absent backup path is serialised as JSON null, not left out.
  EXPECT_TRUE(json["codex_app_backup_path"].is_null());
  // cc_switch_home is the managed CC Switch home, under AppData/Local/TOVIMERA in the sandbox
  // home, and differs from cc_switch_default_home.
  EXPECT_EQ(json["cc_switch_home"],
            (sandbox().home() / "AppData" / "Local" / "TOVIMERA" / ".cc-switch").string());
}

TEST(SwitchCoreApply, GatewayBaseUrlTable) {
  struct Case {
    // A null pointer means the variable is unset for that case.
    const char* value;  // nullptr: unset
    std::string want;
  };
  // Surrounding spaces and trailing slashes are stripped. A value of only slashes or only
  // whitespace becomes empty after that, and the built-in base is used instead.
  const Case cases[] = {
      {nullptr, kBuiltInBase},
      {"  http://gw.test:81/v1///  ", "http://gw.test:81/v1"},
      {"///", kBuiltInBase},
      {" \t ", kBuiltInBase},
  };
  // The same Codex home is rewritten in every case. The pair left by the previous case carries the
  // marker, so no case is refused.
  for (const Case& c : cases) {
    if (c.value) set_env("TOVIMERA_GATEWAY_BASE_URL", c.value);
    else unset_env("TOVIMERA_GATEWAY_BASE_URL");
    Result<SwitchCoreResult> result = switch_core_apply("free", "t", codex_home());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->base_url, c.want) << (c.value ? c.value : "(unset)");
    // The base URL in the written config.toml follows the result.
    EXPECT_EQ(read_file(codex_home() / "config.toml"), managed_config(c.want));
  }
}

// The config.toml holds a lone byte that is not valid UTF-8, so reaching the read would give a
// read error instead of the input errors checked here.
TEST(SwitchCoreApply, InputErrorsComeBeforeAnyFileIsRead) {
  // An unreadable config.toml would fail the guard; the input checks come first.
  write_file(codex_home() / "config.toml", "\xFF");
  // The plan must match exactly: a capital letter, a leading space and an empty plan are all
  // refused.
  for (const char* plan : {"Free", " plus", ""}) {
    EXPECT_EQ(switch_core_apply(plan, "t", codex_home()).error(), "unsupported profile") << plan;
  }
  // A token of whitespace only, including non-ASCII whitespace, is missing after trimming.
  EXPECT_EQ(switch_core_apply("max", " \u3000\t", codex_home()).error(),
            "missing TOVIMERA session token");
  // With valid inputs the call does reach the read. The message names the path and the decoding
  // failure.
  EXPECT_EQ(switch_core_apply("max", "t", codex_home()).error(),
            "failed to read " + (codex_home() / "config.toml").string() +
                ": stream did not contain valid UTF-8");
  // None of these failures creates the desktop app home.
  EXPECT_FALSE(fs::exists(app_home()));
}

TEST(SwitchCoreApply, PersonalConfigurationInTheCodexHomeIsRefused) {
  struct Case {
    const char* name;
    // An unset optional means that file is absent in the Codex home for the case.
    std::optional<std::string> config, auth;
    bool want_refused;
  };
  // The marker lives in auth.json: TOVIMERA_PROVIDER equal to lowercase "tovimera" makes the home
  // managed, even beside a user config.toml. Capitals or a leading byte-order mark are refused. A
  // config holding only a commented switch_core line, with a user auth beside it, is also
  // accepted.
  const Case cases[] = {
      {"user config.toml", kUserConfig, std::nullopt, true},
      {"user pair", kUserConfig, kUserAuth, true},
      {"auth marked", std::nullopt, R"({"TOVIMERA_PROVIDER": "tovimera"})", false},
      {"auth marked beside user config", kUserConfig, R"({"TOVIMERA_PROVIDER": "tovimera"})",
       false},
      {"auth in capitals", std::nullopt, R"({"TOVIMERA_PROVIDER": "TOVIMERA"})", true},
      {"auth with byte-order mark", std::nullopt, "\xEF\xBB\xBF{\"TOVIMERA_PROVIDER\": \"tovimera\"}",
       true},
      {"old marker in a comment", "# switch_core = \"tovimera\"\n", kUserAuth, false},
  };
  // The refusal names the Codex home and both ways out: a dedicated TOVIMERA_CODEX_HOME or the
  // explicit overwrite switch.
  const std::string refusal =
      "existing Codex config is not managed by TOVIMERA; refusing to overwrite personal "
      "Codex/cc-switch settings at " +
      codex_home().string() +
      ". Set TOVIMERA_CODEX_HOME to a dedicated directory or enable "
      "TOVIMERA_ALLOW_OVERWRITE_PERSONAL_CODEX=1 explicitly.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both homes are cleared so one case's files cannot decide the next.
    fs::remove_all(codex_home());
    fs::remove_all(app_home());
    if (c.config) write_file(codex_home() / "config.toml", *c.config);
    if (c.auth) write_file(codex_home() / "auth.json", *c.auth);
    // The desktop app home always holds a user config. On refusal it must be unchanged and not
    // backed up, which shows the refusal comes before that home is touched.
    write_file(app_home() / "config.toml", kUserConfig);

    Result<SwitchCoreResult> result = switch_core_apply("plus", "t", codex_home());
    if (c.want_refused) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), refusal);
      if (c.config) {
        EXPECT_EQ(read_file(codex_home() / "config.toml"), *c.config);
      }
      EXPECT_EQ(read_file(app_home() / "config.toml"), kUserConfig);
      // A refusal also leaves no backup folder behind.
      EXPECT_TRUE(backups().empty());
    } else {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(read_file(codex_home() / "config.toml"), managed_config());
    }
  }

  // The switch stays set for the rest of the test.
  set_env("TOVIMERA_ALLOW_OVERWRITE_PERSONAL_CODEX", "1");
  fs::remove_all(app_home());
  write_file(codex_home() / "config.toml", kUserConfig);
  // The desktop app home now holds only the user's auth.json.
  write_file(app_home() / "auth.json", kUserAuth);
  Result<SwitchCoreResult> allowed = switch_core_apply("plus", "t", codex_home());
  ASSERT_TRUE(allowed.ok()) << allowed.error();
  EXPECT_EQ(read_file(codex_home() / "config.toml"), managed_config());
  // The switch also lets the desktop app home be overwritten without a backup.
  EXPECT_EQ(read_file(app_home() / "auth.json"), managed_auth("t", "plus"));
  EXPECT_EQ(allowed->codex_app_backup_path, std::nullopt);
  // With the switch on, nothing is moved into a backup folder.
  EXPECT_TRUE(backups().empty());
}

TEST(SwitchCoreApply, OddFilesInTheCodexHomeAreErrorsNotWaits) {
  for (const char* name : {"config.toml", "auth.json"}) {
    SCOPED_TRACE(name);
    fs::remove_all(codex_home());
    fs::create_directories(codex_home());
    // A FIFO in the file's place would block a plain open for reading until a writer appears.
    ASSERT_EQ(::mkfifo((codex_home() / name).c_str(), 0600), 0);
    // The apply runs in a child with a 20 second limit. An empty outcome means it did not finish,
    // that is, it waited on the FIFO.
    const std::optional<std::string> outcome = testing::run_in_child([] {
      Result<SwitchCoreResult> result = switch_core_apply("plus", "t", codex_home());
      return result ? std::string("written") : result.error();
    }, std::chrono::seconds(20));
    ASSERT_TRUE(outcome.has_value()) << "the apply did not finish";
    // The FIFO is rejected with the operating system's invalid-argument error, prefixed by the
    // path.
    EXPECT_EQ(*outcome, "failed to read " + (codex_home() / name).string() +
                            ": Invalid argument (os error 22)");
  }
}

TEST(SwitchCoreApply, PersonalCodexHomeArgumentIsReplacedByTheManagedHome) {
  // A directory named .codex passed as the Codex home is not used.
  Result<SwitchCoreResult> result = switch_core_apply("plus", "t", sandbox().root() / "x" / ".codex");
  ASSERT_TRUE(result.ok()) << result.error();
  // The result names default_managed_codex_home instead, and the given directory is never created.
  EXPECT_EQ(result->codex_home, default_managed_codex_home().string());
  EXPECT_FALSE(fs::exists(sandbox().root() / "x"));
}

TEST(SwitchCoreApply, DesktopAppPairIsBackedUpOnce) {
  write_file(app_home() / "config.toml", kUserConfig);
  write_file(app_home() / "auth.json", kUserAuth);
  // Unusual modes let the backup prove that modes are kept.
  fs::permissions(app_home() / "config.toml", fs::perms(0664));
  fs::permissions(app_home() / "auth.json", fs::perms(0640));
  Result<SwitchCoreResult> first = switch_core_apply("plus", "t", codex_home());
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ(backups().size(), 1u);
  const fs::path backup = backups().front();
  // Backup folder names start with backup-.
  EXPECT_TRUE(backup.filename().string().starts_with("backup-"));
  EXPECT_EQ(first->codex_app_backup_path, backup.string());
  // The user's files, modes included, as they were; the folder is owner-only.
  EXPECT_EQ(testing::file_state(backup / "config.toml"),
            (backup / "config.toml").string() + ": 664 " + kUserConfig);
  EXPECT_EQ(testing::file_state(backup / "auth.json"),
            (backup / "auth.json").string() + ": 640 " + kUserAuth);
  // The backup folder itself is 0700.
  EXPECT_EQ(file_mode(backup), 0700u);
  EXPECT_EQ(read_file(app_home() / "config.toml"), managed_config());
  // The new auth.json is 0600 whatever mode the user's had.
  EXPECT_EQ(file_mode(app_home() / "auth.json"), 0600u);

  // Our pair is recognised: no second backup.
  Result<SwitchCoreResult> second = switch_core_apply("plus", "t", codex_home());
  ASSERT_TRUE(second.ok()) << second.error();
  // The second apply finds the marked pair and makes no backup.
  EXPECT_EQ(second->codex_app_backup_path, std::nullopt);
  EXPECT_EQ(backups().size(), 1u);
}

// A file of the user's beside our marked partner is the user's all the
// same: in the Codex home it is kept beside itself, in the desktop app home
// it goes into a backup, before the managed pair replaces it.
TEST(SwitchCoreApply, UsersFileBesideAMarkedPartnerIsKeptInBothHomes) {
  // The user config carries an mcp_servers table, so the kept copy must be the whole file and not
  // just its model line.
  const std::string users_config =
      "model = \"o3\"\n\n[mcp_servers.mydb]\ncommand = \"mydb-mcp\"\n";
  const std::string users_auth = R"({"OPENAI_API_KEY": "sk-users-own"})";
  struct Case {
    const char* name;
    bool desktop_app_home;
    const char* file;
    std::string users;
  };
  const Case cases[] = {
      {"Codex home, config.toml", false, "config.toml", users_config},
      {"Codex home, auth.json", false, "auth.json", users_auth},
      {"desktop app home, config.toml", true, "config.toml", users_config},
      {"desktop app home, auth.json", true, "auth.json", users_auth},
  };
  // Working in the managed home lets the first apply below write the marked pair there without a
  // refusal.
  const fs::path managed_home = default_managed_codex_home();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(managed_home);
    fs::remove_all(app_home());
    // The first apply lays down the marked pair in both homes. Then one file in one home is
    // replaced by the user's own.
    ASSERT_TRUE(switch_core_apply("plus", "t", managed_home).ok());
    const fs::path home = c.desktop_app_home ? app_home() : managed_home;
    // The partner is the other file of the pair, which still carries the marker.
    const std::string partner = std::string(c.file) == "auth.json" ? "config.toml" : "auth.json";
    write_file(home / c.file, c.users);

    Result<SwitchCoreResult> result = switch_core_apply("plus", "t", managed_home);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(read_file(home / "config.toml"), managed_config());
    EXPECT_EQ(read_file(home / "auth.json"), managed_auth("t", "plus"));
    if (c.desktop_app_home) {
      ASSERT_TRUE(result->codex_app_backup_path.has_value());
      const fs::path backup = *result->codex_app_backup_path;
      EXPECT_EQ(backups(), std::vector<fs::path>{backup});
      // In the desktop app home, only the user's file goes into the one new backup.
      EXPECT_EQ(read_file(backup / c.file), c.users);
      // Our marked file is replaced whole, not backed up.
      EXPECT_FALSE(fs::exists(backup / partner));
    } else {
      EXPECT_EQ(result->codex_app_backup_path, std::nullopt);
      EXPECT_TRUE(backups().empty());
      // In the Codex home, the user's file is kept beside itself as <name>.before-tovimera, with
      // mode 0600, and the marked partner gets no such copy.
      const fs::path copy = home / (std::string(c.file) + ".before-tovimera");
      EXPECT_EQ(read_file(copy), c.users);
      EXPECT_EQ(file_mode(copy), 0600u);
      EXPECT_FALSE(fs::exists(home / (partner + ".before-tovimera")));
    }

    // The managed pair in place again: nothing more is kept.
    const std::vector<std::string> names = testing::names_in(home);
    Result<SwitchCoreResult> again = switch_core_apply("plus", "t", managed_home);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->codex_app_backup_path, std::nullopt);
    EXPECT_EQ(testing::names_in(home), names);
  }
}

TEST(SwitchCoreApply, LinkedDesktopAppFilesAreMovedAsLinksTheirTargetsUntouched) {
  // The link target lies outside both homes.
  const fs::path dotfile = sandbox().root() / "dotfiles" / "codex-auth.json";
  write_file(dotfile, kUserAuth);
  fs::permissions(dotfile, fs::perms(0644));
  fs::create_directories(app_home());
  fs::create_symlink(dotfile, app_home() / "auth.json");
  Result<SwitchCoreResult> result = switch_core_apply("plus", "t", codex_home());
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(result->codex_app_backup_path.has_value());
  // The backup holds the link itself, moved as a link, not a copy of its target.
  EXPECT_TRUE(fs::is_symlink(fs::path(*result->codex_app_backup_path) / "auth.json"));
  // The target keeps its content and its 644 mode.
  EXPECT_EQ(testing::file_state(dotfile), dotfile.string() + ": 644 " + kUserAuth);
}

// The second file of a pair cannot be written: whichever home holds the
// user's own pair, it is left byte for byte, modes included, and no backup
// stays behind.
TEST(SwitchCoreApply, AFailedSecondFileLeavesTheUsersPairByteForByte) {
  struct Case {
    const char* name;
    bool allow_overwrite;
    fs::path users_home;
    fs::path read_only;
  };
  // In the first two cases the switch is on and the user's config.toml in the named home is made
  // read-only. In the third the switch is off: the desktop app pair is moved into a backup, then
  // the Codex home config fails, and the pair must be moved back.
  const Case cases[] = {
      {"Codex home, switch on", true, codex_home(), codex_home() / "config.toml"},
      {"desktop app home, switch on", true, app_home(), app_home() / "config.toml"},
      {"desktop app pair moved back when the Codex home fails", false, app_home(),
       codex_home() / "config.toml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(codex_home());
    fs::remove_all(app_home());
    if (c.allow_overwrite) set_env("TOVIMERA_ALLOW_OVERWRITE_PERSONAL_CODEX", "1");
    else unset_env("TOVIMERA_ALLOW_OVERWRITE_PERSONAL_CODEX");
    write_file(c.users_home / "config.toml", kUserConfig);
    write_file(c.users_home / "auth.json", kUserAuth);
    fs::permissions(c.users_home / "auth.json", fs::perms(0640));
    // In the third case the read-only file is a managed config, created here so the Codex home is
    // not refused.
    if (!fs::exists(c.read_only)) write_file(c.read_only, managed_config());
    fs::permissions(c.read_only, fs::perms(0444));
    const std::vector<fs::path> watched = {c.users_home / "config.toml",
                                           c.users_home / "auth.json", c.read_only};
    // Paths, modes and contents are recorded, so rollback must restore all three.
    const std::vector<std::string> before = testing::file_states(watched);

    Result<SwitchCoreResult> result = switch_core_apply("plus", "t", codex_home());
    ASSERT_FALSE(result.ok());
    // The error is the bare operating system message, with no path.
    EXPECT_EQ(result.error(), "Permission denied (os error 13)");
    EXPECT_EQ(testing::file_states(watched), before);
    // A failed apply leaves no backup folder.
    EXPECT_TRUE(backups().empty());
    fs::permissions(c.read_only, fs::perms(0644));
  }
}

TEST(SwitchCoreApply, BackupInTheSameSecondGetsASuffix) {
  // Occupy this second's and the next seconds' folder names, so the call
  // below must take a suffix whenever it runs.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The folder names for this second and the four after it are taken, so a call finishing within
  // five seconds must add a suffix. For example, a call in second now+1 sees backup-<now+1> taken
  // and picks backup-<now+1>-1.
  for (int ahead = 0; ahead < 5; ++ahead) {
    write_file(app_home() / "tovimera-backup" / ("backup-" + std::to_string(now + ahead)) /
                   "auth.json",
               "earlier");
  }
  write_file(app_home() / "auth.json", kUserAuth);
  Result<SwitchCoreResult> result = switch_core_apply("plus", "t", codex_home());
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(result->codex_app_backup_path.has_value());
  const fs::path backup = *result->codex_app_backup_path;
  EXPECT_TRUE(backup.filename().string().ends_with("-1")) << backup;
  EXPECT_EQ(read_file(backup / "auth.json"), kUserAuth);
  // Only auth.json existed in the desktop app home, so only it is backed up.
  EXPECT_FALSE(fs::exists(backup / "config.toml"));
  // Earlier folders with clashing names keep their contents.
  for (const fs::path& earlier : backups()) {
    if (earlier != backup) {
      EXPECT_EQ(read_file(earlier / "auth.json"), "earlier");
    }
  }
}

TEST(SwitchCoreApply, WithoutAUserHomeOnlyTheCodexHomeAndBridgeAreWritten) {
  // With neither HOME nor USERPROFILE set, both the desktop app home and the default CC Switch
  // bridge are skipped, each with the reason "user home not found".
  unset_env("HOME");
  unset_env("USERPROFILE");
  Result<SwitchCoreResult> result = switch_core_apply("plus", "t", codex_home());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->codex_app_home, std::nullopt);
  EXPECT_EQ(result->codex_app_config_path, std::nullopt);
  EXPECT_EQ(result->codex_app_auth_path, std::nullopt);
  EXPECT_EQ(result->codex_app_bridge_skipped, "user home not found");
  EXPECT_FALSE(result->codex_app_bridge_written);
  EXPECT_EQ(result->cc_switch_default_bridge_skipped, "user home not found");
  // The Codex home and the CC Switch database are still written.
  EXPECT_TRUE(fs::exists(codex_home() / "auth.json"));
  EXPECT_TRUE(fs::exists(result->cc_switch_database_path));
}

TEST(SwitchCoreApply, FailedConfigWritePutsTheOldAuthBack) {
  // The switch lets a personal auth.json be overwritten, so the failure comes from the config
  // write and not a refusal.
  set_env("TOVIMERA_ALLOW_OVERWRITE_PERSONAL_CODEX", "1");
  // A folder in config.toml's place cannot be replaced by a file.
  write_file(codex_home() / "config.toml" / "keep", "");
  // The old auth ends in a byte that is not valid UTF-8. Only an exact byte copy passes the check
  // below.
  const std::string old_auth = "{\"OPENAI_API_KEY\": \"old\"}\n\xFF";
  write_file(codex_home() / "auth.json", old_auth);
  Result<SwitchCoreResult> result = switch_core_apply("plus", "t", codex_home());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Is a directory (os error 21)");
  // auth.json was written before config.toml failed, and the old file is put back.
  EXPECT_EQ(read_file(codex_home() / "auth.json"), old_auth);

  // This round starts with no auth.json, so the rollback must remove the new one instead of
  // restoring one.
  fs::remove(codex_home() / "auth.json");
  Result<SwitchCoreResult> again = switch_core_apply("plus", "t", codex_home());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(codex_home() / "auth.json"));
  // Only the config.toml directory is left in the Codex home, with no temporary or copied files.
  EXPECT_EQ(std::distance(fs::directory_iterator(codex_home()), fs::directory_iterator()), 1);
}

TEST(SwitchCoreApply, FailureAfterTheBackupMovePutsTheUserPairBack) {
  write_file(app_home() / "config.toml", kUserConfig);
  write_file(app_home() / "auth.json", kUserAuth);
  // The 644 mode must survive the move into the backup and back.
  fs::permissions(app_home() / "auth.json", fs::perms(0644));
  // The managed CC Switch home lies under a file: the bridge fails last.
  write_file(sandbox().root() / "plain", "");
  set_env("TOVIMERA_CCSWITCH_HOME", (sandbox().root() / "plain" / "cc").string());
  Result<SwitchCoreResult> result = switch_core_apply("plus", "t", codex_home());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Not a directory (os error 20)");
  EXPECT_EQ(read_file(app_home() / "config.toml"), kUserConfig);
  EXPECT_EQ(testing::file_state(app_home() / "auth.json"),
            (app_home() / "auth.json").string() + ": 644 " + kUserAuth);
  // The rollback removes the backup folder as well.
  EXPECT_FALSE(fs::exists(app_home() / "tovimera-backup"));
  // The Codex home stays written.
  EXPECT_EQ(read_file(codex_home() / "config.toml"), managed_config());

  // Beside our marked auth.json only the user's config.toml was moved: it
  // goes back, and the auth.json of ours stays.
  write_file(app_home() / "auth.json", managed_auth("old", "plus"));
  Result<SwitchCoreResult> beside_ours = switch_core_apply("plus", "t", codex_home());
  ASSERT_FALSE(beside_ours.ok());
  EXPECT_EQ(read_file(app_home() / "config.toml"), kUserConfig);
  // The marker check is used because the auth.json left behind need not match these bytes.
  EXPECT_TRUE(auth_json_has_managed_marker(read_file(app_home() / "auth.json")));
  EXPECT_FALSE(fs::exists(app_home() / "tovimera-backup"));
}

TEST(MoveIntoBackup, MissingSourceIsNoErrorOtherFailuresAreNamed) {
  const fs::path root = sandbox().root();
  // A missing source yields false, not an error.
  Result<bool> missing = move_into_backup(root / "none", root / "to");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(*missing);
  write_file(root / "from", "x");
  // A failed move names both paths and then the operating system error.
  EXPECT_EQ(move_into_backup(root / "from", root / "no" / "to").error(),
            "failed to back up " + (root / "from").string() + " to " +
                (root / "no" / "to").string() + ": No such file or directory (os error 2)");
  // A real move yields true, and the content arrives at the destination.
  Result<bool> moved = move_into_backup(root / "from", root / "to");
  ASSERT_TRUE(moved.ok());
  EXPECT_TRUE(*moved);
  EXPECT_EQ(read_file(root / "to"), "x");
}

}  // namespace
}  // namespace tovimera
