// The shared readers of an HTTP reply head: the split at the empty line, the
// lines, the status and the chunked test.
#include "common/http_head.h"
#include "common/text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tovimera;
  const std::string_view reply = fuzz::input_text(data, size);
  const std::optional<HttpReplyParts> parts = split_http_reply(reply);
  fuzz::check(parts.has_value() == find_http_head_end(reply).has_value(), "split and head end agree");
  const std::string head = lossy_utf8(parts ? parts->head : reply);
  for (std::string_view line : http_head_lines(head)) {
    (void)parse_http_status_code(line);
    (void)parse_u16_decimal(line);
  }
  (void)http_status_of_head(head);
  (void)is_chunked_head(head);
  (void)parse_chunk_size(trim_white_space(head));
  return 0;
}
