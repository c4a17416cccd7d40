// The system's folder rules and the lossy path-to-text conversion.
#ifndef TOVIMERA_COMMON_PATHS_H_
#define TOVIMERA_COMMON_PATHS_H_

#include <filesystem>
#include <optional>
#include <string>

namespace tovimera {

// HOME, else USERPROFILE, else the working folder ("."). A variable that is
// set counts even when empty and is used untrimmed.
std::filesystem::path home_dir();

// The system's own data folder: ".tovimera" in the home folder.
std::filesystem::path data_dir();

// The machine-local application data folder: LOCALAPPDATA (set, any value),
// else USERPROFILE/AppData/Local, else the working folder.
std::filesystem::path local_app_data_dir();

// The system's machine-local folder, "TOVIMERA" in the local app data folder.
// The rule is one; what it gives when neither LOCALAPPDATA nor USERPROFILE is
// set differs by what lives there, so each last fallback has its own name:
//
// the working folder ("./TOVIMERA"): the system's own machine-local files;
std::filesystem::path local_tovimera_dir();
// the data folder (data_dir()): the managed Codex and CC Switch homes;
std::filesystem::path local_tovimera_dir_or_data_dir();
// none: the start-up crash log, which reads only variables that are valid
// UTF-8 (one that is not counts as unset) and writes beside the program.
std::optional<std::filesystem::path> local_tovimera_dir_from_text_env();

// The path as text for records and JSON files; bytes that are not valid
// UTF-8 become U+FFFD, so the text is always safe to serialise.
std::string path_text(const std::filesystem::path& path);
std::string owned_path_text(std::filesystem::path path);
std::optional<std::string> optional_path_text(const std::optional<std::filesystem::path>& path);

// The path as text with "\" turned into "/", trailing "/" removed and ASCII
// letters lower-cased: two paths name the same file when these are equal.
std::string normalize_path_for_compare(const std::filesystem::path& path);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_PATHS_H_
