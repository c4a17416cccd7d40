#include "startup/app_data_folders.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/env.h"
#include "common/paths.h"

namespace tovimera {
namespace {

// An XDG base folder: the variable when set and not empty, else its default
// under the home folder (an empty XDG value means "use the default").
std::filesystem::path xdg_folder(const char* name, const std::filesystem::path& under_home) {
  std::optional<std::string> value = raw_env(name);
  if (value && !value->empty()) return *value;
  return home_dir() / under_home;
}

void provide(const char* name, const std::filesystem::path& folder) {
  if (raw_env(name)) return;
  ::setenv(name, folder.c_str(), 1);
}

}  // namespace

std::filesystem::path xdg_data_home() {
  return xdg_folder("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
}

std::filesystem::path xdg_cache_home() { return xdg_folder("XDG_CACHE_HOME", ".cache"); }

void provide_app_data_folders() {
  provide("LOCALAPPDATA", xdg_data_home());
  provide("APPDATA", xdg_folder("XDG_CONFIG_HOME", ".config"));
}

}  // namespace tovimera
