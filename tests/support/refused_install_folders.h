// Install folders that no install may write into, as a user may configure
// them, and what a test compares to show that a refused install wrote
// nothing anywhere one of them could reach.
#ifndef TOVIMERA_TESTS_SUPPORT_REFUSED_INSTALL_FOLDERS_H_
#define TOVIMERA_TESTS_SUPPORT_REFUSED_INSTALL_FOLDERS_H_

#include <filesystem>
#include <string>
#include <vector>

namespace tovimera::testing {

// The sandbox's home folder, "/", a relative and an empty path, and the
// home folder named through a folder that does not exist yet and "..".
std::vector<std::filesystem::path> refused_install_folders();

// The start of the install-folder guard's refusal of `folder`:
// "refusing to remove <folder>: ".
std::string install_folder_refusal(const std::filesystem::path& folder);

// The refusal of a link at a folder the system makes inside its own:
// "refusing to write into <link>: it is a link to <target>".
std::string linked_folder_refusal(const std::filesystem::path& link,
                                  const std::filesystem::path& target);

// While it lives, the working folder is an empty folder of the sandbox, so
// a relative or empty install folder would land there and never in the
// folder the tests were started from.
class SandboxWorkingFolder {
 public:
  SandboxWorkingFolder();
  ~SandboxWorkingFolder();
  SandboxWorkingFolder(const SandboxWorkingFolder&) = delete;
  SandboxWorkingFolder& operator=(const SandboxWorkingFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

// Every entry in the sandbox (its home and working folder included), by
// path, with the names directly in "/": equal before and after a step when
// the step wrote into none of the folders above.
std::vector<std::string> entries_in_reach();

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_REFUSED_INSTALL_FOLDERS_H_
