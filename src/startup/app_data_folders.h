// The Windows folder variables that the rest of the program reads, given
// their XDG counterparts when the user has not set them.
#ifndef TOVIMERA_STARTUP_APP_DATA_FOLDERS_H_
#define TOVIMERA_STARTUP_APP_DATA_FOLDERS_H_

#include <filesystem>

namespace tovimera {

// The XDG data and cache folders: the variable ($XDG_DATA_HOME,
// $XDG_CACHE_HOME) when set and not empty, else its default under the home
// folder. Read from the environment at each call, as every other folder
// of the program is.
std::filesystem::path xdg_data_home();
std::filesystem::path xdg_cache_home();

// Sets LOCALAPPDATA to $XDG_DATA_HOME (else ~/.local/share) and APPDATA to
// $XDG_CONFIG_HOME (else ~/.config), each only when unset; a value that is
// set, even empty, is the user's own and stays. Call before any thread starts.
void provide_app_data_folders();

}  // namespace tovimera

#endif  // TOVIMERA_STARTUP_APP_DATA_FOLDERS_H_
