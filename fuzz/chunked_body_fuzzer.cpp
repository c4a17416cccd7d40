// The chunk readers: the decoder the update client and the mirror share gives
// the same answer whole and fed in two pieces; the account client's decoder
// never faults.
#include "account/gateway_http.h"
#include "common/chunk_decoder.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tovimera;
  const std::string_view body = fuzz::input_text(data, size);
  const Result<std::string> whole = decode_chunked_body(body);

  ChunkDecoder decoder;
  std::string streamed;
  const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  const auto keep = [&](std::string_view piece) { streamed.append(piece); };
  decoder.feed(body.substr(0, cut), keep);
  decoder.feed(body.substr(cut), keep);
  const Status finished = decoder.finish();
  fuzz::check(whole.ok() == finished.ok(), "whole and streamed agree on success");
  if (whole.ok()) fuzz::check(*whole == streamed, "whole and streamed agree on the bytes");
  if (!whole.ok()) fuzz::check(whole.error() == finished.error(), "whole and streamed agree on the error");

  (void)decode_http_body("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", body);
  return 0;
}
