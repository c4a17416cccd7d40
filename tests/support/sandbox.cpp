/*
 * Builds and tears down the per-test sandbox. The constructor saves the whole environment, makes a
 * fresh temp folder and clears the listed variable families. It then points the home and
 * data-folder variables into the folder, sets the market's switches, and aborts unless HOME
 * resolves inside the folder. One sandbox is current at a time, through a file-level pointer that
 * sandbox() reads. The destructor restores the saved environment and deletes the folder, and the
 * file helpers read and write whole files in binary mode.
 */
#include "support/sandbox.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// The process environment. Both the save and the clearing scan walk it directly.
extern char** environ;

namespace tovimera::testing {
namespace {

// Set at the end of a successful constructor and reset first in the destructor, so sandbox()
// aborts outside a sandbox's lifetime.
Sandbox* current = nullptr;

// The system's own settings, and the Windows folders and processor
// variables the market reads: a test states the ones it needs.
bool is_cleared_prefix(std::string_view entry) {
  // Entries are "NAME=value" strings. Prefixes without "=" catch a whole family, while
  // "ProgramFiles(x86)=" and "PROGRAMW6432=" include it to match only that exact name.
  for (std::string_view prefix : {"TOVIMERA_", "VIMERA_", "PROGRAMFILES", "ProgramFiles(x86)=",
                                  "PROGRAMW6432=", "PROCESSOR_"}) {
    if (entry.starts_with(prefix)) return true;
  }
  return false;
}

bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::string text = std::filesystem::weakly_canonical(path).string();
  const std::string base = std::filesystem::weakly_canonical(folder).string();
  // Both paths are resolved first, so links and ".." cannot fake containment. The "/" check keeps
  // "/tmp/a-x" from counting as inside "/tmp/a", and the size check keeps the folder itself from
  // counting.
  return text.size() > base.size() && text.starts_with(base) && text[base.size()] == '/';
}

}  // namespace

Sandbox::Sandbox() {
  // Saved before anything changes, so the destructor can put back exactly what was there.
  for (char** entry = environ; *entry != nullptr; ++entry) saved_environment_.emplace_back(*entry);

  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the trailing XXXXXX in place, hence the mutable string. An unset or empty
  // TMPDIR falls back to /tmp.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovimera-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("sandbox: mkdtemp");
    std::abort();
  }
  root_ = pattern;

  std::vector<std::string> cleared;
  // Names are gathered first and unset afterwards, because unsetenv changes the array being
  // walked. strcspn gives the name's length up to the "=".
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (is_cleared_prefix(*entry)) cleared.emplace_back(*entry, std::strcspn(*entry, "="));
  }
  for (const std::string& name : cleared) ::unsetenv(name.c_str());

  const std::filesystem::path home = root_ / "home";
  const std::pair<const char*, std::filesystem::path> folders[] = {
      {"HOME", home},
      {"USERPROFILE", home},
      {"LOCALAPPDATA", home / "AppData" / "Local"},
      {"APPDATA", home / "AppData" / "Roaming"},
      {"XDG_DATA_HOME", home / ".local" / "share"},
      {"XDG_CONFIG_HOME", home / ".config"},
      {"XDG_CACHE_HOME", home / ".cache"},
      {"XDG_STATE_HOME", home / ".local" / "state"},
      {"XDG_RUNTIME_DIR", root_ / "runtime"},
  };
  for (const auto& [name, folder] : folders) {
    std::filesystem::create_directories(folder);
    ::setenv(name, folder.c_str(), 1);
  }
  // The runtime folder is narrowed to owner-only access, the mode XDG_RUNTIME_DIR requires.
  std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);

  // The market looks for a shipped offline manifest beside the test binary
  // unless this names a folder; an empty one means no manifest. Package
  // detection would start PowerShell and the mirror's LAN fallback would
  // leave loopback: both stay off unless a test turns them on.
  std::filesystem::create_directories(root_ / "offline-bundles");
  ::setenv("TOVIMERA_OFFLINE_BUNDLES_DIR", (root_ / "offline-bundles").c_str(), 1);
  ::setenv("TOVIMERA_DISABLE_CODEX_POWERSHELL_DETECT", "1", 1);
  ::setenv("TOVIMERA_DISABLE_LAN_MIRROR_FALLBACK", "1", 1);

  const char* actual_home = std::getenv("HOME");
  // Checked after every variable is set, so a HOME that is unset or resolves outside the folder
  // stops the run before any test can write there.
  if (actual_home == nullptr || !is_inside(actual_home, root_)) {
    std::fprintf(stderr, "sandbox: HOME is outside the sandbox folder; refusing to run\n");
    std::abort();
  }
  current = this;
}

Sandbox::~Sandbox() {
  current = nullptr;
  ::clearenv();
  for (const std::string& entry : saved_environment_) {
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    ::setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
  }
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
       !ignored && it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(root_, ignored);
}

Sandbox& sandbox() {
  if (current == nullptr) {
    std::fprintf(stderr, "sandbox: no sandbox is active\n");
    std::abort();
  }
  return *current;
}

void set_env(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void unset_env(std::string_view name) { ::unsetenv(std::string(name).c_str()); }

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // EXPECT rather than an assertion, so a missing file fails the test but still returns an empty
  // string.
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  // Binary mode and truncation make the file hold exactly these bytes, with no line-end conversion
  // and nothing left from older, longer content.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

}  // namespace tovimera::testing
