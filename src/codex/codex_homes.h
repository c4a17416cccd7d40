// Where Codex homes lie: the managed Codex home of the system, the user's
// own home folders, and the test that tells a personal Codex home (the
// user's ".codex") from any other folder, so the system never points Codex
// at the user's own configuration by accident. Every rule reads the
// environment when called; none touches a file.
#ifndef TOVIMERA_CODEX_CODEX_HOMES_H_
#define TOVIMERA_CODEX_CODEX_HOMES_H_

#include <filesystem>
#include <string>
#include <vector>

namespace tovimera {

// LOCALAPPDATA/TOVIMERA/codex, else USERPROFILE/AppData/Local/TOVIMERA/codex,
// else (HOME or ".")/.tovimera/codex. A set variable counts even when empty.
std::filesystem::path default_managed_codex_home();

// USERPROFILE, then HOME unless it names the same folder: at most two.
std::vector<std::filesystem::path> user_home_candidates();

// Whether one candidate joined with ".codex" normalises to `normalized`.
bool matches_personal_codex_home(const std::vector<std::filesystem::path>& candidates,
                                 const std::string& normalized);

// A folder named ".codex" anywhere, or a user home's ".codex".
bool is_personal_codex_home(const std::filesystem::path& path);

// The Codex home the system works on: TOVIMERA_CODEX_HOME (verbatim) unless
// it is a personal Codex home, else the managed Codex home. Resolved anew at
// every use.
std::filesystem::path resolve_codex_home();

}  // namespace tovimera

#endif  // TOVIMERA_CODEX_CODEX_HOMES_H_
