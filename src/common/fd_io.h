// Reading and writing through an open file descriptor. A read or write that
// a signal interrupts is retried and a short write goes on with the rest, in
// this one place, so no reader or writer of the system carries its own loop.
#ifndef TOVIMERA_COMMON_FD_IO_H_
#define TOVIMERA_COMMON_FD_IO_H_

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/unique_fd.h"

namespace tovimera {

// Reads `fd` to its end through `buffer`, handing each block read to
// `consume`; the first error `consume` returns ends the reading and is
// returned as it is. A failed read gives its os_error_text (kIo).
[[nodiscard]] Status read_each_block(int fd, std::span<char> buffer,
                                     const std::function<Status(std::string_view)>& consume);

// The rest of the file from where `fd` stands, at most `max_bytes` of it: a
// longer file gives "File too large (os error 27)" (kRefused) without being
// read to its end. Other errors: the os_error_text alone (kIo), for the
// caller to prefix.
[[nodiscard]] Result<std::string> read_to_end(
    int fd, std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());

// Writes every byte. Error: the failed write's os_error_text (kIo).
[[nodiscard]] Status write_all(int fd, std::string_view bytes);

// Closes the file and reports what the close says: for files just written,
// where a failed close can mean lost data. Error: its os_error_text (kIo).
[[nodiscard]] Status close_reporting(UniqueFd fd);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_FD_IO_H_
