/*
 * Gives tests the install folders that must be refused, the refusal texts the guard is expected to
 * begin with, and a scope that moves the working folder into the sandbox. It also gives a sorted
 * listing of everything in the sandbox plus the top level of "/", to compare before and after a
 * refused step.
 */
#include "support/refused_install_folders.h"

#include <algorithm>

#include "support/sandbox.h"

namespace tovimera::testing {

namespace fs = std::filesystem;

std::vector<fs::path> refused_install_folders() {
  // The last is the home folder once "not-made" is made: until then the
  // kernel cannot say where its ".." leads.
  return {sandbox().home(), "/", "apps", "", sandbox().root() / "not-made" / ".." / "home"};
}

std::string install_folder_refusal(const fs::path& folder) {
  return "refusing to remove " + folder.string() + ": ";
}

std::string linked_folder_refusal(const fs::path& link, const fs::path& target) {
  return "refusing to write into " + link.string() + ": it is a link to " + target.string();
}

// The current folder is saved before it changes so the destructor can return to it.
// create_directories does not fail when the folder already exists.
SandboxWorkingFolder::SandboxWorkingFolder() : previous_(fs::current_path()) {
  const fs::path folder = sandbox().root() / "working-folder";
  fs::create_directories(folder);
  fs::current_path(folder);
}

SandboxWorkingFolder::~SandboxWorkingFolder() { fs::current_path(previous_); }

std::vector<std::string> entries_in_reach() {
  std::vector<std::string> entries;
  // The sandbox is walked fully, but "/" only one level deep. The sort makes two listings compare
  // equal whatever order the directory iteration gives.
  for (const auto& entry : fs::recursive_directory_iterator(sandbox().root())) {
    entries.push_back(entry.path().string());
  }
  for (const auto& entry : fs::directory_iterator("/")) entries.push_back(entry.path().string());
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace tovimera::testing
