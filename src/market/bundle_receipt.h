// The receipt written beside a freshly prepared bundle: which app, which
// version, where the file came from, its digest and when it was prepared.
// It is a record for people and support; its contents are never read back,
// only its presence marks a folder as one this system wrote.
#ifndef TOVIMERA_MARKET_BUNDLE_RECEIPT_H_
#define TOVIMERA_MARKET_BUNDLE_RECEIPT_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "market/bundle_spec.h"
#include "platform/install_folder_guard.h"

namespace tovimera {

// "<app id>-bundle.json": a folder holding it was written by this system.
std::string bundle_receipt_file_name(std::string_view app_id);

// "<app id>-bundle.json" in `folder`, the versioned folder or the staged one
// that is about to become it: nine keys in order, two-space indented, one
// final line feed, replacing an earlier receipt. `prepared_file` is where the
// bundle is used from. Paths are written lossily (U+FFFD for bytes that are
// not UTF-8). Errors: the clock's text, or "failed to write <receipt>: "
// and the write's io_error_text.
[[nodiscard]] Status write_bundle_receipt(const ManagedBundleSpec& spec,
                                          const InstallFolder& folder,
                                          const std::filesystem::path& prepared_file,
                                          const std::filesystem::path& source,
                                          std::string_view sha256);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_RECEIPT_H_
