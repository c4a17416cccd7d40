#include "common/user_version_copy.h"

#include <string>
#include <system_error>

#include "common/file_snapshot.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/regular_file.h"

namespace tovimera {
namespace {

// "<file>.before-tovimera" for the first copy, "-<number>" after it for
// the later ones.
std::filesystem::path copy_path(const std::filesystem::path& file, unsigned number) {
  std::filesystem::path copy = file;
  copy += ".before-tovimera";
  if (number > 0) copy += "-" + std::to_string(number);
  return copy;
}

// Whether anything stands at the copy's name; a link there counts as it
// stands, whatever it names.
bool name_taken(const std::filesystem::path& copy) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(copy, error));
}

// Whether the copy holds exactly `content`. Only a copy of the system's
// own counts: a link at its place is never followed.
bool holds_version(const std::filesystem::path& copy, std::string_view content) {
  const Result<std::string> kept = read_own_file(copy, content.size());
  return kept && *kept == content;
}

}  // namespace

Status keep_user_version(const std::filesystem::path& file,
                         const WrittenBySystem& written_by_system) {
  Result<FileSnapshot> snapshot = take_file_snapshot(file);
  if (!snapshot) return std::move(snapshot).take_error();
  if (!snapshot->content || written_by_system(*snapshot->content)) return ok_status();
  const std::string& content = *snapshot->content;

  for (unsigned number = 0;; ++number) {
    const std::filesystem::path copy = copy_path(file, number);
    if (name_taken(copy)) {
      if (holds_version(copy, content)) return ok_status();
      continue;
    }
    if (Status written = write_new_file(copy, content, kSecretFileMode); !written) {
      return Error{"failed to keep a copy of " + path_text(file) + " as " + path_text(copy) +
                   ": " + written.error()};
    }
    return ok_status();
  }
}

}  // namespace tovimera
