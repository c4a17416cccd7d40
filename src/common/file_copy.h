// Copies that never leave a half-written target: the bytes go to a
// temporary sibling that replaces the target in one rename.
#ifndef TOVIMERA_COMMON_FILE_COPY_H_
#define TOVIMERA_COMMON_FILE_COPY_H_

#include <sys/types.h>

#include <filesystem>

#include "common/result.h"

namespace tovimera {

// Copies what the open file `source` holds, from its start, into a new file
// at `path` created with `mode`; a partly written copy is removed. Errors:
// the failed step's os_error.
[[nodiscard]] Status copy_into_new_file(int source, const std::filesystem::path& path,
                                        mode_t mode);

// Gives `temporary` the permission `bits`, then moves it onto `target`; it is
// removed when either step fails. Errors: the failed step's os_error.
[[nodiscard]] Status move_into_place_with_mode(const std::filesystem::path& temporary,
                                               const std::filesystem::path& target, mode_t bits);

// Replaces `target` with a copy of what the open regular file `source`
// holds, from its start, with its permission bits. Errors: the io_error_text
// alone.
[[nodiscard]] Status copy_open_file_atomically(int source, const std::filesystem::path& target);

// Replaces `target` with a copy of `source`, which is opened through the
// regular-file opener (a FIFO, device or socket is refused at once) and
// whose permission bits the copy gets. Errors: the io_error_text alone.
[[nodiscard]] Status copy_file_atomically(const std::filesystem::path& source,
                                          const std::filesystem::path& target);

// copy_file_atomically for copies that are made again and again: a target
// that already is the copy (a regular file, not a link, of the user's own
// with one name, the source's permission bits and the source's bytes) is only
// read, not replaced. Otherwise the copy, with its errors.
[[nodiscard]] Status copy_file_if_changed(const std::filesystem::path& source,
                                          const std::filesystem::path& target);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_FILE_COPY_H_
