// Uninstalling one managed app for an uninstall task: if anything of the app
// is present (its bundle cache or a sign of the app itself), its fixed
// uninstall script is carried out through the platform operations and its
// bundle cache removed; the answer is the app's status afterwards. No step
// changes the user's PATH.
#ifndef TOVIMERA_MARKET_MANAGED_APP_UNINSTALL_H_
#define TOVIMERA_MARKET_MANAGED_APP_UNINSTALL_H_

#include <string_view>

#include "common/result.h"
#include "market/bundle_status.h"
#include "platform/installer_operations.h"

namespace tovimera {

// For a normalised app id. After the ManagedBundleSpec and the
// official-package rule: with nothing present,
// "未发现<name>托管安装或缓存，无需卸载" and nothing runs. Else the script
// ("<id> Windows uninstaller executed", then "; kept <folder>: <link> was a
// link to it" for each link a removal unlinked whose folder is still there
// at the end; or with TOVIMERA_INSTALLER_DRY_RUN on "uninstaller dry run:
// <command>" and nothing run), then the bundle cache ("removed managed
// bundle cache <folder>" or "managed bundle cache was already absent:
// <folder>", also in a dry run), the pieces joined by "; ". Whatever the
// guard refuses of the bundle cache (the folder, where it leads, the
// entries to be cleared in it and where they lead) fails first, before
// anything is stopped or removed. Errors: "failed to run <id> uninstaller:
// <error>", "<id> uninstaller exited with exit code: <n>", or a removal's
// own text when the guard refuses it or it could not remove an entry
// ("cannot remove <entry>: <error>"), the Store package's included (the
// bundle cache then stays); "failed to remove <name> managed bundle cache
// <folder>: <error>". The status is the mirror-available one when the
// ManagedBundleSpec has a URL and a digest, else the placeholder, with no
// command, path or actual digest, not installed and not verified.
[[nodiscard]] Result<ManagedAppBundleStatus> uninstall_managed_app(InstallerOperations& operations,
                                                                   std::string_view app_id);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_MANAGED_APP_UNINSTALL_H_
