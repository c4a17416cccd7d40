// Reading the controlled mirror's reply head, and the texts its failures
// share. The status line, line split and chunk decoder are the ones the
// system's HTTP clients share; these are the mirror's own header rules.
#ifndef TOVIMERA_MARKET_MIRROR_RESPONSE_H_
#define TOVIMERA_MARKET_MIRROR_RESPONSE_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// Some header line (status line included) is exactly
// "transfer-encoding: chunked", ASCII letter case aside.
bool mirror_response_is_chunked(std::string_view header_text);

// The first "Content-Length" line (name trimmed, ASCII case aside) whose
// trimmed value is an unsigned 64-bit decimal number ("+" allowed); lines
// with an unreadable value are passed over.
std::optional<uint64_t> mirror_content_length(std::string_view header_text);

// "controlled mirror read failed: <the error's text>", keeping its kind when
// it has one (a rule that ended a slow body stays kTimeout), else kTransport.
Error mirror_read_error(Error io_error);

// "controlled mirror response missing status" (kTransport).
Error mirror_missing_status_error();

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_MIRROR_RESPONSE_H_
