/*
 * Writes Dravik's managed profile as three JSON documents, each built fresh from the plan's model,
 * the gateway base and the session token. They are Dravik's own profile, opencode's config naming
 * the provider "dravik-ai", and opencode's auth entry holding the token.
 * write_managed_dravik_profile hands all three to a ProfileFileSet, which writes them as one
 * change with the profile file last. The two opencode files carry predicates that recognise the
 * system's earlier versions by their managedBy marker. The directory helpers take an environment
 * override verbatim before falling back to defaults.
 */
#include "profiles/dravik_profile.h"

#include <cstdint>

#include "account/model_gateway.h"
#include "account/plans.h"
#include "common/env.h"
#include "common/json_text.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/unix_time.h"
#include "profiles/profile_file_set.h"
#include "profiles/profile_rules.h"

namespace tovimera {
namespace {

constexpr const char* kProviderId = "dravik-ai";
constexpr const char* kProviderName = "Dravik AI";
constexpr const char* kOpencodeSchema = "https://opencode.ai/config.json";
constexpr const char* kInstallHint =
    "请先登录托米拉并在应用市场完成 Dravik 安装；启动 Dravik 后只读取托米拉托管配置，不支持自定义 "
    "API。";

// Carries the token itself, which is why the caller writes it with kSecretFileMode; updatedAt is
// the current time in milliseconds.
Json profile_document(const std::string& model, const std::string& gateway,
                      std::string_view token) {
  Json profile = Json::object();
  profile["schemaVersion"] = 1;
  profile["managedBy"] = kManagedByValue;
  profile["providerId"] = kProviderId;
  profile["providerName"] = kProviderName;
  profile["model"] = model;
  profile["baseURL"] = gateway;
  profile["apiKey"] = token;
  profile["protocol"] = "openai";
  profile["tokenStored"] = true;
  profile["tokenVisibleInUi"] = false;
  profile["requiresTovimeraLogin"] = true;
  profile["allowCustomApi"] = false;
  profile["updatedAt"] = unix_time_millis();
  return profile;
}

Json opencode_document(const std::string& model, const std::string& opencode_base) {
  Json options = Json::object();
  // A reference to the variable, so the token itself never lands here.
  options["apiKey"] = "{env:DRAVIK_AI_API_KEY}";
  options["baseURL"] = opencode_base;
  options["includeUsage"] = true;
  options["requiresAuth"] = true;

  Json model_entry = Json::object();
  model_entry["id"] = model;
  model_entry["name"] = model;
  model_entry["providerID"] = kProviderId;
  Json models = Json::object();
  // The models map is keyed by the model id itself, and that id also appears in the entry.
  models[model] = std::move(model_entry);

  Json provider = Json::object();
  provider["name"] = kProviderName;
  provider["npm"] = "@ai-sdk/openai-compatible";
  provider["api"] = opencode_base;
  provider["options"] = std::move(options);
  provider["models"] = std::move(models);
  Json providers = Json::object();
  providers[kProviderId] = std::move(provider);

  Json document = Json::object();
  document["$schema"] = kOpencodeSchema;
  document["managedBy"] = kManagedByValue;
  // Model references take the form "<provider>/<model>", so model "m" gives "dravik-ai/m".
  document["model"] = std::string(kProviderId) + "/" + model;
  document["enabled_providers"] = Json::array({kProviderId});
  document["provider"] = std::move(providers);
  return document;
}

Json auth_document(const std::string& model, const std::string& gateway, std::string_view token) {
  Json listed = Json::object();
  listed["id"] = model;
  listed["owned_by"] = "tovimera";

  Json metadata = Json::object();
  metadata["baseURL"] = gateway;
  metadata["account"] = "TOVIMERA";
  metadata["userID"] = "tovimera-desktop";
  metadata["managedBy"] = kManagedByValue;
  // The listed models are stored as JSON text inside a string, not as an array, and the fetch time
  // as a decimal string of milliseconds.
  metadata["models"] = Json::array({std::move(listed)}).dump();
  metadata["models_fetched_at"] = std::to_string(unix_time_millis());

  Json entry = Json::object();
  entry["type"] = "api";
  entry["key"] = token;
  entry["metadata"] = std::move(metadata);
  Json document = Json::object();
  document[kProviderId] = std::move(entry);
  return document;
}

// opencode's files are shared with a user's own opencode: ours carry the
// marker at the top of `opencode.json` and in the dravik-ai entry's metadata.
bool opencode_config_written_by_system(std::string_view text) {
  // Only the top-level member is checked here; auth.json keeps its marker inside the dravik-ai
  // entry, hence the separate check below.
  return json_text_member_is(text, kManagedByKey, kManagedByValue);
}

// Every step must hold: a parsed object, an object under dravik-ai, an object under metadata, and
// a string marker equal to kManagedByValue. Anything else counts as the user's own file.
bool opencode_auth_written_by_system(std::string_view text) {
  const Result<Json> document = parse_json_text(text);
  if (!document || !document->is_object()) return false;
  const auto entry = document->find(kProviderId);
  if (entry == document->end() || !entry->is_object()) return false;
  const auto metadata = entry->find("metadata");
  if (metadata == entry->end() || !metadata->is_object()) return false;
  const auto marker = metadata->find(kManagedByKey);
  return marker != metadata->end() && marker->is_string() &&
         marker->get_ref<const std::string&>() == kManagedByValue;
}

}  // namespace

std::filesystem::path dravik_opencode_config_dir() {
  if (auto configured = raw_env("TOVIMERA_DRAVIK_OPENCODE_CONFIG_HOME")) return *configured;
  return home_dir() / ".config" / "opencode";
}

std::filesystem::path dravik_opencode_data_dir() {
  if (auto configured = raw_env("TOVIMERA_DRAVIK_OPENCODE_DATA_HOME")) return *configured;
  if (auto roaming = raw_env("APPDATA")) return std::filesystem::path(*roaming) / "opencode";
  return home_dir() / "AppData" / "Roaming" / "opencode";
}

std::string opencode_base_url(std::string_view gateway_base) {
  std::string base(trim_white_space(gateway_base));
  while (!base.empty() && base.back() == '/') base.pop_back();
  const size_t slash = base.rfind('/');
  if (slash != std::string::npos) {
    const std::string_view last = std::string_view(base).substr(slash + 1);
    if (last.size() == 2 && (last[0] == 'v' || last[0] == 'V') && last[1] == '1') return base;
  }
  return base + "/v1";
}

Result<MarketProfileApplyResult> write_managed_dravik_profile(std::string_view plan,
                                                              std::string_view session_token) {
  // An unknown plan fails before any path is resolved or any file written.
  Result<std::string> model = managed_model_for_plan(plan);
  if (!model) return std::move(model).take_error();
  const std::string gateway = gateway_base_url();
  const std::filesystem::path home = dravik_home();
  const std::filesystem::path profile_path = home / "tovimera-profile.json";
  const std::filesystem::path config_path = dravik_opencode_config_dir() / "opencode.json";
  const std::filesystem::path auth_path = dravik_opencode_data_dir() / "auth.json";

  // One change: opencode's pair and the profile file, which makes Dravik's
  // profile count as managed, last.
  ProfileFileSet files;
  // Only opencode.json gets the /v1 form of the base; auth.json and the profile file record the
  // gateway base as returned.
  files.add_json(config_path, opencode_document(*model, opencode_base_url(gateway)),
                 kPlainFileMode, opencode_config_written_by_system);
  files.add_json(auth_path, auth_document(*model, gateway, session_token), kSecretFileMode,
                 opencode_auth_written_by_system);
  // Unlike the opencode pair, the profile file is added without a recognition predicate.
  files.add_json(profile_path, profile_document(*model, gateway, session_token), kSecretFileMode);
  if (Status written = files.write(); !written) return std::move(written).take_error();

  // The reported base_url is the gateway base, not opencode's /v1 form.
  MarketProfileApplyResult result{
      .app_id = "dravik",
      .display_name = "Dravik",
      .profile = std::string(plan),
      .model = *model,
      .base_url = gateway,
      .config_dir = path_text(home),
      .files = {path_text(profile_path), path_text(config_path), path_text(auth_path)},
      .env_keys = {"DRAVIK_AI_API_KEY", "DRAVIK_AI_BASE_URL", "DRAVIK_AI_MODEL",
                   "DRAVIK_AI_PROFILE_PATH"},
  };
  return with_command_hint(std::move(result), kInstallHint);
}

}  // namespace tovimera
