// The proxy-core plan: each start of the managed environment decides which
// proxy-core executable the `proxy-core` service runs and with which command
// line, can install a verified copy from a configured source file, and writes
// the proxy core's policy file. Everything is read afresh from the
// environment on every call.
#ifndef TOVIMERA_ORCHESTRATOR_PROXY_CORE_H_
#define TOVIMERA_ORCHESTRATOR_PROXY_CORE_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

struct ProxyCoreConfig {
  std::filesystem::path policy_path;
  std::string version;
  std::filesystem::path install_dir;
  std::string executable_name;
  std::optional<std::filesystem::path> source_path;
  std::optional<std::string> expected_sha256;
  std::optional<std::vector<std::string>> command_override;
  std::vector<std::string> run_args;
  bool require_proxy_core = false;
};

struct ProxyCorePolicy {
  bool subscription_url_present = true;
  std::string mode;
  bool codex_only = true;
  bool native_frontend_visible = false;
  uint16_t local_http_port = 0;
  uint16_t local_socks_port = 0;
  std::vector<std::string> allowed_processes;

  Json to_json() const;
};

// The outcome of choosing the executable.
struct ProxyCoreRuntime {
  std::string version;
  std::filesystem::path install_dir;
  std::optional<std::filesystem::path> executable_path;
  std::optional<std::filesystem::path> source_path;
  std::optional<std::string> expected_sha256;
  std::optional<std::string> actual_sha256;
  bool installed = false;
  bool verified = false;
  bool fallback = false;
  // The `proxy-core` service's command line, program first.
  std::vector<std::string> command;
  std::string message;

  // The "runtime" object of the policy file.
  Json to_json() const;
};

struct ProxyCoreApplyResult {
  std::string config_path;
  ProxyCorePolicy policy;
  std::string version;
  std::string install_dir;
  std::optional<std::string> executable_path;
  std::optional<std::string> source_path;
  std::optional<std::string> expected_sha256;
  std::optional<std::string> actual_sha256;
  bool installed = false;
  bool verified = false;
  bool fallback = false;
  std::vector<std::string> command;
  std::string message;

  Json to_json() const;
};

// Reads the configuration and applies it. On error no policy file is written
// and a policy file written earlier stays as it was.
Result<ProxyCoreApplyResult> load_proxy_core_plan();

Result<ProxyCoreApplyResult> apply_proxy_core_policy(ProxyCoreConfig config);

ProxyCoreRuntime build_proxy_core_result(const ProxyCoreConfig& config,
                                         const std::filesystem::path& executable_path,
                                         std::optional<std::filesystem::path> source_path,
                                         std::string actual_sha256, std::string message);

// The variable as a port: optional "+", ASCII digits, at most 65535, after
// trimming; anything else (or unset) gives the default.
uint16_t env_port(std::string_view variable, uint16_t default_port);

// Exactly 64 ASCII hexadecimal digits, else "proxy core sha256 is invalid".
Status check_sha256_text(std::string_view text);

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_PROXY_CORE_H_
