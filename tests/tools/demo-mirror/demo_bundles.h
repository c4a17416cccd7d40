// The demo mirror's content: one bundle per managed app, each of the kind the
// market installs for that app (a Store package for Codex, setup programs for
// OpenClaw and Dravik, an archive with its install script for Hermes Agent,
// the program itself for Claude Code), and the offline bundle manifest that
// names them on the controlled mirror with their digests.
//
// The bundles are made the same, byte for byte, on every run: a home that
// keeps an installed demo Codex would otherwise hold a required bundle whose
// digest no longer matches, which blocks Codex until it is removed.
#ifndef TOVIMERA_TOOLS_DEMO_MIRROR_DEMO_BUNDLES_H_
#define TOVIMERA_TOOLS_DEMO_MIRROR_DEMO_BUNDLES_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace tovimera {

inline constexpr std::string_view kDemoBundleVersion = "1.0.0-demo";

struct DemoBundle {
  std::string app_id;
  // The manifest key that names the file: "installer", "archive" or
  // "executable".
  std::string file_key;
  // Below the mirror base, e.g. "claude-code/1.0.0-demo/win32-x64/claude.exe";
  // also the manifest's local file name, which never lies beside the
  // manifest, so the app always fetches the bundle from the mirror.
  std::string mirror_path;
  std::string bytes;
  std::string sha256;
};

// The five bundles, in the manifest's order of apps.
[[nodiscard]] Result<std::vector<DemoBundle>> demo_bundles();

// The manifest: per app its version and an x64 entry (the only architecture
// this platform reports) with the file, digest and URL under the controlled
// mirror base of this build.
nlohmann::ordered_json demo_bundle_manifest(const std::vector<DemoBundle>& bundles);

// Writes `folder`/bundle-manifest.json.
[[nodiscard]] Status write_demo_bundle_manifest(const std::filesystem::path& folder,
                                                const std::vector<DemoBundle>& bundles);

}  // namespace tovimera

#endif  // TOVIMERA_TOOLS_DEMO_MIRROR_DEMO_BUNDLES_H_
