/*
 * Collects a profile's files and writes them as one FileTransaction. add_text and add_json queue
 * files in the order given. write first keeps the user's versions of the tool files, then stages
 * every queued file and commits them together.
 */
#include "profiles/profile_file_set.h"

#include <utility>

#include "common/file_transaction.h"

namespace tovimera {

void ProfileFileSet::add_text(std::filesystem::path path, std::string text, mode_t mode,
                              WrittenBySystem written_by_system) {
  files_.push_back(File{std::move(path), std::move(text), mode, std::move(written_by_system)});
}

void ProfileFileSet::add_json(std::filesystem::path path, const Json& document, mode_t mode,
                              WrittenBySystem written_by_system) {
  Result<std::string> text = json_pretty_text(document);
  // Only the first document that cannot be serialised keeps its error, and that file is not
  // queued. write then fails before reading anything.
  if (!text) {
    if (!unwritable_document_) unwritable_document_ = std::move(text).take_error();
    return;
  }
  add_text(std::move(path), std::move(*text), mode, std::move(written_by_system));
}

Status ProfileFileSet::write() const {
  if (unwritable_document_) return *unwritable_document_;
  // Every copy before the first write: a user's file is never replaced
  // before its copy exists, whichever file of the set fails.
  for (const File& file : files_) {
    // A file without a test is one of the system's own files and gets no copy.
    if (!file.written_by_system) continue;
    if (Status kept = keep_user_version(file.path, file.written_by_system); !kept) return kept;
  }
  FileTransaction change;
  for (const File& file : files_) {
    // A tool file writes through a link at its path, so a linked dotfile keeps its link. A system
    // file replaces any link itself.
    change.stage(file.path, file.text, file.mode,
                 file.written_by_system ? LinkAtPath::kWriteThrough : LinkAtPath::kReplaceLink);
  }
  return change.commit();
}

}  // namespace tovimera
