// A picture of what a view shows, taken by WebKit and written as a PNG file.
#ifndef TOVIMERA_TESTS_E2E_SNAPSHOT_H_
#define TOVIMERA_TESTS_E2E_SNAPSHOT_H_

#include <webkit2/webkit2.h>

#include <filesystem>

#include "common/result.h"

namespace tovimera::testing {

// The visible part of `view`, written to `png` (its folder created first).
Status save_view_snapshot(WebKitWebView* view, const std::filesystem::path& png);

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_E2E_SNAPSHOT_H_
