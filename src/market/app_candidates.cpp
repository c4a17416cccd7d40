/*
 * Builds ordered lists of paths where a desktop app or a command shim may be installed, from
 * override variables and the usual per-user and program folders. rooted_app_candidates tries each
 * file name in every root and in that root's program folders, both plain and under "Programs".
 * Later duplicates are dropped component by component, so the earliest and most explicit source
 * wins. first_existing_candidate then picks the first path that is a regular file.
 */
#include "market/app_candidates.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "common/env.h"
#include "common/text.h"
#include "market/path_components.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

using Names = std::array<std::string_view, 3>;

// The file names tried in each folder, in order of preference.
constexpr Names kDravikNames = {"Dravik.exe", "Dravik Dev.exe", "Dravik Beta.exe"};
constexpr Names kOpenClawNames = {"OpenClaw Desktop.exe", "OpenClaw.exe", "openclaw.exe"};
constexpr Names kHermesAgentShims = {"hermes.cmd", "hermes-agent.cmd", "hermes-acp.cmd"};

// An app found by detection roots: its override variables, the file names
// tried in every folder and the program folders tried under every root.
struct RootedApp {
  std::string_view env_prefix;  // "TOVIMERA_DRAVIK"
  // This is a reference, so the array must outlive the RootedApp. Here it is always one of the
  // namespace-scope arrays.
  const Names& names;
  std::vector<std::string_view> program_folders;
};

void push_names(CandidateList& list, const fs::path& folder, const Names& names) {
  for (std::string_view name : names) list.push_back(folder / name);
}

std::string env_name(std::string_view prefix, std::string_view suffix) {
  return std::string(prefix) + std::string(suffix);
}

// A root that is itself a program: the last name's extension (after the last
// "." that is not its first character) is "exe" in any letter case.
bool names_exe(const fs::path& root) {
  // The check uses the last normal component, so a trailing separator does not hide the name.
  const std::optional<std::string> name = last_normal_component(root);
  if (!name) return false;
  const size_t dot = name->rfind('.');
  // A dot at position 0, as in ".exe", is a hidden name and not an extension.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(*name).substr(dot + 1);
  // OR-ing 0x20 lowers ASCII letters, so "Dravik.EXE" and "x.Exe" both count.
  return extension.size() == 3 && (extension[0] | 0x20) == 'e' && (extension[1] | 0x20) == 'x' &&
         (extension[2] | 0x20) == 'e';
}

std::vector<fs::path> detection_roots(std::string_view env_prefix) {
  std::vector<fs::path> roots;
  if (std::optional<std::string> listed = optional_env(env_name(env_prefix, "_DETECTION_ROOTS"))) {
    std::string_view rest = *listed;
    while (true) {
      const size_t separator = rest.find(';');
      // Pieces are split on ';', trimmed, and skipped when empty: " a; ;b" gives "a" and "b".
      const std::string_view piece = trim_white_space(rest.substr(0, separator));
      if (!piece.empty()) roots.emplace_back(piece);
      if (separator == std::string_view::npos) break;
      rest.remove_prefix(separator + 1);
    }
    // The _ONLY flag keeps just the listed roots and skips the defaults below.
    if (env_flag_truthy(env_name(env_prefix, "_DETECTION_ROOTS_ONLY"))) return roots;
  }
  // Default roots come after listed ones: LOCALAPPDATA, USERPROFILE\AppData\Local, then the three
  // program folders.
  if (auto local = raw_env("LOCALAPPDATA")) roots.emplace_back(*local);
  if (auto profile = raw_env("USERPROFILE")) roots.push_back(fs::path(*profile) / "AppData" / "Local");
  for (std::string_view name : {"PROGRAMFILES", "ProgramFiles(x86)", "PROGRAMW6432"}) {
    if (auto folder = raw_env(name)) roots.emplace_back(*folder);
  }
  return roots;
}

// Keeps the first of paths that are the same component by component.
CandidateList without_duplicates(CandidateList list) {
  CandidateList kept;
  std::vector<std::vector<std::string>> kept_components;
  for (fs::path& candidate : list) {
    // Duplicates are judged by the components path_components yields, not by the raw path text.
    // Each candidate is checked against every kept one.
    std::vector<std::string> components = path_components(candidate);
    if (std::find(kept_components.begin(), kept_components.end(), components) !=
        kept_components.end()) {
      continue;
    }
    kept_components.push_back(std::move(components));
    kept.push_back(std::move(candidate));
  }
  return kept;
}

CandidateList rooted_app_candidates(const RootedApp& app) {
  CandidateList list;
  // An explicit path comes first, then the names in the override folder, then every root.
  if (auto path = raw_env(env_name(app.env_prefix, "_APP_PATH"))) list.emplace_back(*path);
  if (auto folder = raw_env(env_name(app.env_prefix, "_APP_DIR"))) {
    push_names(list, *folder, app.names);
  }
  for (const fs::path& root : detection_roots(app.env_prefix)) {
    if (names_exe(root)) list.push_back(root);
    push_names(list, root, app.names);
    for (std::string_view folder : app.program_folders) {
      // Example: root "C:/P" with folder "Dravik" adds "C:/P/Dravik/Dravik.exe" and
      // "C:/P/Programs/Dravik/Dravik.exe", each followed by the other names.
      push_names(list, root / folder, app.names);
      push_names(list, root / "Programs" / folder, app.names);
    }
  }
  return without_duplicates(std::move(list));
}

}  // namespace

CandidateList dravik_app_candidates() {
  return rooted_app_candidates({"TOVIMERA_DRAVIK", kDravikNames, {"Dravik", "Dravik Dev", "Dravik Beta"}});
}

CandidateList openclaw_app_candidates() {
  return rooted_app_candidates(
      {"TOVIMERA_OPENCLAW", kOpenClawNames, {"OpenClaw Desktop", "openclaw-desktop", "OpenClaw", "openclaw"}});
}

CandidateList hermes_agent_shim_candidates() {
  CandidateList list;
  // The Hermes shims use fixed variables and fixed TOVIMERA folders instead of detection roots.
  if (auto path = raw_env("TOVIMERA_HERMES_AGENT_APP_PATH")) list.emplace_back(*path);
  if (auto folder = raw_env("TOVIMERA_HERMES_AGENT_APP_DIR")) push_hermes_agent_shims(list, *folder);
  if (auto local = raw_env("LOCALAPPDATA")) {
    const fs::path tovimera = fs::path(*local) / "TOVIMERA";
    push_hermes_agent_shims(list, tovimera / "bin");
    push_hermes_agent_shims(list, tovimera / "hermes-agent" / "bin");
  }
  if (auto profile = raw_env("USERPROFILE")) {
    push_hermes_agent_shims(list, fs::path(*profile) / "AppData" / "Local" / "TOVIMERA" / "bin");
  }
  return without_duplicates(std::move(list));
}

void push_dravik_executables(CandidateList& list, fs::path folder) {
  push_names(list, folder, kDravikNames);
}

void push_openclaw_executables(CandidateList& list, fs::path folder) {
  push_names(list, folder, kOpenClawNames);
}

void push_hermes_agent_shims(CandidateList& list, fs::path folder) {
  push_names(list, folder, kHermesAgentShims);
}

std::optional<fs::path> first_existing_candidate(CandidateList list) {
  for (fs::path& candidate : list) {
    std::error_code error;
    // The error_code form makes a path that cannot be checked count as absent rather than throw. A
    // link is followed to what it names.
    if (fs::is_regular_file(candidate, error)) return std::move(candidate);
  }
  return std::nullopt;
}

}  // namespace tovimera
