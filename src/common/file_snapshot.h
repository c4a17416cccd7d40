// A file's exact bytes and mode taken before the system replaces it, so a
// failed write of a pair of files can put back what the user had.
#ifndef TOVIMERA_COMMON_FILE_SNAPSHOT_H_
#define TOVIMERA_COMMON_FILE_SNAPSHOT_H_

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

struct FileSnapshot {
  std::optional<std::string> content;  // absent: there was no file
  mode_t mode = 0;
};

// The file as it is now; a missing file is a snapshot without content.
// Error: "failed to read <path>: <io error text>".
Result<FileSnapshot> take_file_snapshot(const std::filesystem::path& path);

// Puts the snapshot back in one move with its old mode, or removes the file
// when there was none. Best effort: the caller reports its own failure.
Status restore_file_snapshot(const std::filesystem::path& path, const FileSnapshot& snapshot);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_FILE_SNAPSHOT_H_
