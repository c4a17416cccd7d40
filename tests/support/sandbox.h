// Every test runs in a throw-away home: HOME, USERPROFILE, LOCALAPPDATA,
// APPDATA and the XDG folders point into a fresh temp folder, and every
// TOVIMERA_*, VIMERA_*, PROGRAMFILES*, ProgramFiles(x86), PROGRAMW6432 and
// PROCESSOR_* variable is cleared. Then the market's offline manifest folder
// (TOVIMERA_OFFLINE_BUNDLES_DIR) points at an empty temp folder, and Codex
// package detection and the mirror's LAN fallback are switched off. The test
// main installs one per test; nothing a test runs may touch the real home.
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
  // The empty folder TOVIMERA_OFFLINE_BUNDLES_DIR names.
  std::filesystem::path offline_bundles() const { return root_ / "offline-bundles"; }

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
