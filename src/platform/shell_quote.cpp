/*
 * Wraps text in single quotes; each apostrophe closes the quote, adds \' and reopens it: it's
 * becomes 'it'\''s'.
 */
#include "platform/shell_quote.h"

namespace tovimera {

std::string shell_single_quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

}  // namespace tovimera
