// A file compiled into the program, Brotli-compressed, under its key. The
// tables are generated at build time from the ui/ and icons/ folders.
#ifndef TOVIMERA_SHELL_CORE_EMBEDDED_FILE_H_
#define TOVIMERA_SHELL_CORE_EMBEDDED_FILE_H_

#include <cstddef>
#include <span>
#include <string_view>

namespace tovimera {

struct EmbeddedFile {
  std::string_view key;  // "/index.html", "/assets/tovimera-logo.png", ...
  const unsigned char* compressed;
  size_t compressed_size;
};

// Every file of the ui/ folder: the page and its assets.
std::span<const EmbeddedFile> packaged_assets();
// The application icon images (icons/32x32.png).
std::span<const EmbeddedFile> app_icon_files();

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_CORE_EMBEDDED_FILE_H_
