/*
 * Derives the system's folders from environment variables and turns paths into text. home_dir
 * reads HOME, then USERPROFILE, and data_dir builds on it. local_app_data_from holds the single
 * LOCALAPPDATA-then-USERPROFILE rule. It takes a reader function, so the raw reader and the
 * UTF-8-only reader share that rule, and each caller picks its own fallback. path_text is the
 * lossy conversion that the other text helpers build on.
 */
#include "common/paths.h"

#include "common/ascii_case.h"
#include "common/env.h"
#include "common/text.h"

namespace tovimera {

std::filesystem::path home_dir() {
  if (auto home = raw_env("HOME")) return *home;
  if (auto profile = raw_env("USERPROFILE")) return *profile;
  return ".";
}

std::filesystem::path data_dir() { return home_dir() / ".tovimera"; }

namespace {

using EnvReader = std::optional<std::string> (*)(std::string_view);

// LOCALAPPDATA, else USERPROFILE/AppData/Local; absent when neither is set.
// A set variable counts even when empty.
std::optional<std::filesystem::path> local_app_data_from(EnvReader read) {
  if (auto local = read("LOCALAPPDATA")) return std::filesystem::path(*local);
  if (auto profile = read("USERPROFILE")) {
    return std::filesystem::path(*profile) / "AppData" / "Local";
  }
  return std::nullopt;
}

constexpr const char* kLocalFolderName = "TOVIMERA";

}  // namespace

std::filesystem::path local_app_data_dir() {
  return local_app_data_from(raw_env).value_or(".");
}

std::filesystem::path local_tovimera_dir() { return local_app_data_dir() / kLocalFolderName; }

std::filesystem::path local_tovimera_dir_or_data_dir() {
  // Unlike local_tovimera_dir, an unset pair falls back to data_dir, not to "./TOVIMERA".
  if (auto local = local_app_data_from(raw_env)) return *local / kLocalFolderName;
  return data_dir();
}

std::optional<std::filesystem::path> local_tovimera_dir_from_text_env() {
  if (auto local = local_app_data_from(utf8_env)) return *local / kLocalFolderName;
  return std::nullopt;
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string owned_path_text(std::filesystem::path path) { return path_text(path); }

std::optional<std::string> optional_path_text(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  return path_text(*path);
}

std::string normalize_path_for_compare(const std::filesystem::path& path) {
  std::string text = path_text(path);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  while (!text.empty() && text.back() == '/') text.pop_back();
  return ascii_lowercase(text);
}

}  // namespace tovimera
