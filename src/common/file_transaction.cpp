#include "common/file_transaction.h"

#include <span>

#include "common/file_snapshot.h"

namespace tovimera {
namespace {

struct OldFile {
  const std::filesystem::path* path;
  FileSnapshot snapshot;
};

// Best effort, newest first: the caller is already reporting a failure.
void restore(std::span<const OldFile> written) {
  for (auto file = written.rbegin(); file != written.rend(); ++file) {
    (void)restore_file_snapshot(*file->path, file->snapshot);
  }
}

}  // namespace

void FileTransaction::stage(std::filesystem::path path, std::string text, mode_t mode) {
  files_.push_back(StagedFile{std::move(path), std::move(text), mode});
}

Status FileTransaction::commit() {
  std::vector<OldFile> old_files;
  for (size_t i = 0; i + 1 < files_.size(); ++i) {
    Result<FileSnapshot> snapshot = take_file_snapshot(files_[i].path);
    if (!snapshot) return std::move(snapshot).take_error();
    old_files.push_back(OldFile{&files_[i].path, std::move(*snapshot)});
  }
  for (size_t i = 0; i < files_.size(); ++i) {
    const StagedFile& file = files_[i];
    if (Status written = write_text_atomically(file.path, file.text, file.mode); !written) {
      restore(std::span<const OldFile>(old_files).first(i));
      return written;
    }
  }
  return ok_status();
}

}  // namespace tovimera
