// Installing a file only once its content is proven. The source's digest is
// checked; the bytes are copied to a temporary name beside the target, owner
// read-write only; the copy is hashed again, given its final mode and only
// then renamed over the target. A source swapped after its check never takes
// the target's place, nothing unverified ever carries an execute bit, and a
// running executable is replaced rather than rewritten (Linux refuses to
// write into a running program).
#ifndef TOVIMERA_COMMON_VERIFIED_INSTALL_H_
#define TOVIMERA_COMMON_VERIFIED_INSTALL_H_

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// The permission bits the installed file ends with.
struct InstallMode {
  std::optional<mode_t> bits;  // absent: the source file's own rwx bits
};
inline constexpr InstallMode kSourceFileMode{};
inline constexpr InstallMode kExecutableFileMode{0755};

struct VerifiedInstall {
  bool matched = false;  // false: the target was left as it was
  std::string sha256;    // the digest that was checked last
};

// Installs `source` as `target` when its SHA-256 equals `expected_sha256`
// (letter case aside), creating the target's missing folders. A mismatch,
// of the source or of the copy, is not an error: the caller words it.
// Errors: "<target> has no parent directory", or the io_error_text alone.
[[nodiscard]] Result<VerifiedInstall> install_verified_file(const std::filesystem::path& source,
                                                            const std::filesystem::path& target,
                                                            std::string_view expected_sha256,
                                                            InstallMode mode);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_VERIFIED_INSTALL_H_
