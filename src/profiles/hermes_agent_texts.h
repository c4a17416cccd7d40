// The texts of Hermes Agent's `.env` and `config.yaml`: each value quoted
// the same way, inside double quotes with backslashes and quotes escaped.
// A value with a line break or other control character would end its line
// early and let the rest be read as a setting of its own, so it is refused
// before anything is written.
#ifndef TOVIMERA_PROFILES_HERMES_AGENT_TEXTS_H_
#define TOVIMERA_PROFILES_HERMES_AGENT_TEXTS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace tovimera {

using EnvPair = std::pair<std::string, std::string>;

// `value` with every "\" doubled and every '"' preceded by "\", in quotes.
std::string quote_env_value(std::string_view value);

// One "KEY=<quoted value>" line per pair, in order.
std::vector<std::string> format_env_lines(const std::vector<EnvPair>& pairs);
std::vector<std::string> format_custom_env_lines(const std::vector<EnvPair>& pairs);

// The lines joined with line feeds (the file writer adds the last one).
std::string join_lines(const std::vector<std::string>& lines);

// Refuses a pair whose value holds a control character (line breaks, tab,
// NUL, DEL, C1 controls) or a Unicode line or paragraph separator:
// "<KEY> value must not contain a line break or other control character".
Status check_env_values(const std::vector<EnvPair>& pairs);

// What fills one `config.yaml`: the provider key, its name, and the rest.
struct HermesConfigValues {
  std::string comment;          // the first line, "# ..."
  std::string provider_key;     // mapping key under `providers`, written quoted
  std::string provider_name;    // `name` of the provider entries
  std::string inference_provider;  // "custom:<provider id>"
  std::string model;
  std::string base_url;
  std::string api_mode;
  std::string key_env;
};

// The twenty lines of `config.yaml`, trimmed at the end.
std::string hermes_config_yaml(const HermesConfigValues& values);

}  // namespace tovimera

#endif  // TOVIMERA_PROFILES_HERMES_AGENT_TEXTS_H_
