// The system's folder rules and the lossy path-to-text conversion.
#ifndef TOVIMERA_COMMON_PATHS_H_
#define TOVIMERA_COMMON_PATHS_H_

#include <filesystem>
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

// The system's machine-local folder: "TOVIMERA" in the local app data folder.
std::filesystem::path local_tovimera_dir();

// The path as text for records and JSON files; bytes that are not valid
// UTF-8 become U+FFFD, so the text is always safe to serialise.
std::string path_text(const std::filesystem::path& path);
std::string owned_path_text(std::filesystem::path path);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_PATHS_H_
