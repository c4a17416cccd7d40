/*
 * Points Claude Code's settings.json at the gateway or at a custom API by merging into the object
 * already in the file. Both writers get the object from read_settings, set the env entries and
 * top-level members they own, and pass it to write_settings. write_settings first offers the
 * current file to keep_user_version, with settings_written_by_system telling the system's versions
 * apart, and then writes owner-only. The managed write stamps kManagedByValue and sets two
 * gateway-only env flags; the custom write stamps kCustomManagedByValue, records the provider and
 * removes those flags.
 */
#include "profiles/claude_code_profile.h"

#include <string>
#include <utility>

#include "account/model_gateway.h"
#include "account/plans.h"
#include "common/env.h"
#include "common/json_text.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/user_version_copy.h"
#include "profiles/profile_rules.h"

namespace tovimera {
namespace {

constexpr const char* kAppId = "claude_code";
constexpr const char* kDisplayName = "Claude Code";
constexpr const char* kInstallHint =
    "请先在应用市场完成 Claude Code 安装；若刚安装完成，请重新打开命令行窗口后再输入 claude。";
constexpr const char* kGatewayModelDiscovery = "CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY";
constexpr const char* kAlwaysEnableEffort = "CLAUDE_CODE_ALWAYS_ENABLE_EFFORT";
constexpr const char* kCustomManagedByValue = "user-custom";

std::filesystem::path settings_path() { return claude_code_home() / "settings.json"; }

// The settings object with its `env` object present (appended when
// missing). A non-object `env` is the user's to repair: nothing is written.
Result<Json> read_settings(const std::filesystem::path& path) {
  // A read or parse failure returns here, before anything is written.
  Result<Json> settings = read_json_object_file(path);
  if (!settings) return settings;
  if (!settings->contains("env")) {
    (*settings)["env"] = Json::object();
  } else if (!(*settings)["env"].is_object()) {
    return Error{path_text(path) + " env must be a JSON object"};
  }
  return settings;
}

// Removes `key` by moving the object's last member into its place; every
// other member keeps its position.
void swap_remove_member(Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end()) return;
  // The keys are copied before the loop, which moves values out of `object` before `object` is
  // replaced whole. Example: removing b from {a,b,c,d} gives {a,d,c}; removing the last member d
  // gives {a,b,c}.
  const std::string removed = found.key();
  const std::string last = (--object.end()).key();
  Json rebuilt = Json::object();
  for (auto member = object.begin(); member != object.end(); ++member) {
    if (member.key() == last) continue;
    if (member.key() == removed) {
      if (removed != last) rebuilt[last] = std::move(object[last]);
      continue;
    }
    rebuilt[member.key()] = std::move(member.value());
  }
  object = std::move(rebuilt);
}

// Both profiles mark the file; anything else is the user's own settings.
bool settings_written_by_system(std::string_view text) {
  // Text that does not parse as a JSON object counts as the user's own, not the system's.
  const Result<Json> settings = parse_json_text(text);
  if (!settings || !settings->is_object()) return false;
  const auto marker = settings->find(kManagedByKey);
  return marker != settings->end() &&
         (*marker == kManagedByValue || *marker == kCustomManagedByValue);
}

// Settings hold the key: written owner-only. Whenever the system replaces
// settings of the user's own (their token, base URL and model), that version
// is kept beside the file first.
Status write_settings(const std::filesystem::path& path, const Json& settings) {
  // The copy step runs first; if it fails, the function returns before the settings file is
  // touched.
  if (Status kept = keep_user_version(path, settings_written_by_system); !kept) return kept;
  return write_market_profile_json(path, settings, kSecretFileMode);
}

}  // namespace

std::filesystem::path claude_code_home() {
  if (auto configured = raw_env("TOVIMERA_CLAUDE_CODE_HOME")) return *configured;
  return home_dir() / ".claude";
}

Result<MarketProfileApplyResult> write_managed_claude_code_profile(
    std::string_view plan, std::string_view session_token) {
  // An unknown plan fails here, before the settings file is even read.
  Result<std::string> model = managed_model_for_plan(plan);
  if (!model) return std::move(model).take_error();
  const std::string root = anthropic_gateway_base_url();
  const std::filesystem::path path = settings_path();
  Result<Json> settings = read_settings(path);
  if (!settings) return std::move(settings).take_error();

  Json& env = (*settings)["env"];
  env["ANTHROPIC_AUTH_TOKEN"] = session_token;
  env["ANTHROPIC_BASE_URL"] = root;
  env["ANTHROPIC_MODEL"] = *model;
  env[kGatewayModelDiscovery] = "1";
  // Both flags are the string "1", and the top-level model below mirrors ANTHROPIC_MODEL; the
  // custom write removes these two flags again.
  env[kAlwaysEnableEffort] = "1";
  (*settings)["model"] = *model;
  (*settings)["managedBy"] = kManagedByValue;
  if (Status written = write_settings(path, *settings); !written) {
    return std::move(written).take_error();
  }

  MarketProfileApplyResult result{
      .app_id = kAppId,
      .display_name = kDisplayName,
      .profile = std::string(plan),
      .model = *model,
      .base_url = root,
      .config_dir = path_text(claude_code_home()),
      .files = {path_text(path)},
      .env_keys = {"ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL", "ANTHROPIC_MODEL",
                   kGatewayModelDiscovery, kAlwaysEnableEffort},
  };
  return with_command_hint(std::move(result), kInstallHint);
}

Result<MarketCustomProfileApplyResult> write_custom_claude_code_profile(
    std::string_view provider_id, std::string_view model, std::string_view base_url,
    std::string_view api_key) {
  const std::filesystem::path path = settings_path();
  Result<Json> settings = read_settings(path);
  if (!settings) return std::move(settings).take_error();

  Json& env = (*settings)["env"];
  env["ANTHROPIC_AUTH_TOKEN"] = api_key;
  env["ANTHROPIC_BASE_URL"] = base_url;
  env["ANTHROPIC_MODEL"] = model;
  // Removing by swap drops the gateway-only flags from an earlier managed write while the other
  // env entries stay where they were.
  swap_remove_member(env, kGatewayModelDiscovery);
  swap_remove_member(env, kAlwaysEnableEffort);
  (*settings)["model"] = model;
  (*settings)["managedBy"] = kCustomManagedByValue;
  (*settings)["provider"] = provider_id;
  if (Status written = write_settings(path, *settings); !written) {
    return std::move(written).take_error();
  }

  // Unlike the managed result, no install hint is attached, and the key is reported as not
  // visible.
  return MarketCustomProfileApplyResult{
      .app_id = kAppId,
      .display_name = kDisplayName,
      .provider_id = std::string(provider_id),
      .model = std::string(model),
      .base_url = std::string(base_url),
      .config_dir = path_text(claude_code_home()),
      .files = {path_text(path)},
      .env_keys = {"ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL", "ANTHROPIC_MODEL"},
      .api_key_visible = false,
  };
}

}  // namespace tovimera
