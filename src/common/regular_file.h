// Reading files that come from users or the outside: only regular files, opened
// without blocking (a FIFO or device in place of a config never hangs), checked
// and read through one descriptor (no gap between the check and the open), and
// capped in size where the content is meant to be small.
#ifndef TOVIMERA_COMMON_REGULAR_FILE_H_
#define TOVIMERA_COMMON_REGULAR_FILE_H_

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.h"
#include "common/unique_fd.h"

namespace tovimera {

// The cap for documents read into memory (manifests, replies, config files).
inline constexpr std::uint64_t kDocumentSizeCap = 16ull * 1024 * 1024;

// Opens `path` read-only, close-on-exec, non-blocking, and keeps it only when
// it is a regular file. A path with a NUL inside is refused, never cut at
// the NUL. Errors carry the operating system's text:
// a missing file is kNotFound, a folder "Is a directory (os error 21)", any
// other kind of file "Invalid argument (os error 22)" (both kIo).
[[nodiscard]] Result<UniqueFd> open_regular_file(const std::filesystem::path& path);

// open_regular_file for a file of the system's own (a log it shows back, a
// file it is about to replace): a link at its place is not the system's
// file, whatever it names, and gives "Too many levels of symbolic links (os
// error 40)" without being followed.
[[nodiscard]] Result<UniqueFd> open_own_file(const std::filesystem::path& path);

// open_regular_file, but a missing file is first created empty with `mode`:
// for a file that a library then opens by name (a database), checked here
// without blocking before the library's own open.
[[nodiscard]] Result<UniqueFd> open_or_create_regular_file(const std::filesystem::path& path,
                                                           unsigned mode);

// The same opener for a library that opens files by name itself (SQLite's
// open system call): open(2) with the library's `flags`, made non-blocking
// for the open alone, keeping a regular file or a folder (libraries open
// their folders to sync them) and refusing anything else with EINVAL.
// Answers as open(2) does: the descriptor, or -1 with errno set.
[[nodiscard]] int open_regular_file_or_folder(const char* path, int flags, mode_t mode);

// How a file of the system's own is opened: appended to (a log) or with its
// old content dropped (a log of one run, a download target). Both create the
// file when missing.
enum class RegularFileWrite { kAppend, kReplaceContent };

// Opens `path`, one of the system's own files, for writing, close-on-exec,
// non-blocking, creating it with `mode` when missing, and keeps it only when
// it is a regular file: a FIFO or a device in its place never hangs the
// writer nor takes its bytes. A symbolic link at `path` is never followed:
// it gives way to a new file, and the file it names is left as it is. The
// errors are those of open_regular_file; a FIFO without a reader gives
// "No such device or address (os error 6)", a link that comes back at once
// "Too many levels of symbolic links (os error 40)".
[[nodiscard]] Result<UniqueFd> open_regular_file_for_writing(const std::filesystem::path& path,
                                                            RegularFileWrite how,
                                                            unsigned mode = 0644);

// The whole content of a regular file of at most `max_bytes` bytes; a larger
// one gives "File too large (os error 27)" (kRefused) without being read to
// its end.
[[nodiscard]] Result<std::string> read_regular_file(const std::filesystem::path& path,
                                                    std::uint64_t max_bytes);

// read_regular_file through open_own_file.
[[nodiscard]] Result<std::string> read_own_file(const std::filesystem::path& path,
                                                std::uint64_t max_bytes);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_REGULAR_FILE_H_
