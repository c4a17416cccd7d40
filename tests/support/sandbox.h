// Every test runs in a throw-away home: HOME, USERPROFILE, LOCALAPPDATA,
// APPDATA and the XDG folders point into a fresh temp folder, and every
// TOVIMERA_* and VIMERA_* variable is cleared. The test main installs one per
// test; nothing a test runs may touch the real home.
#ifndef TOVIMERA_TESTS_SUPPORT_SANDBOX_H_
#define TOVIMERA_TESTS_SUPPORT_SANDBOX_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovimera::testing {

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // The temp folder that holds everything of this test.
  const std::filesystem::path& root() const { return root_; }
  // The sandbox's HOME (also USERPROFILE).
  std::filesystem::path home() const { return root_ / "home"; }

 private:
  std::filesystem::path root_;
  std::vector<std::string> saved_environment_;
};

// The sandbox of the running test.
Sandbox& sandbox();

// Environment helpers for tests (set only while no worker thread runs).
void set_env(std::string_view name, std::string_view value);
void unset_env(std::string_view name);

// Reads a whole file; fails the test when it cannot.
std::string read_file(const std::filesystem::path& path);
// Writes a whole file, creating its folders.
void write_file(const std::filesystem::path& path, std::string_view content);

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_SANDBOX_H_
