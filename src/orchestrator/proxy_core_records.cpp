#include "orchestrator/proxy_core_records.h"

#include <utility>

#include "common/paths.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

const std::string& as_text(const std::string& text) { return text; }
std::string as_text(const fs::path& path) { return path_text(path); }
const std::optional<std::string>& as_text(const std::optional<std::string>& text) { return text; }
std::optional<std::string> as_text(const std::optional<fs::path>& path) {
  if (!path) return std::nullopt;
  return path_text(*path);
}

// The eleven runtime keys, shared by the policy file's "runtime" object (which
// holds paths) and the apply result (which holds their texts).
template <typename Runtime>
void put_runtime_fields(Json& json, const Runtime& runtime) {
  json["version"] = runtime.version;
  json["install_dir"] = as_text(runtime.install_dir);
  json["executable_path"] = json_optional(as_text(runtime.executable_path));
  json["source_path"] = json_optional(as_text(runtime.source_path));
  json["expected_sha256"] = json_optional(runtime.expected_sha256);
  json["actual_sha256"] = json_optional(runtime.actual_sha256);
  json["installed"] = runtime.installed;
  json["verified"] = runtime.verified;
  json["fallback"] = runtime.fallback;
  json["command"] = json_list(runtime.command);
  json["message"] = runtime.message;
}

}  // namespace

Json ProxyCorePolicy::to_json() const {
  Json json = Json::object();
  json["subscription_url_present"] = subscription_url_present;
  json["mode"] = mode;
  json["codex_only"] = codex_only;
  json["native_frontend_visible"] = native_frontend_visible;
  json["local_http_port"] = local_http_port;
  json["local_socks_port"] = local_socks_port;
  json["allowed_processes"] = json_list(allowed_processes);
  return json;
}

Json ProxyCoreRuntime::to_json() const {
  Json json = Json::object();
  put_runtime_fields(json, *this);
  return json;
}

Json ProxyCoreApplyResult::to_json() const {
  Json json = Json::object();
  json["config_path"] = config_path;
  json["policy"] = policy.to_json();
  put_runtime_fields(json, *this);
  return json;
}

ProxyCoreApplyResult ProxyCoreApplyResult::from_runtime(std::string config_path,
                                                        ProxyCorePolicy policy,
                                                        ProxyCoreRuntime runtime) {
  return ProxyCoreApplyResult{
      .config_path = std::move(config_path),
      .policy = std::move(policy),
      .version = std::move(runtime.version),
      .install_dir = path_text(runtime.install_dir),
      .executable_path = as_text(runtime.executable_path),
      .source_path = as_text(runtime.source_path),
      .expected_sha256 = std::move(runtime.expected_sha256),
      .actual_sha256 = std::move(runtime.actual_sha256),
      .installed = runtime.installed,
      .verified = runtime.verified,
      .fallback = runtime.fallback,
      .command = std::move(runtime.command),
      .message = std::move(runtime.message),
  };
}

}  // namespace tovimera
