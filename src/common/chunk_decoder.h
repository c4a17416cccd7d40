// The decoder of the chunked transfer coding that the update client and the
// controlled-mirror downloader share (their rules and texts are the same; the
// account client keeps its own, which differs). It is fed as bytes arrive so
// that bodies of any size stream to disk: no chunk extensions, the two bytes
// after each chunk's data skipped unexamined, nothing read after the
// zero-size chunk.
#ifndef TOVIMERA_COMMON_CHUNK_DECODER_H_
#define TOVIMERA_COMMON_CHUNK_DECODER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

class ChunkDecoder {
 public:
  using Output = std::function<void(std::string_view data)>;

  // Decodes the next body bytes, handing chunk data to `output`. After the
  // zero-size chunk or an error, further bytes are ignored.
  void feed(std::string_view bytes, const Output& output);

  // Once the body has ended: nothing when the zero-size chunk was read, else
  // "chunked body missing size line", "invalid chunk size: <reason>",
  // "chunk size overflow" or "chunked body truncated".
  [[nodiscard]] Status finish() const;

  // True once the zero-size chunk or an error ended the decoding: the rest
  // of the stream can only be ignored, so a reader may stop here.
  bool ended() const { return state_ == State::kDone || state_ == State::kFailed; }

 private:
  enum class State { kSizeLine, kData, kAfterData, kDone, kFailed };

  void end_size_line();

  State state_ = State::kSizeLine;
  std::string size_line_;
  bool size_line_too_long_ = false;
  uint64_t consumed_ = 0;   // body bytes read so far
  uint64_t remaining_ = 0;  // of the current chunk's data, or of the two bytes after it
  std::string error_;
};

// The whole chunked body decoded at once.
[[nodiscard]] Result<std::string> decode_chunked_body(std::string_view body);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_CHUNK_DECODER_H_
