// The proxy-core plan's steps, open to its tests: the configuration it reads
// from the environment, applying a given configuration, the runtime of a
// real executable and the two text checks.
#ifndef TOVIMERA_ORCHESTRATOR_PROXY_CORE_INTERNAL_H_
#define TOVIMERA_ORCHESTRATOR_PROXY_CORE_INTERNAL_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "orchestrator/proxy_core_records.h"

namespace tovimera {

// What the plan reads from the environment, in the order it reads it.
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

Result<ProxyCoreApplyResult> apply_proxy_core_policy(ProxyCoreConfig config);

ExecutableRecord build_proxy_core_result(const ProxyCoreConfig& config,
                                         const std::filesystem::path& executable_path,
                                         const std::optional<std::filesystem::path>& source_path,
                                         std::string actual_sha256, std::string message);

// The variable as a port: optional "+", ASCII digits, at most 65535, after
// trimming; anything else (or unset) gives the default.
uint16_t env_port(std::string_view variable, uint16_t default_port);

// Exactly 64 ASCII hexadecimal digits, else "proxy core sha256 is invalid".
Status check_sha256_text(std::string_view text);

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_PROXY_CORE_INTERNAL_H_
