/*
 * A resumable state machine for chunked bodies: feed steps through each chunk's size line, its
 * data and the two bytes after it. Since all progress lives in the members, the stream may be fed
 * in any split, and data slices reach `output` as they arrive. end_size_line turns a finished line
 * into the next state, and finish maps the state at the body's end to a result.
 * decode_chunked_body runs both over a body held whole in memory.
 */
#include "common/chunk_decoder.h"

#include <algorithm>
#include <limits>

#include "common/http_head.h"
#include "common/text.h"

namespace tovimera {
namespace {

// A size line is a few hex digits; a longer one is kept only in part so a
// peer cannot fill memory with it. It can never be a valid size.
constexpr size_t kMaxSizeLine = 64 * 1024;

}  // namespace

void ChunkDecoder::feed(std::string_view bytes, const Output& output) {
  while (!bytes.empty()) {
    switch (state_) {
      case State::kDone:
      case State::kFailed:
        return;
      case State::kSizeLine: {
        const char c = bytes.front();
        bytes.remove_prefix(1);
        ++consumed_;
        // A line ends only at CR LF. A bare LF is kept as a line byte and later makes the size
        // invalid.
        if (c == '\n' && (size_line_.ends_with('\r'))) {
          size_line_.pop_back();
          end_size_line();
        } else if (size_line_.size() < kMaxSizeLine) {
          size_line_ += c;
        } else {
          // Keep the last byte so a CR LF is still seen.
          size_line_too_long_ = true;
          size_line_.back() = c;
        }
        break;
      }
      case State::kData: {
        // Takes at most what is left of the chunk. The rest of this buffer belongs to the trailing
        // bytes and the next size line.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, bytes.size()));
        output(bytes.substr(0, take));
        bytes.remove_prefix(take);
        consumed_ += take;
        remaining_ -= take;
        if (remaining_ == 0) {
          state_ = State::kAfterData;
          // remaining_ is reused to count the two bytes after the data; they are skipped without
          // checking that they are CR LF.
          remaining_ = 2;
        }
        break;
      }
      case State::kAfterData: {
        const size_t skip = static_cast<size_t>(std::min<uint64_t>(remaining_, bytes.size()));
        bytes.remove_prefix(skip);
        consumed_ += skip;
        remaining_ -= skip;
        if (remaining_ == 0) state_ = State::kSizeLine;
        break;
      }
    }
  }
}

void ChunkDecoder::end_size_line() {
  // An over-long line always fails, with the same reason a bad digit would give.
  Result<uint64_t> size = size_line_too_long_
                              ? Result<uint64_t>(Error{"invalid digit found in string"})
                              : parse_chunk_size(trim_white_space(lossy_utf8(size_line_)));
  size_line_.clear();
  size_line_too_long_ = false;
  if (!size.ok()) {
    error_ = "invalid chunk size: " + size.error();
    state_ = State::kFailed;
  } else if (*size == 0) {
    state_ = State::kDone;
  } else if (*size > std::numeric_limits<uint64_t>::max() - consumed_) {
    error_ = "chunk size overflow";
    state_ = State::kFailed;
  } else {
    remaining_ = *size;
    state_ = State::kData;
  }
}

Status ChunkDecoder::finish() const {
  switch (state_) {
    case State::kDone:
      return ok_status();
    case State::kFailed:
      return Error{error_};
    case State::kSizeLine:
      return Error{"chunked body missing size line"};
    case State::kData:
    case State::kAfterData:
      break;
  }
  // Reached from kData or kAfterData: the body ended inside a chunk's data or its two trailing
  // bytes.
  return Error{"chunked body truncated"};
}

Result<std::string> decode_chunked_body(std::string_view body) {
  std::string decoded;
  ChunkDecoder decoder;
  decoder.feed(body, [&](std::string_view data) { decoded.append(data); });
  if (Status finished = decoder.finish(); !finished.ok()) return std::move(finished).take_error();
  return decoded;
}

}  // namespace tovimera
