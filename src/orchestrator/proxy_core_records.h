// What the proxy-core plan decided, as the policy file, the status snapshot
// and the page show it: the policy, the executable chosen with its digests,
// and the command line the `proxy-core` service runs.
#ifndef TOVIMERA_ORCHESTRATOR_PROXY_CORE_RECORDS_H_
#define TOVIMERA_ORCHESTRATOR_PROXY_CORE_RECORDS_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json_record.h"

namespace tovimera {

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

  // The runtime with its paths as text, and where the policy file went.
  static ProxyCoreApplyResult from_runtime(std::string config_path, ProxyCorePolicy policy,
                                           ProxyCoreRuntime runtime);
  Json to_json() const;
};

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_PROXY_CORE_RECORDS_H_
