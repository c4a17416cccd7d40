// Reading the files compiled into the program: lookup by key, Brotli
// decoding and the content type a page asset is served with.
#ifndef TOVIMERA_SHELL_CORE_PACKAGED_ASSETS_H_
#define TOVIMERA_SHELL_CORE_PACKAGED_ASSETS_H_

#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell_core/embedded_file.h"

namespace tovimera {

// The decoded content of the file under `key` in `files`.
Result<std::string> read_embedded_file(std::span<const EmbeddedFile> files, std::string_view key);

// Decodes one complete Brotli stream.
Result<std::string> brotli_decode(std::span<const unsigned char> compressed);

// The MIME type for an asset key, by its extension.
std::string_view asset_mime_type(std::string_view key);

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_CORE_PACKAGED_ASSETS_H_
