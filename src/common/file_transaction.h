// Several files written as one change. Each file's old content is read before
// anything is written; when a later write fails, every file already written
// is put back as it was, or removed when there was none, so the set is never
// left part old, part new.
#ifndef TOVIMERA_COMMON_FILE_TRANSACTION_H_
#define TOVIMERA_COMMON_FILE_TRANSACTION_H_

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/managed_file_writer.h"
#include "common/result.h"

namespace tovimera {

class FileTransaction {
 public:
  // Adds the next file: `text` and one line feed, replacing the file in one
  // move with `mode` (write_text_atomically, `link` saying what a link at
  // its place means). A link that gives way counts as no file: a failed
  // change removes the new file and never writes where the link pointed.
  void stage(std::filesystem::path path, std::string text, mode_t mode = kPlainFileMode,
             LinkAtPath link = LinkAtPath::kWriteThrough);

  // Reads what each staged file holds now, then writes the files in the
  // order staged. A file that cannot be read stops the change before any
  // write ("failed to read <path>: <io error text>"). A write that fails
  // restores the files written before it, newest first, and its own error
  // is returned whatever the restore manages. The last file is not read:
  // no write follows it that could undo it.
  [[nodiscard]] Status commit();

 private:
  struct StagedFile {
    std::filesystem::path path;
    std::string text;
    mode_t mode;
    LinkAtPath link;
  };

  std::vector<StagedFile> files_;
};

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_FILE_TRANSACTION_H_
