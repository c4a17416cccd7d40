/*
 * Splits a raw HTTP reply into head and body, breaks the head into lines, and reads the status
 * code, decimal numbers and hexadecimal chunk sizes from them. All returned views point into the
 * caller's buffer and stay valid only as long as it does. The numeric parsers refuse overflow
 * instead of wrapping.
 */
#include "common/http_head.h"

#include <limits>

#include "common/ascii_case.h"
#include "common/text.h"

namespace tovimera {

std::optional<size_t> find_http_head_end(std::string_view reply) {
  // The index of the first CR; split_http_reply adds 4 to step over all four bytes, so "HTTP/1.1
  // 200 OK\r\n\r\nhi" ends at 15 and its body is "hi".
  const size_t end = reply.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  return end;
}

std::optional<HttpReplyParts> split_http_reply(std::string_view reply) {
  const std::optional<size_t> end = find_http_head_end(reply);
  if (!end) return std::nullopt;
  return HttpReplyParts{reply.substr(0, *end), reply.substr(*end + 4)};
}

std::vector<std::string_view> http_head_lines(std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    // A CR is removed only when a LF follows it, so a last line with no LF keeps its trailing CR.
    // A head ending in LF gives no empty last line, because the loop stops once the head is empty.
    if (line.ends_with('\r') && end != std::string_view::npos) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    head.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> parse_http_status_code(std::string_view status_line) {
  const std::vector<std::string_view> words = split_white_space(status_line);
  if (words.size() < 2) return std::nullopt;
  return std::string(words[1]);
}

std::optional<uint64_t> parse_u64_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // value * 10 + digit fits exactly when value <= (max - digit) / 10, so the check runs before
    // the multiply and never wraps.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<uint16_t> parse_u16_decimal(std::string_view text) {
  const std::optional<uint64_t> value = parse_u64_decimal(text);
  if (!value || *value > std::numeric_limits<uint16_t>::max()) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

Result<uint64_t> parse_chunk_size(std::string_view text) {
  if (text.empty()) return Error{"cannot parse integer from empty string"};
  if (text.starts_with('+')) text.remove_prefix(1);
  // A lone "+" passes the emptiness check above and is reported as a bad digit, not as an empty
  // string.
  if (text.empty()) return Error{"invalid digit found in string"};
  uint64_t value = 0;
  for (const char c : text) {
    uint64_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint64_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint64_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint64_t>(c - 'A' + 10);
    } else {
      return Error{"invalid digit found in string"};
    }
    // The same bound as the decimal parser, with base 16.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 16) {
      return Error{"number too large to fit in target type"};
    }
    value = value * 16 + digit;
  }
  return value;
}

std::optional<uint16_t> http_status_of_head(std::string_view head) {
  const std::vector<std::string_view> lines = http_head_lines(head);
  if (lines.empty()) return std::nullopt;
  const std::optional<std::string> code = parse_http_status_code(lines.front());
  if (!code) return std::nullopt;
  // The code's length is not checked: "70000" is absent because it exceeds 16 bits, but "2000" is
  // returned.
  return parse_u16_decimal(*code);
}

bool is_chunked_head(std::string_view head) {
  for (const std::string_view line : http_head_lines(head)) {
    // The whole line must match, so "Transfer-Encoding:chunked" or "gzip, chunked" count as not
    // chunked.
    if (equals_ignoring_ascii_case(line, "transfer-encoding: chunked")) return true;
  }
  return false;
}

}  // namespace tovimera
