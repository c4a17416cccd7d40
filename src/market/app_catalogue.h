// The catalogue of the five managed apps and the builders that turn a
// catalogue row into a ManagedBundleSpec. Each field comes from the app's
// environment variable when that is set, else from the offline manifest's
// selection, else from the catalogue's default; nothing is merged. The
// builders never fail: a refused manifest travels as `manifest_error`.
#ifndef TOVIMERA_MARKET_APP_CATALOGUE_H_
#define TOVIMERA_MARKET_APP_CATALOGUE_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "market/bundle_spec.h"

namespace tovimera {

// One row of the catalogue.
struct CatalogueRow {
  std::string_view app_id;
  std::string_view display_name;
  std::string_view env_prefix;        // "TOVIMERA_DRAVIK": <prefix>_VERSION, ...
  std::string_view command_variable;  // "VIMERA_DRAVIK_CMD"
  std::string_view cache_folder;      // last name of the default install folder
  std::string_view default_base_name; // the default file name without extension
  BundleKind kind;
  std::string_view unavailable_message;
};

// The rows of "dravik", "claude_code" and "hermes_agent".
extern const CatalogueRow kDravikRow;
extern const CatalogueRow kClaudeCodeRow;
extern const CatalogueRow kHermesAgentRow;

// The ManagedBundleSpec of one of the five ids, compared byte for byte (callers normalise
// first); any other text fails with "unknown market app: <id>". `enabled`
// says the user asked for the app; Codex is always enabled.
[[nodiscard]] Result<ManagedBundleSpec> market_bundle_spec(std::string_view app_id, bool enabled);

ManagedBundleSpec codex_bundle_spec();
ManagedBundleSpec openclaw_bundle_spec(bool enabled);
ManagedBundleSpec generic_bundle_spec(const CatalogueRow& row, bool enabled);

// Trimmed, ASCII lower case, "-" as "_"; "claude" and "claudecode" become
// "claude_code", "hermes" becomes "hermes_agent". Never fails.
std::string normalize_app_id(std::string_view app_id);

// `folder` inside ".tovimera" in the home folder (HOME, else USERPROFILE,
// else "."). Creates nothing.
std::filesystem::path bundle_cache_dir(std::string_view folder);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_APP_CATALOGUE_H_
