// get_status through the command handler, with the start-up's own state
// objects in a sandbox home: the exact record the page receives.
#include <gtest/gtest.h>

#include <stdexcept>

#include "codex/codex_documents.h"
#include "commands/command_table.h"
#include "market/manifest_fixtures.h"
#include "started_app.h"
#include "support/page_requests.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::sandbox;
using testing::set_env;
using testing::StartedApp;
using testing::write_file;

// get_status declares no parameters, so any argument object, including the default empty one, is
// ignored.
Result<Json> get_status(AppHandle& app, Json args = Json::object()) {
  return invoke_handler(testing::page_call("get_status", args), app);
}

// The expected key lists are not alphabetical, so comparing with this function relies on Json
// keeping the order in which keys were inserted.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(GetStatusCommandTest, SignedOutDefaultsInTheExactShape) {
  // StartedApp builds the start-up's own state objects inside the sandbox home.
  StartedApp app;
  Result<Json> answer = get_status(app, Json{{"ignored", true}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  const Json& status = *answer;
  EXPECT_EQ(keys_of(status),
            (std::vector<std::string>{"state", "quota_remaining", "authenticated", "account",
                                      "last_recharge", "environment", "proxy_core", "codex_bundle",
                                      "openclaw_bundle", "market_bundles", "openclaw_profile",
                                      "codex_history", "managed_services", "log_path"}));
  EXPECT_EQ(status["state"], "Stopped");
  EXPECT_EQ(status["quota_remaining"], 0);
  EXPECT_EQ(status["authenticated"], false);
  // keys_of has already shown these keys are present, so each must hold null rather than be left
  // out.
  for (const char* absent : {"account", "last_recharge", "environment", "proxy_core",
                             "codex_bundle", "openclaw_profile", "codex_history"}) {
    EXPECT_TRUE(status[absent].is_null()) << absent;
  }
  // The log path derives from the sandbox home, not from the real user's home.
  EXPECT_EQ(status["log_path"],
            (sandbox().home() / ".tovimera" / "logs" / "orchestrator.log").string());
  // Dumping compares order, null pids and each command string exactly; only openclaw-bundle reads
  // "optional disabled".
  EXPECT_EQ(status["managed_services"].dump(),
            R"([{"name":"proxy-core","running":false,"pid":null,"command":"cmd /C ping -t 127.0.0.1 > NUL"},)"
            R"({"name":"switch-core","running":false,"pid":null,"command":"cmd /C ping -t 127.0.0.1 > NUL"},)"
            R"({"name":"codex-bundle","running":false,"pid":null,"command":"cmd /C ping -t 127.0.0.1 > NUL"},)"
            R"({"name":"openclaw-bundle","running":false,"pid":null,"command":"optional disabled"}])");
  // The active plan is held but never sent.
  EXPECT_FALSE(status.contains("active_profile"));
}

TEST(GetStatusCommandTest, BundlesOfTheOfflineManifestAndTheCodexHistory) {
  // Installs the "full.json" manifest fixture as the offline bundle source that the status reports
  // from.
  testing::install_manifest("full.json", sandbox().offline_bundles());
  const fs::path codex_home = sandbox().root() / "managed-codex";
  // Both the config and the session's meta name the provider "tovimera", giving current_provider
  // "tovimera" and provider_counts {"tovimera":1}.
  write_file(codex_home / "config.toml", build_codex_config_toml("tovimera", "http://127.0.0.1/v1"));
  write_file(codex_home / "sessions" / "a.jsonl",
             R"({"type":"session_meta","payload":{"model_provider":"tovimera"}})");
  set_env("TOVIMERA_CODEX_HOME", codex_home.string());

  StartedApp app;
  // Nothing but start and the profile bodies summarise the history.
  ASSERT_TRUE(app.state().orchestrator.refresh_codex_history("startup").ok());
  Result<Json> answer = get_status(app);
  ASSERT_TRUE(answer.ok()) << answer.error();

  std::vector<std::string> bundles;
  for (const Json& bundle : (*answer)["market_bundles"]) {
    // Only the first four characters of each hash are kept, which keeps the expected strings
    // short.
    bundles.push_back(bundle["app_id"].get<std::string>() + " " +
                      bundle["version"].get<std::string>() + " " +
                      bundle["expected_sha256"].get<std::string>().substr(0, 4));
  }
  EXPECT_EQ(bundles, (std::vector<std::string>{"claude_code 2.1.177 cccc",
                                               "hermes_agent 0.15.2 dddd", "dravik 0.3.3 eeee"}));
  EXPECT_EQ((*answer)["openclaw_bundle"]["version"], "0.7.0");
  EXPECT_EQ((*answer)["openclaw_bundle"]["message"], "OpenClaw optional bundle is disabled");

  const Json& history = (*answer)["codex_history"];
  EXPECT_EQ(history["codex_home"], codex_home.string());
  EXPECT_EQ(history["current_provider"], "tovimera");
  EXPECT_EQ(history["active_session_files"], 1);
  EXPECT_EQ(history["provider_counts"].dump(), R"({"tovimera":1})");
}

TEST(GetStatusCommandTest, BrokenLockIsTheAnswer) {
  StartedApp app;
  // The exception leaves the scope while the StateAccess is still held. From then on get_status
  // answers with the poisoned-lock error instead of a status, and the catch block only keeps the
  // exception from ending the test.
  try {
    Result<Orchestrator::StateAccess> state = app.state().orchestrator.lock_state();
    ASSERT_TRUE(state.ok());
    throw std::runtime_error("fault while the state is held");
  } catch (const std::runtime_error&) {
  }
  Result<Json> answer = get_status(app);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "orchestrator lock poisoned");
}

}  // namespace
}  // namespace tovimera
