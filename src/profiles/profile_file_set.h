// The files one profile writer changes, written as one change: the user's
// own versions of the tool's files are kept beside them first, then
// every file is written in order, and a failure puts back what each written
// file held (or removes it where there was none). The writer's marker file
// goes last, so a set that failed never leaves a marker that would make the
// next maintenance treat the user's restored files as the system's own.
#ifndef TOVIMERA_PROFILES_PROFILE_FILE_SET_H_
#define TOVIMERA_PROFILES_PROFILE_FILE_SET_H_

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json_record.h"
#include "common/managed_file_writer.h"
#include "common/result.h"
#include "common/user_version_copy.h"

namespace tovimera {

class ProfileFileSet {
 public:
  // Adds the next file. With `written_by_system` it is one of the tool's
  // own files: a version the system did not write is kept beside it
  // (keep_user_version), and a link at its place (dotfiles) is written
  // through. Without, it is a file of the system's own
  // (a marker), replaced without a copy, a link at its place included.
  void add_text(std::filesystem::path path, std::string text, mode_t mode = kPlainFileMode,
                WrittenBySystem written_by_system = {});

  // The same for a JSON document, written pretty (write_json_pretty_atomically).
  void add_json(std::filesystem::path path, const Json& document, mode_t mode = kPlainFileMode,
                WrittenBySystem written_by_system = {});

  // Keeps the user's versions, then writes the files in the order added.
  // Errors: the first document that cannot be written as JSON (before
  // anything is read), keep_user_version's texts (before anything is
  // written), then the failed write's own text after the earlier files were
  // put back.
  [[nodiscard]] Status write() const;

 private:
  struct File {
    std::filesystem::path path;
    std::string text;
    mode_t mode;
    WrittenBySystem written_by_system;
  };

  std::vector<File> files_;
  std::optional<Error> unwritable_document_;
};

}  // namespace tovimera

#endif  // TOVIMERA_PROFILES_PROFILE_FILE_SET_H_
