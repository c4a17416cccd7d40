// Apps as the environment configures them for the market tests: each
// offered on the loopback mirror under its own URL and digest, with the
// places its files land in the sandbox.
#ifndef TOVIMERA_TESTS_MARKET_CONFIGURED_APPS_H_
#define TOVIMERA_TESTS_MARKET_CONFIGURED_APPS_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "bundle_fixtures.h"
#include "common/sha256.h"
#include "market/codex_store_app.h"
#include "mirror_fixture.h"
#include "support/sandbox.h"

namespace tovimera::testing {

// One app as the environment configures it, and where its files land.
struct ConfiguredApp {
  std::string prefix;        // "TOVIMERA_CLAUDE_CODE"
  std::string app_id;        // "claude_code"
  std::string display_name;  // "Claude Code"
  std::string cache_folder;  // "claude-code-bundle"
  std::string file_name;     // the URL's last name and the prepared file's name
  std::string version = "1.0.0";

  std::filesystem::path install_dir() const {
    return sandbox().home() / ".tovimera" / cache_folder;
  }
  std::filesystem::path version_dir() const { return install_dir() / version; }
  std::filesystem::path prepared() const { return version_dir() / file_name; }
  std::filesystem::path target() const {
    return install_dir() / ".downloads" / version / file_name;
  }

  // Offered on the mirror as `bytes`, the digest configured in capitals.
  void offer(std::string_view bytes) const {
    set_env(prefix + "_BUNDLE_URL", bundle_url(app_id + "/" + file_name));
    set_env(prefix + "_SHA256", upper(sha256_hex(bytes)));
    set_env(prefix + "_VERSION", version);
    set_env(prefix + "_EXECUTABLE_NAME", file_name);
  }
};

inline const ConfiguredApp kMirroredClaude = {"TOVIMERA_CLAUDE_CODE", "claude_code", "Claude Code",
                                              "claude-code-bundle", "claude.exe"};
inline const ConfiguredApp kMirroredDravik = {"TOVIMERA_DRAVIK", "dravik", "Dravik",
                                              "dravik-bundle", "Dravik-Setup.exe"};
inline const ConfiguredApp kMirroredHermes = {"TOVIMERA_HERMES_AGENT", "hermes_agent",
                                              "Hermes Agent", "hermes-agent-bundle",
                                              "hermes-agent-offline.zip"};
// The official x64 Store package this test build pins.
inline const ConfiguredApp kMirroredCodex = {"TOVIMERA_CODEX", "codex",
                                             "Codex",          "codex-bundle",
                                             "codex.msix",     std::string(kCodexOfficialChannel)};

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_MARKET_CONFIGURED_APPS_H_
