// One lock per managed app around the short steps that replace or remove
// that app's bundle files: a file renamed into place, a prepared copy, the
// swap of a versioned folder, the uninstall's removals. A market task and an
// orchestrator command may work on the same app at once; with this lock
// their file changes never interleave. It is never held across a download or
// an installer run, so neither waits for the network or for a setup program.
#ifndef TOVIMERA_MARKET_APP_FILE_LOCK_H_
#define TOVIMERA_MARKET_APP_FILE_LOCK_H_

#include <mutex>
#include <string_view>

namespace tovimera {

// Blocks until this process holds the lock of `app_id`'s files. Not
// re-entrant: a holder must not call another step that takes it.
[[nodiscard]] std::unique_lock<std::mutex> lock_app_files(std::string_view app_id);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_APP_FILE_LOCK_H_
