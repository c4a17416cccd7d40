// The one road into an install folder, whatever names it (the environment, a
// default). What an install writes there is taken away again by the guarded
// removal, so a folder that removal refuses ("/", the home folder, a folder
// holding one of the system's own folders, a relative or empty path) is never
// written into: nothing could ever clear it afterwards.
//
// The rule is a type: only the guard makes an InstallFolder, and a folder or
// file inside one is only reached through it, one plain name at a time, each
// folder judged again where it actually lies. So the writers that take these
// types cannot be handed a path that went around the guard, nor one that a
// joined name ("..", "/abs") or a link at a version folder led out of it.
#ifndef TOVIMERA_PLATFORM_INSTALL_FOLDER_GUARD_H_
#define TOVIMERA_PLATFORM_INSTALL_FOLDER_GUARD_H_

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace tovimera {

class InstallFile;

class InstallFolder {
 public:
  // check_tree_removal's verdict on `folder`, its refusal text unchanged
  // ("refusing to remove <folder>: <reason>", kRefused).
  [[nodiscard]] static Result<InstallFolder> checked(std::filesystem::path folder);

  // The folder `name` inside this one. `name` must be one plain component
  // (check_single_path_component's text, naming it as `what`). The folder is
  // judged as the guard judges any, links resolved, so a link at its place
  // to the home folder gives the guard's refusal; a link to anywhere else
  // is refused too, as by own_folder_below.
  [[nodiscard]] Result<InstallFolder> folder(std::string_view what, std::string_view name) const;

  // The file `name` directly inside this folder, `name` one plain component.
  [[nodiscard]] Result<InstallFile> file(std::string_view what, std::string_view name) const;

  // Creates the folder and its missing parents. Errors: "failed to create
  // <folder>: <io error text>" (kIo).
  [[nodiscard]] Status create() const;

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit InstallFolder(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
};

// `parent`/`name`, a folder the system makes inside one of its own (a
// version folder, a module's folder, a downloads folder). `name` must be one
// plain component (check_single_path_component's text, naming it as
// `what`), and the folder is never a link: what the system wrote behind one
// would land in a folder of the user's and could never be cleared. Errors:
// also "refusing to write into <folder>: it is a link to <target>"
// (kRefused).
[[nodiscard]] Result<std::filesystem::path> own_folder_below(const std::filesystem::path& parent,
                                                             std::string_view what,
                                                             std::string_view name);

// A file directly inside an InstallFolder.
class InstallFile {
 public:
  const std::filesystem::path& path() const { return path_; }

 private:
  friend class InstallFolder;
  explicit InstallFile(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
};

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_INSTALL_FOLDER_GUARD_H_
