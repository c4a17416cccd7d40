// Installing a file only once its content is proven. The source is opened as
// a regular file (a pipe or device in its place is refused, never read) and
// hashed; its bytes are copied through that same descriptor to a temporary
// name beside the target, owner read-write only; the copy is hashed again,
// given its final mode and only then renamed over the target. A source
// rewritten or swapped after its check never takes the target's place,
// nothing unverified ever carries an execute bit, and a running executable
// is replaced rather than rewritten (Linux refuses to write into a running
// program).
#ifndef TOVIMERA_COMMON_VERIFIED_INSTALL_H_
#define TOVIMERA_COMMON_VERIFIED_INSTALL_H_

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/unique_fd.h"

namespace tovimera {

// The permission bits the installed file ends with.
struct InstallMode {
  std::optional<mode_t> bits;  // absent: the source file's own rwx bits
};
inline constexpr InstallMode kSourceFileMode{};
inline constexpr InstallMode kExecutableFileMode{0755};
inline constexpr InstallMode kDataFileMode{0644};

// A source file after its digest check, held open so that the copy reads the
// very file that was checked, whatever its name points at by then.
struct CheckedSource {
  UniqueFd file;
  mode_t bits = 0;     // the source's own rwx bits
  std::string sha256;  // its digest as read
  bool matched = false;
};

struct VerifiedInstall {
  bool matched = false;  // false: the target was left as it was
  std::string sha256;    // the digest that was checked last
};

// Opens `source` as a regular file and hashes it; whether the digest equals
// `expected_sha256` (letter case aside) is part of the answer, not an error.
// Errors: open_regular_file's, or the failed read's os_error.
[[nodiscard]] Result<CheckedSource> check_source_file(const std::filesystem::path& source,
                                                      std::string_view expected_sha256);

// Copies a matched source to `target` as described above, creating the
// target's missing folders. A copy whose digest no longer matches is not an
// error: the target is left as it was. Errors: "<target> has no parent
// directory", or the io error text alone.
[[nodiscard]] Result<VerifiedInstall> install_checked_source(const CheckedSource& source,
                                                             const std::filesystem::path& target,
                                                             std::string_view expected_sha256,
                                                             InstallMode mode);

// check_source_file, then install_checked_source when the source matched.
[[nodiscard]] Result<VerifiedInstall> install_verified_file(const std::filesystem::path& source,
                                                            const std::filesystem::path& target,
                                                            std::string_view expected_sha256,
                                                            InstallMode mode);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_VERIFIED_INSTALL_H_
