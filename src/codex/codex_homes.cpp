/*
 * Picks the Codex home the system works on and tells a user's personal .codex apart from any other
 * folder. resolve_codex_home takes TOVIMERA_CODEX_HOME unless is_personal_codex_home rejects it,
 * and otherwise uses the managed home. The personal test first checks the last component of the
 * normalised path, then compares the path with each user home candidate joined with .codex.
 */
#include "codex/codex_homes.h"

#include <optional>

#include "common/ascii_case.h"
#include "common/env.h"
#include "common/paths.h"

namespace tovimera {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// A folder path reduced to what decides equality: whether it starts at a
// root, and its components without empty ones and without "." after the
// first, the drive letter lowered. Everything else compares exactly.
struct FolderKey {
  bool rooted = false;
  std::vector<std::string> components;
  bool operator==(const FolderKey&) const = default;
};

// Example: "C:\Users\a\" and "c:/Users/a" both give an unrooted key with components c:, Users and
// a, since the trailing separator adds no empty component and the drive letter is lowered.
FolderKey folder_key(const std::filesystem::path& path) {
  const std::string text = path_text(path);
  FolderKey key;
  key.rooted = !text.empty() && is_separator(text.front());
  std::string component;
  const auto finish_component = [&] {
    const bool first = key.components.empty() && !key.rooted;
    if (!component.empty() && (component != "." || first)) {
      if (first && component.size() >= 2 && component[1] == ':') {
        component[0] = ascii_lower(component[0]);
      }
      key.components.push_back(component);
    }
    component.clear();
  };
  for (char c : text) {
    if (is_separator(c)) finish_component();
    else component += c;
  }
  // The last component has no separator after it, so it is added here.
  finish_component();
  return key;
}

}  // namespace

std::filesystem::path default_managed_codex_home() {
  return local_tovimera_dir_or_data_dir() / "codex";
}

std::vector<std::filesystem::path> user_home_candidates() {
  std::vector<std::filesystem::path> candidates;
  for (const char* variable : {"USERPROFILE", "HOME"}) {
    const std::optional<std::string> value = raw_env(variable);
    if (!value) continue;
    const FolderKey key = folder_key(*value);
    bool known = false;
    // HOME is dropped only when its key equals USERPROFILE's, so two spellings of the same folder
    // count once.
    for (const auto& candidate : candidates) known = known || folder_key(candidate) == key;
    if (!known) candidates.emplace_back(*value);
  }
  return candidates;
}

bool matches_personal_codex_home(const std::vector<std::filesystem::path>& candidates,
                                 const std::string& normalized) {
  for (const auto& candidate : candidates) {
    if (normalize_path_for_compare(candidate / ".codex") == normalized) return true;
  }
  return false;
}

bool is_personal_codex_home(const std::filesystem::path& path) {
  const std::string normalized = normalize_path_for_compare(path);
  if (normalized == ".codex" || normalized.ends_with("/.codex")) return true;
  return matches_personal_codex_home(user_home_candidates(), normalized);
}

std::filesystem::path resolve_codex_home() {
  if (auto configured = raw_env("TOVIMERA_CODEX_HOME")) {
    std::filesystem::path home(*configured);
    // A personal home set in the variable is ignored without an error, and the managed home is
    // used instead.
    if (!is_personal_codex_home(home)) return home;
  }
  return default_managed_codex_home();
}

}  // namespace tovimera
