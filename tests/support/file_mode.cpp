/*
 * Runs stat on the path, which follows links, and keeps only the permission bits; any lookup
 * failure gives nothing.
 */
#include "support/file_mode.h"

#include <sys/stat.h>

namespace tovimera::testing {

std::optional<mode_t> file_mode(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<mode_t>(info.st_mode & 0777);
}

}  // namespace tovimera::testing
