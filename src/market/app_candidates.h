// Where Dravik, OpenClaw Desktop and the Hermes Agent shims may be installed:
// ordered lists of candidate paths built from override variables and the
// usual install folders, and the one rule by which such a list is searched.
// Lists are built anew on every request; nothing is cached.
#ifndef TOVIMERA_MARKET_APP_CANDIDATES_H_
#define TOVIMERA_MARKET_APP_CANDIDATES_H_

#include <filesystem>
#include <optional>
#include <vector>

namespace tovimera {

using CandidateList = std::vector<std::filesystem::path>;

// TOVIMERA_<APP>_APP_PATH, TOVIMERA_<APP>_APP_DIR joined with the app's
// three names, then per root (TOVIMERA_<APP>_DETECTION_ROOTS split at ";",
// then, unless TOVIMERA_<APP>_DETECTION_ROOTS_ONLY is on, LOCALAPPDATA,
// USERPROFILE/AppData/Local, PROGRAMFILES, ProgramFiles(x86), PROGRAMW6432)
// the root itself when it names an .exe, the names in the root, and the
// names in each program folder F as root/F and root/Programs/F. Duplicates
// are dropped, the first kept.
CandidateList dravik_app_candidates();
CandidateList openclaw_app_candidates();

// TOVIMERA_HERMES_AGENT_APP_PATH, TOVIMERA_HERMES_AGENT_APP_DIR with the
// three shim names, then the shims in LOCALAPPDATA/TOVIMERA/bin,
// LOCALAPPDATA/TOVIMERA/hermes-agent/bin and
// USERPROFILE/AppData/Local/TOVIMERA/bin; at most 13, duplicates dropped.
CandidateList hermes_agent_shim_candidates();

// Append `folder` joined with each of the app's three names, in order.
void push_dravik_executables(CandidateList& list, std::filesystem::path folder);
void push_openclaw_executables(CandidateList& list, std::filesystem::path folder);
void push_hermes_agent_shims(CandidateList& list, std::filesystem::path folder);

// The first candidate that is a regular file (links followed); the rest are
// not examined. A path that cannot be examined counts as absent.
std::optional<std::filesystem::path> first_existing_candidate(CandidateList list);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_APP_CANDIDATES_H_
