// The user's PATH on this platform: a systemd environment.d file that the
// user's session reads at the next login. Windows keeps the user-scope Path
// in the registry instead; like there, the entry is appended once and
// nothing else of the user's setting changes.
#ifndef TOVIMERA_PLATFORM_USER_PATH_H_
#define TOVIMERA_PLATFORM_USER_PATH_H_

#include <filesystem>

#include "common/result.h"

namespace tovimera {

// $XDG_CONFIG_HOME/environment.d/60-tovimera.conf (XDG_CONFIG_HOME unset:
// the home folder's .config).
std::filesystem::path user_path_file();

// Appends the line "PATH=${PATH}:<folder>" to user_path_file() unless a line
// there already appends the same folder (trailing "/" aside); every other
// line is kept. A plain "PATH=<folder>" would replace the user's whole PATH
// at the next login. The file is the system's own: a symbolic link in its
// place is replaced by the file, the one it names neither read nor changed.
// Refused (kInvalidInput): a relative folder, or one
// holding a character that the file cannot carry literally (a control
// character, ":", a quote, "$", "\", "`", or blanks at its end). Errors of
// the write: write_text_atomically's.
[[nodiscard]] Status append_user_path_entry(const std::filesystem::path& folder);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_USER_PATH_H_
