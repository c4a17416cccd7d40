#include "common/file_transaction.h"

#include <sys/stat.h>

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

// What the write will replace: a link that gives way was no file of ours,
// so restoring removes the new file rather than writing what it named.
Result<FileSnapshot> snapshot_before(const std::filesystem::path& path, LinkAtPath link) {
  struct stat info {};
  if (link == LinkAtPath::kReplaceLink && ::lstat(path.c_str(), &info) == 0 &&
      S_ISLNK(info.st_mode)) {
    return FileSnapshot{};
  }
  return take_file_snapshot(path);
}

}  // namespace

void FileTransaction::stage(std::filesystem::path path, std::string text, mode_t mode,
                            LinkAtPath link) {
  files_.push_back(StagedFile{std::move(path), std::move(text), mode, link});
}

Status FileTransaction::commit() {
  std::vector<OldFile> old_files;
  for (size_t i = 0; i + 1 < files_.size(); ++i) {
    Result<FileSnapshot> snapshot = snapshot_before(files_[i].path, files_[i].link);
    if (!snapshot) return std::move(snapshot).take_error();
    old_files.push_back(OldFile{&files_[i].path, std::move(*snapshot)});
  }
  for (size_t i = 0; i < files_.size(); ++i) {
    const StagedFile& file = files_[i];
    if (Status written = write_text_atomically(file.path, file.text, file.mode, file.link);
        !written) {
      restore(std::span<const OldFile>(old_files).first(i));
      return written;
    }
  }
  return ok_status();
}

}  // namespace tovimera
