#include "startup/crash_log.h"

#include <unistd.h>

#include "common/paths.h"
#include "common/regular_file.h"
#include "common/unix_time.h"

namespace tovimera {

std::filesystem::path startup_crash_log_path() {
  const std::filesystem::path file_name = "startup-crash.log";
  if (auto local = local_tovimera_dir_from_text_env()) return *local / "logs" / file_name;
  return file_name;
}

std::string startup_log_line(std::string_view message, const Result<uint64_t>& clock) {
  std::string line = "[";
  line += clock.ok() ? std::to_string(clock.value()) : std::string("unknown-time");
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

void write_startup_log(std::string_view message) {
  const std::filesystem::path path = startup_crash_log_path();
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  const std::string line = startup_log_line(message, unix_time_secs());
  // A FIFO or device in its place must not hang a start that is failing.
  const Result<UniqueFd> fd = open_regular_file_for_writing(path, RegularFileWrite::kAppend);
  if (!fd) return;
  // One write per line so that a line is never split between two starts.
  [[maybe_unused]] const ssize_t written = ::write(fd->get(), line.data(), line.size());
}

}  // namespace tovimera
