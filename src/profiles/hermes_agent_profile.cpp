/*
 * Writes the hermes_agent provider profile in one of two forms. The managed form points both the
 * OPENAI_* and ANTHROPIC_* variables at the gateway with the session token; the custom form points
 * one protocol's variables at the user's own endpoint and key. Each writer builds the env pairs,
 * the config values and a marker object, then hands them to write_hermes_files, which checks the
 * values and writes the three files as one ProfileFileSet change. Only after that succeeds does
 * each writer unlink the other form's marker file.
 */
#include "profiles/hermes_agent_profile.h"

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "account/model_gateway.h"
#include "account/plans.h"
#include "common/env.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "profiles/hermes_agent_texts.h"
#include "profiles/profile_file_set.h"
#include "profiles/profile_rules.h"

namespace tovimera {
namespace {

constexpr const char* kAppId = "hermes_agent";
constexpr const char* kDisplayName = "Hermes Agent";
constexpr const char* kInstallHint =
    "请先在应用市场完成 Hermes Agent 安装；若刚安装完成，请重新打开命令行窗口。";
constexpr const char* kManagedComment = "# Managed by TOVIMERA. Do not paste API keys into the UI.";
constexpr const char* kCustomComment = "# User custom config written by TOVIMERA.";
constexpr const char* kProviderLinePrefix = "TOVIMERA_PROVIDER=";

struct HermesPaths {
  std::filesystem::path home;
  std::filesystem::path env_file;
  std::filesystem::path config_file;
  std::filesystem::path managed_marker;
  std::filesystem::path custom_marker;
};

HermesPaths hermes_paths() {
  const std::filesystem::path home = hermes_agent_home();
  const std::filesystem::path markers = hermes_agent_marker_dir();
  return {home, home / ".env", home / "config.yaml", markers / "tovimera.json",
          markers / "custom.json"};
}

// Every `.env` the system writes ends with its TOVIMERA_PROVIDER line.
bool env_text_written_by_system(std::string_view text) {
  // Matching only at the very start or right after a line feed means a value that merely contains
  // the prefix, such as FOO="xTOVIMERA_PROVIDER=", does not count. Both writers put
  // TOVIMERA_PROVIDER last, and join_lines places a line feed before it, so their own files always
  // match here.
  return text.starts_with(kProviderLinePrefix) ||
         text.find(std::string("\n") + kProviderLinePrefix) != std::string_view::npos;
}

// Every `config.yaml` the system writes opens with one of its two comments.
bool config_text_written_by_system(std::string_view text) {
  // With no line feed, find returns npos and substr takes the whole text, so a one-line file is
  // compared as its only line. The comparison is exact, so a trailing carriage return or space on
  // that line makes it fail.
  const std::string_view first_line = text.substr(0, text.find('\n'));
  return first_line == kManagedComment || first_line == kCustomComment;
}

// Writes `.env` (owner-only: it holds the key), `config.yaml` and the
// marker as one change, the marker last. The values are checked first so
// that a refused value leaves every file as it was.
Status write_hermes_files(const HermesPaths& paths, const std::vector<EnvPair>& env_pairs,
                          const std::vector<std::string>& env_lines, const std::string& config,
                          const std::filesystem::path& marker_path, const Json& marker) {
  if (Status checked = check_env_values(env_pairs); !checked) return checked;
  ProfileFileSet files;
  // The predicate travels with each file so the file set can tell an earlier system-written text
  // from the user's own. The marker is added with no predicate and comes last.
  files.add_text(paths.env_file, join_lines(env_lines), kSecretFileMode,
                 env_text_written_by_system);
  files.add_text(paths.config_file, config, kPlainFileMode, config_text_written_by_system);
  files.add_json(marker_path, marker);
  return files.write();
}

// Keys come back in pair order; the managed writer relies on that order to drop the last one.
std::vector<std::string> keys_of(const std::vector<EnvPair>& pairs) {
  std::vector<std::string> keys;
  for (const auto& pair : pairs) keys.push_back(pair.first);
  return keys;
}

}  // namespace

std::filesystem::path hermes_agent_home() {
  if (auto configured = raw_env("TOVIMERA_HERMES_AGENT_HOME")) return *configured;
  return home_dir() / ".hermes";
}

std::filesystem::path hermes_agent_marker_dir() { return data_dir() / "hermes-agent"; }

Result<MarketProfileApplyResult> write_managed_hermes_profile(std::string_view plan,
                                                              std::string_view session_token) {
  // An unknown plan ends here with the plan lookup's error, before any path is read or any file
  // touched.
  Result<std::string> model = managed_model_for_plan(plan);
  if (!model) return std::move(model).take_error();
  const std::string gateway = gateway_base_url();
  const std::string anthropic_root = anthropic_gateway_base_url();
  const HermesPaths paths = hermes_paths();

  const std::string token(session_token);
  // The session token fills both key variables, so it is found whichever protocol the app uses.
  // Keep TOVIMERA_PROVIDER as the last pair: env_keys.pop_back below drops whatever comes last.
  const std::vector<EnvPair> pairs = {
      {"OPENAI_API_KEY", token},
      {"OPENAI_BASE_URL", gateway},
      {"ANTHROPIC_AUTH_TOKEN", token},
      {"ANTHROPIC_BASE_URL", anthropic_root},
      {"HERMES_INFERENCE_PROVIDER", "custom:tovimera"},
      {"HERMES_MODEL", *model},
      {"TOVIMERA_MODEL", *model},
      {"TOVIMERA_PROVIDER", "tovimera"},
  };
  // The config names only the gateway's chat_completions route. The Anthropic root reaches the app
  // through ANTHROPIC_BASE_URL in .env and is otherwise kept only in the marker.
  const HermesConfigValues config{
      .comment = kManagedComment,
      .provider_key = "tovimera",
      .provider_name = "tovimera",
      .inference_provider = "custom:tovimera",
      .model = *model,
      .base_url = gateway,
      .api_mode = "chat_completions",
      .key_env = "OPENAI_API_KEY",
  };
  // The marker records where and what was written, and that a token is stored, but none of its
  // fields holds the token itself.
  Json marker = Json::object();
  marker["managedBy"] = kManagedByValue;
  marker["provider"] = "tovimera";
  marker["profile"] = plan;
  marker["model"] = *model;
  marker["openaiBaseUrl"] = gateway;
  marker["anthropicBaseUrl"] = anthropic_root;
  marker["envFile"] = path_text(paths.env_file);
  marker["configFile"] = path_text(paths.config_file);
  marker["tokenStored"] = true;
  marker["tokenVisibleInUi"] = false;
  if (Status written = write_hermes_files(paths, pairs, format_env_lines(pairs),
                                          hermes_config_yaml(config), paths.managed_marker, marker);
      !written) {
    // Returning here skips the unlink below, so a failed write leaves custom.json where it was.
    return std::move(written).take_error();
  }
  ::unlink(paths.custom_marker.c_str());  // a missing custom marker is fine

  std::vector<std::string> env_keys = keys_of(pairs);
  env_keys.pop_back();  // TOVIMERA_PROVIDER is written but not reported
  MarketProfileApplyResult result{
      .app_id = kAppId,
      .display_name = kDisplayName,
      .profile = std::string(plan),
      .model = *model,
      .base_url = gateway,
      .config_dir = owned_path_text(paths.home),
      .files = {owned_path_text(paths.env_file), owned_path_text(paths.config_file),
                owned_path_text(paths.managed_marker)},
      .env_keys = std::move(env_keys),
  };
  // The answer goes out with no managed command and command_ready false, with the install hint in
  // their place.
  return with_command_hint(std::move(result), kInstallHint);
}

Result<MarketCustomProfileApplyResult> write_custom_hermes_profile(
    std::string_view provider_id, std::string_view model, std::string_view base_url,
    std::string_view api_key, std::string_view protocol) {
  const HermesPaths paths = hermes_paths();
  // Example: provider id "local" gives "custom:local". That string is written both as
  // HERMES_INFERENCE_PROVIDER and as model.provider in config.yaml, while the providers map key
  // stays "local".
  const std::string inference_provider = "custom:" + std::string(provider_id);
  // Only the exact text "anthropic" selects the ANTHROPIC_* variables and the anthropic_messages
  // mode; any other protocol string takes the OPENAI_* route with chat_completions.
  const bool anthropic = protocol == "anthropic";
  const std::string key_env = anthropic ? "ANTHROPIC_AUTH_TOKEN" : "OPENAI_API_KEY";

  // All five pairs are reported in env_keys: unlike the managed form, TOVIMERA_PROVIDER is not
  // dropped here. Only one protocol's key and base URL are set.
  const std::vector<EnvPair> pairs = {
      {key_env, std::string(api_key)},
      {anthropic ? "ANTHROPIC_BASE_URL" : "OPENAI_BASE_URL", std::string(base_url)},
      {"HERMES_INFERENCE_PROVIDER", inference_provider},
      {"HERMES_MODEL", std::string(model)},
      {"TOVIMERA_PROVIDER", "user-custom"},
  };
  const HermesConfigValues config{
      .comment = kCustomComment,
      .provider_key = std::string(provider_id),
      .provider_name = std::string(provider_id),
      .inference_provider = inference_provider,
      .model = std::string(model),
      .base_url = std::string(base_url),
      .api_mode = anthropic ? "anthropic_messages" : "chat_completions",
      .key_env = key_env,
  };
  // The marker carries the base URL and protocol but not the API key.
  Json marker = Json::object();
  marker["managedBy"] = "user-custom";
  marker["provider"] = provider_id;
  marker["protocol"] = protocol;
  marker["model"] = model;
  marker["baseUrl"] = base_url;
  marker["envFile"] = path_text(paths.env_file);
  marker["configFile"] = path_text(paths.config_file);
  marker["tokenStored"] = true;
  marker["tokenVisibleInUi"] = false;
  if (Status written = write_hermes_files(paths, pairs, format_custom_env_lines(pairs),
                                          hermes_config_yaml(config), paths.custom_marker, marker);
      !written) {
    return std::move(written).take_error();
  }
  ::unlink(paths.managed_marker.c_str());  // a missing managed marker is fine

  return MarketCustomProfileApplyResult{
      .app_id = kAppId,
      .display_name = kDisplayName,
      .provider_id = std::string(provider_id),
      .model = std::string(model),
      .base_url = std::string(base_url),
      .config_dir = owned_path_text(paths.home),
      .files = {owned_path_text(paths.env_file), owned_path_text(paths.config_file),
                owned_path_text(paths.custom_marker)},
      .env_keys = keys_of(pairs),
      .api_key_visible = false,
  };
}

}  // namespace tovimera
