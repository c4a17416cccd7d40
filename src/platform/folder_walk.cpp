#include "platform/folder_walk.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "common/io_error.h"

namespace tovimera {
namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
// Linux gives up a path after this many links (ELOOP).
constexpr int kMostLinksFollowed = 40;

// The names of a link's target as the kernel splits it: at "/" only.
std::vector<std::string> target_names(std::string_view target) {
  std::vector<std::string> names;
  std::string_view rest = target;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    if (!name.empty() && name != ".") names.emplace_back(name);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return names;
}

Result<std::string> read_link_at(int folder, const std::string& name) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
  if (length < 0) return os_error(errno);
  target.resize(static_cast<size_t>(length));
  return target;
}

}  // namespace

Result<UniqueFd> open_folder_below(int start, std::span<const std::string> names) {
  UniqueFd folder(::openat(start, ".", kFolderFlags));
  if (!folder) return os_error(errno);
  for (const std::string& name : names) {
    UniqueFd next(::openat(folder.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
    if (!next) return os_error(errno);
    folder = std::move(next);
  }
  return folder;
}

Result<LinkEnd> where_entry_leads(int folder, std::span<const std::string> names) {
  // The real folders walked into, `folder` first: ".." steps back to the
  // one before, which is where the kernel's ".." leads too, since none of
  // them was reached through a link.
  std::vector<UniqueFd> reached;
  Result<UniqueFd> start = open_folder_below(folder, {});
  if (!start) return std::move(start).take_error();
  reached.push_back(std::move(*start));
  // Names below the last real folder that do not exist there.
  size_t missing = 0;
  // The names still to walk, the next one last.
  std::vector<std::string> ahead(names.rbegin(), names.rend());
  int followed = 0;
  while (!ahead.empty()) {
    const std::string name = std::move(ahead.back());
    ahead.pop_back();
    if (name == "..") {
      if (missing > 0) {
        --missing;
      } else if (reached.size() > 1) {
        reached.pop_back();
      } else {
        return LinkEnd::kOutside;
      }
      continue;
    }
    if (missing > 0) {
      ++missing;
      continue;
    }
    struct stat info {};
    if (::fstatat(reached.back().get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return os_error(errno);
      ++missing;
    } else if (S_ISLNK(info.st_mode)) {
      if (++followed > kMostLinksFollowed) return LinkEnd::kLoop;
      Result<std::string> target = read_link_at(reached.back().get(), name);
      if (!target) return std::move(target).take_error();
      if (target->starts_with('/')) return LinkEnd::kOutside;
      const std::vector<std::string> next = target_names(*target);
      ahead.insert(ahead.end(), next.rbegin(), next.rend());
    } else if (S_ISDIR(info.st_mode)) {
      Result<UniqueFd> opened = open_folder_below(reached.back().get(), {&name, 1});
      if (!opened) return std::move(opened).take_error();
      reached.push_back(std::move(*opened));
    } else {
      ++missing;  // nothing lies below a file; what follows is taken as written
    }
  }
  return LinkEnd::kInside;
}

}  // namespace tovimera
