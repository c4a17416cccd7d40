#include "platform/folder_stack.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/io_error.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

// How many of the deepest folders keep their descriptors: enough that a
// walk seldom opens a folder again, few enough that any descriptor limit
// a process runs under leaves room for the rest of the program.
constexpr size_t kOpenFolders = 32;

// The names in the open folder, "." and ".." aside: 0, or the operating
// system's error number.
int list_folder(int folder_fd, std::vector<std::string>& names) {
  UniqueFd listing_fd(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
  if (!listing_fd) return errno;
  DIR* listing = ::fdopendir(listing_fd.get());
  if (listing == nullptr) return errno;
  listing_fd.release();
  // A fresh descriptor shares its offset with `folder_fd`: start from the top.
  ::rewinddir(listing);
  names.clear();
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const int listing_error = errno;
  ::closedir(listing);
  return listing_error;
}

}  // namespace

Result<std::vector<std::string>> names_in_folder(int folder_fd) {
  std::vector<std::string> names;
  if (const int error = list_folder(folder_fd, names); error != 0) {
    return Error{ErrorCode::kIo, os_error_text(error)};
  }
  return names;
}

FolderStack::FolderStack(fs::path shown) : shown_(std::move(shown)) {}

int FolderStack::enter(const std::string& name, UniqueFd folder) {
  struct stat info {};
  if (::fstat(folder.get(), &info) != 0) return errno;
  std::vector<std::string> names;
  if (const int error = list_folder(folder.get(), names); error != 0) return error;
  frames_.push_back({name, info.st_dev, info.st_ino, std::move(folder), std::move(names)});
  if (frames_.size() > kOpenFolders) frames_[frames_.size() - 1 - kOpenFolders].fd.reset();
  return 0;
}

Status FolderStack::leave() {
  const UniqueFd below = std::move(frames_.back().fd);
  frames_.pop_back();
  if (frames_.empty() || frames_.back().fd) return ok_status();
  Frame& current = frames_.back();
  UniqueFd reopened(::openat(below.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!reopened) return Error{ErrorCode::kIo, os_error_text(errno)};
  struct stat info {};
  if (::fstat(reopened.get(), &info) != 0) return Error{ErrorCode::kIo, os_error_text(errno)};
  if (info.st_dev != current.device || info.st_ino != current.inode) {
    return Error{ErrorCode::kIo, "it was moved while its folders were being walked"};
  }
  current.fd = std::move(reopened);
  return ok_status();
}

std::optional<std::string> FolderStack::next_name() {
  std::vector<std::string>& names = frames_.back().names_left;
  if (names.empty()) return std::nullopt;
  std::string name = std::move(names.back());
  names.pop_back();
  return name;
}

void FolderStack::give_last(const std::string& last) {
  std::vector<std::string>& names = frames_.back().names_left;
  // Names are given from the back, so the last one given stands first.
  if (auto found = std::find(names.begin(), names.end(), last); found != names.end()) {
    std::rotate(names.begin(), found, found + 1);
  }
}

fs::path FolderStack::shown() const {
  fs::path path = shown_;
  for (size_t depth = 1; depth < frames_.size(); ++depth) path /= frames_[depth].name;
  return path;
}

}  // namespace tovimera
