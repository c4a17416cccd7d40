#include "common/paths.h"

#include "common/env.h"
#include "common/text.h"

namespace tovimera {

std::filesystem::path home_dir() {
  if (auto home = raw_env("HOME")) return *home;
  if (auto profile = raw_env("USERPROFILE")) return *profile;
  return ".";
}

std::filesystem::path data_dir() { return home_dir() / ".tovimera"; }

std::filesystem::path local_app_data_dir() {
  if (auto local = raw_env("LOCALAPPDATA")) return *local;
  if (auto profile = raw_env("USERPROFILE")) {
    return std::filesystem::path(*profile) / "AppData" / "Local";
  }
  return ".";
}

std::filesystem::path local_tovimera_dir() { return local_app_data_dir() / "TOVIMERA"; }

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string owned_path_text(std::filesystem::path path) { return path_text(path); }

}  // namespace tovimera
