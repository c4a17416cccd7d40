// The folders a walk down a tree stands in, from the one it started in to
// the one it is in now, each entered through the folder above it with no
// link followed. The walk keeps this stack instead of the call stack, and
// each folder holds only its own name and the names it has still to give,
// so a tree of any depth takes memory linear in its depth; a whole path is
// made only when a text asks for it.
//
// Only the deepest few folders stay open. A folder whose descriptor was let
// go is opened again through ".." of the folder below it on the way back,
// as rm -r does, and must then be the very folder the walk left (the same
// device and inode), or the walk cannot go on.
#ifndef TOVIMERA_PLATFORM_FOLDER_STACK_H_
#define TOVIMERA_PLATFORM_FOLDER_STACK_H_

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"

namespace tovimera {

// The names in the open folder, "." and ".." aside. Errors: the operating
// system's text (kIo).
[[nodiscard]] Result<std::vector<std::string>> names_in_folder(int folder_fd);

class FolderStack {
 public:
  // The first folder entered is shown in texts as `shown`.
  explicit FolderStack(std::filesystem::path shown);

  // Enters `folder`, open, which is the entry `name` of the current folder
  // (or the first one): lists its names and makes it the current one.
  // 0, or the operating system's error number of the listing, when the
  // walk stays where it was.
  [[nodiscard]] int enter(const std::string& name, UniqueFd folder);

  // Back to the folder above the current one. Errors: the folder above
  // cannot be opened again, or is no longer the one the walk left; the
  // current folder is then the folder above, and its descriptor is closed.
  [[nodiscard]] Status leave();

  bool empty() const { return frames_.empty(); }
  // How many folders deep the walk is: 1 in the first one.
  size_t depth() const { return frames_.size(); }
  // The descriptor of the current folder.
  int fd() const { return frames_.back().fd.get(); }
  // The name of the current folder in the folder above it.
  const std::string& name() const { return frames_.back().name; }

  // The next of the current folder's names, each given once; nothing once
  // all are given.
  std::optional<std::string> next_name();
  // The current folder's name `last` is given after all the others.
  void give_last(const std::string& last);

  // The current folder's path, or that of its entry `name`, for a text.
  std::filesystem::path shown() const;
  std::filesystem::path shown(const std::string& name) const { return shown() / name; }

 private:
  struct Frame {
    std::string name;
    dev_t device;
    ino_t inode;
    UniqueFd fd;  // closed for all but the deepest few
    std::vector<std::string> names_left;  // the next one last
  };

  std::filesystem::path shown_;
  std::vector<Frame> frames_;
};

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_FOLDER_STACK_H_
