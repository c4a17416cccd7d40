/*
 * Finds an embedded file by its exact key, decodes its Brotli bytes into a string, and picks a
 * content type from the key's ending. read_embedded_file passes the first matching entry's bytes
 * to brotli_decode, so a damaged file reports a decoding error and not "asset not found".
 */
#include "shell_core/packaged_assets.h"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <utility>

namespace tovimera {

Result<std::string> read_embedded_file(std::span<const EmbeddedFile> files, std::string_view key) {
  for (const EmbeddedFile& file : files) {
    // Keys compare byte for byte and case-sensitively; if two entries share a key, the first one
    // wins.
    if (file.key == key) return brotli_decode({file.compressed, file.compressed_size});
  }
  return Error{"asset not found: " + std::string(key)};
}

Result<std::string> brotli_decode(std::span<const unsigned char> compressed) {
  // The unique_ptr frees the decoder on every return path, error paths included.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return Error{"brotli: cannot create a decoder"};
  std::string out;
  size_t available_in = compressed.size();
  const uint8_t* next_in = compressed.data();
  // One 64 KiB buffer is reused each round; after each call, whatever the decoder wrote into it is
  // appended to `out`.
  std::array<uint8_t, 64 * 1024> buffer;
  for (;;) {
    size_t available_out = buffer.size();
    uint8_t* next_out = buffer.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // The output is appended before the result is checked, so the last round's bytes are kept. For
    // example, a 100 KiB file gives 65536 bytes with NEEDS_MORE_OUTPUT, then 36864 bytes with
    // SUCCESS.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes left over after a complete stream are rejected, so they cannot follow a valid file
        // unnoticed.
        if (available_in != 0) return Error{"brotli: data after the end of the stream"};
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // The whole input was given at once, so a request for more input means the stream was cut
      // short.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return Error{"brotli: truncated stream"};
      case BROTLI_DECODER_RESULT_ERROR:
        return Error{std::string("brotli: ") +
                     BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get()))};
    }
  }
}

std::string_view asset_mime_type(std::string_view key) {
  constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},       {".js", "text/javascript"}, {".css", "text/css"},
      {".png", "image/png"},        {".svg", "image/svg+xml"},  {".ico", "image/x-icon"},
      {".json", "application/json"}, {".woff2", "font/woff2"},
  };
  for (const auto& [extension, type] : kTypes) {
    // Suffixes match case-sensitively, so "/logo.PNG" falls through to the default.
    if (key.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace tovimera
