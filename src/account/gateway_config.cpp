/*
 * Builds the built-in account service addresses from build settings and reads gateway addresses
 * from environment variables. failover_base_for picks the failover base: an explicit variable
 * wins, then the built-in pair is matched.
 */
#include "account/gateway_config.h"

#include "build_settings.h"
#include "common/ascii_case.h"
#include "common/env.h"

namespace tovimera {
namespace {

// Strips every trailing slash, so "x//" becomes "x" and "///" becomes empty.
std::string_view without_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string built_in_account_base() {
  return "http://" + std::string(build_settings::kAccountHost) + ":9999/api/tovimera";
}

std::string built_in_account_failover_base() {
  return "http://" + std::string(build_settings::kAccountFailoverHost) + ":8000/api/tovimera";
}

std::optional<std::string> address_from_env(std::string_view name) {
  const std::optional<std::string> value = optional_env(name);
  if (!value) return std::nullopt;
  const std::string_view cleaned = without_trailing_slashes(*value);
  // A value made only of slashes counts as unset.
  if (cleaned.empty()) return std::nullopt;
  return std::string(cleaned);
}

bool names_local_backend(std::string_view address) {
  return equals_ignoring_ascii_case(address, "local");
}

std::optional<std::string> failover_base_for(std::string_view base_url) {
  if (const std::optional<std::string> failover =
          address_from_env("TOVIMERA_ACCOUNT_GATEWAY_FAILOVER_URL")) {
    // Any of these words, in any letter case, turns failover off even though the variable is set.
    for (const std::string_view off : {"off", "none", "disabled"}) {
      if (equals_ignoring_ascii_case(*failover, off)) return std::nullopt;
    }
    return failover;
  }
  // Comparing after trimming means a primary of the built-in base with a trailing "/" still gets
  // the built-in failover.
  if (without_trailing_slashes(base_url) == built_in_account_base()) {
    return built_in_account_failover_base();
  }
  return std::nullopt;
}

}  // namespace tovimera
