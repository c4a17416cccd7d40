/*
 * Builds the four managed service entries, each defaulting to the keep-alive placeholder. It also
 * works out a service's command from its override variable on every call, falling back to the
 * default.
 */
#include "orchestrator/managed_service_spec.h"

#include <optional>
#include <string_view>

#include "common/env.h"
#include "common/text.h"
#include "platform/keep_alive_command.h"

namespace tovimera {

std::vector<std::string> ManagedServiceSpec::command() const {
  const std::optional<std::string> value = optional_env(command_env);
  // When optional_env gives nothing, the stored default is returned as it stands. Otherwise the
  // value is split at white space with no quoting, so "core  --port 9" becomes {"core", "--port",
  // "9"}.
  if (!value) return default_command;
  std::vector<std::string> words;
  for (std::string_view word : split_white_space(*value)) words.emplace_back(word);
  return words;
}

std::vector<ManagedServiceSpec> managed_service_specs() {
  std::vector<ManagedServiceSpec> specs;
  for (const auto& [name, variable] : {std::pair{"proxy-core", "VIMERA_PROXY_CMD"},
                                       std::pair{"switch-core", "VIMERA_SWITCH_CMD"},
                                       std::pair{"codex-bundle", "VIMERA_CODEX_CMD"},
                                       std::pair{"openclaw-bundle", "VIMERA_OPENCLAW_CMD"}}) {
    specs.push_back(ManagedServiceSpec{name, variable, keep_alive_placeholder_command()});
  }
  return specs;
}

}  // namespace tovimera
