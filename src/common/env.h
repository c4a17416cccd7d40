// Every environment read of the system goes through here.
#ifndef TOVIMERA_COMMON_ENV_H_
#define TOVIMERA_COMMON_ENV_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovimera {

// The value exactly as the operating system holds it: set even when empty,
// untrimmed, any bytes. For path-valued variables.
std::optional<std::string> raw_env(std::string_view name);

// raw_env, but a value that is not valid UTF-8 counts as unset.
std::optional<std::string> utf8_env(std::string_view name);

// The value trimmed of Unicode white space; absent when unset, not valid
// UTF-8, or blank after trimming. For text settings (URLs, versions, ...).
std::optional<std::string> optional_env(std::string_view name);

// An on/off switch: on for exactly "1", "yes", "YES", "true" or "TRUE" after
// trimming; every other value, and an unset variable, is off.
bool env_flag_truthy(std::string_view name);

// The whole environment as "NAME=value" entries, in the operating system's
// order: the base of a child process's environment.
std::vector<std::string> environment_entries();

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_ENV_H_
