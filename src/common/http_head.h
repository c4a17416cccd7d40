// Reading the head of an HTTP/1.1 reply: the pieces the account, mirror and
// update clients share. Each client keeps its own request writer, chunk
// decoder and texts.
#ifndef TOVIMERA_COMMON_HTTP_HEAD_H_
#define TOVIMERA_COMMON_HTTP_HEAD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tovimera {

// A reply split at its first empty line (CR LF CR LF).
struct HttpReplyParts {
  std::string_view head;  // status line and header lines, without the empty line
  std::string_view body;  // everything after the empty line
};

// Position of the first CR LF CR LF (the index of its first CR), if any.
std::optional<size_t> find_http_head_end(std::string_view reply);

// The reply split at the first CR LF CR LF; absent when there is none.
std::optional<HttpReplyParts> split_http_reply(std::string_view reply);

// The lines of a head: each ends at LF, one CR before the LF is removed.
std::vector<std::string_view> http_head_lines(std::string_view head);

// The second word of a status line (words are separated by runs of Unicode
// white space; white space at either end is skipped), unchecked; absent when
// the line has fewer than two words.
std::optional<std::string> parse_http_status_code(std::string_view status_line);

// An unsigned decimal number: one optional "+", then one or more ASCII
// digits, within the type's range. Status codes and URL ports are 16-bit,
// body lengths 64-bit.
std::optional<uint64_t> parse_u64_decimal(std::string_view text);
std::optional<uint16_t> parse_u16_decimal(std::string_view text);

// A chunk-size line's number (already trimmed): one optional "+", then
// hexadecimal digits that fit 64 bits. Errors: "cannot parse integer from
// empty string", "invalid digit found in string" (a lone sign included),
// "number too large to fit in target type".
[[nodiscard]] Result<uint64_t> parse_chunk_size(std::string_view text);

// The status of a reply head: its first line's second word read as an
// unsigned 16-bit number; absent when any of that is missing.
std::optional<uint16_t> http_status_of_head(std::string_view head);

// True when some line of the head (status line included) is exactly
// "transfer-encoding: chunked", ASCII letter case aside: no extra blank, no
// list of codings.
bool is_chunked_head(std::string_view head);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_HTTP_HEAD_H_
