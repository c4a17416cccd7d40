/*
 * Reads environment variables in layers. raw_env gives the bytes as getenv returns them, and
 * utf8_env drops values that are not valid UTF-8. optional_env also trims and drops blank values,
 * and env_flag_truthy reads a switch from that. environment_entries copies the whole environ list.
 */
#include "common/env.h"

#include <cstdlib>

#include "common/text.h"

extern char** environ;

namespace tovimera {

std::optional<std::string> raw_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> utf8_env(std::string_view name) {
  std::optional<std::string> value = raw_env(name);
  if (value && !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

std::optional<std::string> optional_env(std::string_view name) {
  std::optional<std::string> value = utf8_env(name);
  if (!value) return std::nullopt;
  const std::string_view trimmed = trim_white_space(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

bool env_flag_truthy(std::string_view name) {
  const std::optional<std::string> value = optional_env(name);
  if (!value) return false;
  // The match is exact after trimming, so "True" or "on" count as off.
  return *value == "1" || *value == "yes" || *value == "YES" || *value == "true" ||
         *value == "TRUE";
}

std::vector<std::string> environment_entries() {
  std::vector<std::string> entries;
  // environ ends with a null pointer.
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

}  // namespace tovimera
