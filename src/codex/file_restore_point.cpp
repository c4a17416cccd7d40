#include "codex/file_restore_point.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"

namespace tovimera {

Result<FileRestorePoint> FileRestorePoint::take(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return FileRestorePoint(path, std::nullopt);
    return Error{"failed to read " + path_text(path) + ": " + os_error_text(errno)};
  }
  // A second name for the same file keeps its bytes and mode while the
  // writer replaces the first name; a copy serves where links do not work.
  std::filesystem::path kept = temporary_sibling(path);
  if (::link(path.c_str(), kept.c_str()) != 0) {
    std::error_code error;
    std::filesystem::copy_file(path, kept, error);
    if (error) {
      std::filesystem::remove(kept, error);
      return Error{"failed to read " + path_text(path) + ": " + io_error_text(error)};
    }
  }
  return FileRestorePoint(path, std::move(kept));
}

FileRestorePoint::FileRestorePoint(FileRestorePoint&& other) noexcept
    : path_(std::move(other.path_)), kept_(std::exchange(other.kept_, std::nullopt)) {}

FileRestorePoint::~FileRestorePoint() {
  if (kept_) ::unlink(kept_->c_str());
}

void FileRestorePoint::restore() {
  if (!kept_) {
    ::unlink(path_.c_str());
    return;
  }
  if (::rename(kept_->c_str(), path_.c_str()) == 0) kept_.reset();
}

}  // namespace tovimera
