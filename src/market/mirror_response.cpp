/*
 * Reads the mirror's reply head for chunked framing and a Content-Length value, and builds the
 * error values a mirror fetch reports; the four functions keep no state and can be called in any
 * order.
 */
#include "market/mirror_response.h"

#include <string>

#include "common/http_head.h"
#include "common/ascii_case.h"
#include "common/text.h"

namespace tovimera {

bool mirror_response_is_chunked(std::string_view header_text) { return is_chunked_head(header_text); }

std::optional<uint64_t> mirror_content_length(std::string_view header_text) {
  for (const std::string_view line : http_head_lines(header_text)) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (!equals_ignoring_ascii_case(trim_white_space(line.substr(0, colon)), "content-length")) {
      continue;
    }
    // The first line whose trimmed name matches and whose value parses wins, so "Content-Length:
    // x" followed by "content-length: 12" gives 12, and a later second length is ignored.
    if (std::optional<uint64_t> length = parse_u64_decimal(trim_white_space(line.substr(colon + 1)))) {
      return length;
    }
  }
  return std::nullopt;
}

Error mirror_read_error(Error io_error) {
  // Only kOther is mapped to kTransport; any other code, such as kTimeout, passes through
  // unchanged.
  const ErrorCode code = io_error.code == ErrorCode::kOther ? ErrorCode::kTransport : io_error.code;
  return Error{code, "controlled mirror read failed: " + io_error.text};
}

Error mirror_missing_status_error() {
  return Error{ErrorCode::kTransport, "controlled mirror response missing status"};
}

}  // namespace tovimera
