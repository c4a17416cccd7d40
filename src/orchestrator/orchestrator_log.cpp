#include "orchestrator/orchestrator_log.h"

#include <string>
#include <system_error>

#include "common/fd_io.h"
#include "common/io_error.h"
#include "common/paths.h"
#include "common/regular_file.h"
#include "common/unix_time.h"

namespace tovimera {

std::filesystem::path orchestrator_log_path() { return data_dir() / "logs" / "orchestrator.log"; }

Status append_orchestrator_log(const std::filesystem::path& path, std::string_view message) {
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
      return Error{ErrorCode::kIo,
                   "failed to create " + path_text(path.parent_path()) + ": " + io_error_text(error)};
    }
  }
  Result<uint64_t> seconds = unix_time_secs();
  if (!seconds) return std::move(seconds).take_error();

  // Never blocks (a FIFO in its place would hang every command with the
  // state lock held) and writes only into a regular file.
  // A failure names the log: the command answers with it, and the bare
  // system words would not tell the user which file is in the way.
  const auto failed = [&](const std::string& reason) {
    return Error{ErrorCode::kIo, "failed to write " + path_text(path) + ": " + reason};
  };
  Result<UniqueFd> file = open_regular_file_for_writing(path, RegularFileWrite::kAppend);
  if (!file) return failed(file.error());
  std::string line = "[" + std::to_string(*seconds) + "] ";
  line += message;
  line += '\n';
  // One write of the whole line: with O_APPEND the kernel places it at the
  // end in one piece, so lines of two threads never interleave.
  Status written = write_all(file->get(), line);
  if (!written) return failed(written.error());
  return written;
}

}  // namespace tovimera
