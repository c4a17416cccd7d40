/*
 * Formats the hermes_agent .env lines and config.yaml text from plain values, and vets env values
 * before anything is written. Every value goes through quoted, so both files share one escaping.
 * holds_control_character decodes UTF-8 by hand, so it catches Unicode separators and C1 controls
 * as well as ASCII ones.
 */
#include "profiles/hermes_agent_texts.h"

#include "common/text.h"

namespace tovimera {
namespace {

// The escape of a quoted value, without the enclosing quotes.
std::string escape_value(std::string_view value) {
  // Example: a"b\c becomes a\"b\\c. The reserve is only a lower bound, since each escape adds a
  // byte.
  std::string escaped;
  escaped.reserve(value.size());
  for (char c : value) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool is_control_or_line_break(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Bytes that are not valid UTF-8 are refused as well: a broken sequence
// could carry a raw line feed past the decoder below.
bool holds_control_character(std::string_view text) {
  if (!is_valid_utf8(text)) return true;
  // The decode below depends on the validity check above: it trusts each lead byte's length and
  // indexes text[i + k] directly. Example: U+2028 arrives as E2 80 A8. Lead E2 gives 0x2, then
  // (0x2 << 6) | 0x00 = 0x80, then (0x80 << 6) | 0x28 = 0x2028, which is refused.
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    char32_t c = 0;
    size_t length = 1;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      c = lead & 0x1F;
      length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0F;
      length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      c = lead & 0x07;
      length = 4;
    }
    for (size_t k = 1; k < length; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (is_control_or_line_break(c)) return true;
    i += length;
  }
  return false;
}

std::string quoted(std::string_view value) { return "\"" + escape_value(value) + "\""; }

// Example: key_value(2, "default", "m") gives two spaces followed by default: "m".
std::string key_value(int indent, std::string_view key, std::string_view value) {
  return std::string(indent, ' ') + std::string(key) + ": " + quoted(value);
}

std::string opens(int indent, std::string_view key) {
  return std::string(indent, ' ') + std::string(key) + ":";
}

}  // namespace

std::string quote_env_value(std::string_view value) { return quoted(value); }

std::vector<std::string> format_env_lines(const std::vector<EnvPair>& pairs) {
  std::vector<std::string> lines;
  lines.reserve(pairs.size());
  for (const auto& [key, value] : pairs) lines.push_back(key + "=" + quote_env_value(value));
  return lines;
}

std::vector<std::string> format_custom_env_lines(const std::vector<EnvPair>& pairs) {
  return format_env_lines(pairs);
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // A line feed goes only between lines, so the text has none at the end, and an empty vector
    // gives an empty string.
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

Status check_env_values(const std::vector<EnvPair>& pairs) {
  // Pairs are checked in order, and the first offending value names its key in the error; keys
  // themselves are not checked.
  for (const auto& [key, value] : pairs) {
    if (holds_control_character(value)) {
      return Error{key + " value must not contain a line break or other control character"};
    }
  }
  return ok_status();
}

std::string hermes_config_yaml(const HermesConfigValues& values) {
  // model.provider carries inference_provider, the "custom:<id>" form, while the providers map is
  // keyed by the bare provider_key. custom_providers repeats the name, URL, mode, key variable and
  // model as a single list entry.
  const std::vector<std::string> lines = {
      values.comment,
      opens(0, "model"),
      key_value(2, "default", values.model),
      key_value(2, "provider", values.inference_provider),
      key_value(2, "base_url", values.base_url),
      key_value(2, "api_mode", values.api_mode),
      opens(0, "providers"),
      // Quoted: ids like 123, true, null or 0x1f would otherwise read back
      // as a number, a flag or nothing, and model.provider would name no key.
      opens(2, quoted(values.provider_key)),
      key_value(4, "name", values.provider_name),
      key_value(4, "api", values.base_url),
      key_value(4, "api_mode", values.api_mode),
      key_value(4, "key_env", values.key_env),
      opens(4, "models"),
      std::string(6, ' ') + "- " + quoted(values.model),
      opens(0, "custom_providers"),
      std::string(2, ' ') + "- name: " + quoted(values.provider_name),
      key_value(4, "base_url", values.base_url),
      key_value(4, "api_mode", values.api_mode),
      key_value(4, "key_env", values.key_env),
      key_value(4, "model", values.model),
  };
  std::string text = join_lines(lines);
  return std::string(trim_white_space(text));
}

}  // namespace tovimera
