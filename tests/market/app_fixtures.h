// Specs of the five apps as inspection, assurance and deployment see them,
// their prepared files and their programs installed by hand, all inside the
// sandbox.
#ifndef TOVIMERA_TESTS_MARKET_APP_FIXTURES_H_
#define TOVIMERA_TESTS_MARKET_APP_FIXTURES_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "bundle_fixtures.h"
#include "common/sha256.h"
#include "market/bundle_spec.h"
#include "support/sandbox.h"

namespace tovimera::testing {

struct AppIdentity {
  std::string_view app_id;
  std::string_view display_name;
  BundleKind kind;
  std::string_view executable_name;
  // The variable that names the installed program, where one exists.
  std::string_view app_path_variable;
};

inline constexpr AppIdentity kOpenClaw = {"openclaw", "OpenClaw", BundleKind::kInstaller,
                                          "openclaw-setup.exe", "TOVIMERA_OPENCLAW_APP_PATH"};
inline constexpr AppIdentity kDravik = {"dravik", "Dravik", BundleKind::kInstaller,
                                        "Dravik-Setup.exe", "TOVIMERA_DRAVIK_APP_PATH"};
inline constexpr AppIdentity kHermesAgent = {"hermes_agent", "Hermes Agent",
                                             BundleKind::kArchiveInstaller,
                                             "hermes-agent-offline.zip",
                                             "TOVIMERA_HERMES_AGENT_APP_PATH"};
inline constexpr AppIdentity kClaudeCode = {"claude_code", "Claude Code", BundleKind::kExecutable,
                                            "claude.exe", ""};
inline constexpr AppIdentity kCodex = {"codex", "Codex", BundleKind::kInstaller,
                                       "codex-official-store.msix", ""};

// An enabled optional ManagedBundleSpec of the app, its install folder in the sandbox,
// no digest, URL, local package or command.
inline ManagedBundleSpec app_spec(const AppIdentity& app) {
  ManagedBundleSpec spec = sample_spec(app.kind, std::string(app.executable_name));
  spec.app_id = app.app_id;
  spec.display_name = app.display_name;
  spec.install_dir = sandbox().home() / ".tovimera" / (std::string(app.app_id) + "-bundle");
  spec.run_args = {};
  spec.unavailable_message = std::string(app.display_name) + " is not on the mirror yet";
  return spec;
}

inline std::filesystem::path prepared_path(const ManagedBundleSpec& spec) {
  return spec.install_dir / spec.version / spec.executable_name;
}

// Writes `content` as the ManagedBundleSpec's prepared file (mode 0755) and returns its
// digest.
inline std::string write_prepared(const ManagedBundleSpec& spec, std::string_view content) {
  const std::filesystem::path path = prepared_path(spec);
  write_file(path, content);
  std::filesystem::permissions(path, std::filesystem::perms(0755));
  return sha256_hex(content);
}

// Where the app's detection looks first from now on (its path variable);
// nothing is there yet.
inline std::filesystem::path expect_program_at_test_path(const AppIdentity& app) {
  const std::filesystem::path program =
      sandbox().root() / "installed" / std::string(app.app_id) / "program.exe";
  set_env(app.app_path_variable, program.string());
  return program;
}

// The app's program installed by hand, where its detection looks first.
inline std::filesystem::path install_program_by_hand(const AppIdentity& app) {
  const std::filesystem::path program = expect_program_at_test_path(app);
  write_file(program, "#!/bin/sh\n");
  return program;
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_MARKET_APP_FIXTURES_H_
