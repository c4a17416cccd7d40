#include "shell_core/external_link.h"

#include <array>

namespace tovimera {
namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool is_openable_external_link(std::string_view url) {
  // Prefixes are case-sensitive, as in the pattern.
  constexpr std::array<std::string_view, 4> kPrefixes = {"mailto:", "tel:", "http://", "https://"};
  for (std::string_view prefix : kPrefixes) {
    if (!url.starts_with(prefix)) continue;
    const std::string_view rest = url.substr(prefix.size());
    // "\w" then ".+": the character after the word character must exist and
    // not be a line feed; what follows it is free.
    if (rest.size() >= 2 && is_word_char(rest[0]) && rest[1] != '\n') return true;
  }
  return false;
}

}  // namespace tovimera
