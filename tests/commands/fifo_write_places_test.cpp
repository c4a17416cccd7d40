// A FIFO at one of the files a command writes whole (a managed config, a
// marker, a record, a database's journal): the command answers at once, and
// its answer names the file in the way, not only the operating system's
// words. Each run is in a child process, so a command that waits on the
// FIFO fails the test instead of hanging it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>

#include "codex/cc_switch_bridge.h"
#include "common/sha256.h"
#include "invoke_lines.h"
#include "profiles/hermes_agent_profile.h"
#include "profiles/profile_rules.h"
#include "support/child_run.h"
#include "support/sandbox.h"
#include "support/update_signing.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::answers_of;
using testing::invoke_lines;
using testing::sandbox;

const Json kLogin{{"cmd", "login"}, {"phone", "13900001111"}, {"password", "Secret-pass-1"}};

// A signed manifest that installs one local module.
fs::path signed_manifest() {
  const fs::path folder = sandbox().root() / "release";
  testing::write_file(folder / "shell.bin", "shell v1");
  const Json module{{"name", "vimera-shell"}, {"version", "1.0"},
                    {"sha256", sha256_hex("shell v1")}, {"url", "./shell.bin"},
                    {"required", true}};
  const Json manifest{{"version", "0.2.0"}, {"released_at", "2026-12-01"},
                      {"modules", Json::array({module})}};
  testing::write_file(folder / "latest.json", testing::sign_manifest_value(manifest).dump(2));
  return folder / "latest.json";
}

std::string refused_write(const fs::path& at) {
  return "error: failed to write " + at.string() + ": Invalid argument (os error 22)";
}

struct WritePlace {
  const char* what;
  fs::path at;                 // where the FIFO goes
  std::vector<Json> commands;  // the last one's answer names the FIFO
  std::string answer;
};

TEST(FifoWritePlaces, EveryCommandAnswersAtOnceNamingTheFile) {
  testing::set_env("TOVIMERA_ACCOUNT_GATEWAY_URL", "local");
  const fs::path cc_switch = managed_cc_switch_home();
  const fs::path data = sandbox().home() / ".tovimera";
  const Json codex_profile{{"cmd", "apply_current_codex_profile"}};
  const WritePlace places[] = {
      {"managed CC Switch settings", cc_switch / "settings.json", {kLogin, codex_profile},
       refused_write(cc_switch / "settings.json")},
      {"managed CC Switch config", cc_switch / "config.json", {kLogin, codex_profile},
       refused_write(cc_switch / "config.json")},
      // The database holds its tables from the rows before: beside an empty
      // one SQLite would drop a journal rather than open it.
      {"managed CC Switch journal", cc_switch / "cc-switch.db-journal", {kLogin, codex_profile},
       "error: failed to create cc-switch schema: failed to open " +
           (cc_switch / "cc-switch.db-journal").string() + ": Invalid argument (os error 22)"},
      {"Hermes Agent marker", hermes_agent_marker_dir() / "tovimera.json",
       {kLogin, Json{{"cmd", "apply_current_market_profile"}, {"appId", "hermes_agent"}}},
       refused_write(hermes_agent_marker_dir() / "tovimera.json")},
      {"Dravik profile record", dravik_home() / "tovimera-profile.json",
       {kLogin, Json{{"cmd", "apply_current_market_profile"}, {"appId", "dravik"}}},
       refused_write(dravik_home() / "tovimera-profile.json")},
      {"module version record", data / "modules" / "current-version.json",
       {Json{{"cmd", "apply_update_manifest"}, {"source", signed_manifest().string()}}},
       refused_write(data / "modules" / "current-version.json")},
      {"proxy-core policy", data / "proxy-core" / "proxy-core-policy.json",
       {kLogin, Json{{"cmd", "start"}}},
       refused_write(data / "proxy-core" / "proxy-core-policy.json")},
  };
  for (const WritePlace& place : places) {
    SCOPED_TRACE(place.what);
    fs::create_directories(place.at.parent_path());
    ASSERT_EQ(::mkfifo(place.at.c_str(), 0600), 0);
    const std::optional<std::string> printed = testing::run_in_child(
        [&] { return Json(answers_of(invoke_lines(place.commands).lines)).dump(); },
        std::chrono::seconds(60));
    ASSERT_TRUE(printed.has_value()) << "a command waited on the FIFO";
    const Json answers = Json::parse(*printed);
    ASSERT_EQ(answers.size(), place.commands.size()) << *printed;
    EXPECT_EQ(answers.back(), place.answer);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(place.at))) << "the FIFO was replaced";
    fs::remove(place.at);
  }
}

}  // namespace
}  // namespace tovimera
