// Keeps a file's old content aside while a pair of files is rewritten, so a
// failed second write can put the first file back exactly as it was (or
// remove it when there was none): a pair is never left half old, half new.
#ifndef TOVIMERA_CODEX_FILE_RESTORE_POINT_H_
#define TOVIMERA_CODEX_FILE_RESTORE_POINT_H_

#include <filesystem>
#include <optional>

#include "common/result.h"

namespace tovimera {

class FileRestorePoint {
 public:
  // Errors: "failed to read <path>: <io error text>" when the old file
  // cannot be kept.
  static Result<FileRestorePoint> take(const std::filesystem::path& path);

  FileRestorePoint(FileRestorePoint&& other) noexcept;
  FileRestorePoint& operator=(FileRestorePoint&&) = delete;
  FileRestorePoint(const FileRestorePoint&) = delete;
  FileRestorePoint& operator=(const FileRestorePoint&) = delete;
  // Drops the kept copy once the write it guarded is final.
  ~FileRestorePoint();

  // Puts the old file back, or removes the file when there was none. Best
  // effort: it runs on a path that is already failing.
  void restore();

 private:
  FileRestorePoint(std::filesystem::path path, std::optional<std::filesystem::path> kept)
      : path_(std::move(path)), kept_(std::move(kept)) {}

  std::filesystem::path path_;
  std::optional<std::filesystem::path> kept_;  // absent: there was no file
};

}  // namespace tovimera

#endif  // TOVIMERA_CODEX_FILE_RESTORE_POINT_H_
