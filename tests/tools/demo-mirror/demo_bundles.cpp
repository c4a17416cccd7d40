#include "demo-mirror/demo_bundles.h"

#include "common/managed_file_writer.h"
#include "common/sha256.h"
#include "demo-mirror/demo_programs.h"
#include "demo-mirror/zip_writer.h"
#include "market/controlled_mirror.h"

namespace tovimera {
namespace {

// One row of the app table: how the app looks (name, initials and colour for its icon), which
// manifest key names its file, and how its bundle bytes are built.
struct DemoApp {
  std::string_view app_id;
  std::string_view display_name;
  std::string_view initials;
  std::string_view colour;
  std::string_view file_key;
  // The file's place below the mirror base, after "<folder>/<version>/".
  std::string_view file_place;
  // The bundle's bytes from the app's program script and icon.
  Result<std::string> (*build)(const DemoApp& app, const std::string& program,
                               const std::string& icon);
};

std::string version() { return std::string(kDemoBundleVersion); }

// A zip with the manifest, the program marked executable (mode 0755) and the logo.
Result<std::string> codex_package(const DemoApp&, const std::string& program,
                                  const std::string& icon) {
  return zip_archive_bytes({
      {"AppxManifest.xml", demo_codex_appx_manifest()},
      {std::string(kDemoCodexProgramEntry), program, ZipEntry::kFile, 0755},
      {std::string(kDemoCodexLogoEntry), icon},
  });
}

// A setup program that installs the program as <folder>/<folder>.exe, a
// name and folder the app's detection looks for.
Result<std::string> setup_program(const DemoApp& app, const std::string& program,
                                  const std::string& icon) {
  // For the display name "OpenClaw" the setup installs OpenClaw/OpenClaw.exe.
  const std::string folder(app.display_name);
  return demo_setup_program_script(app.display_name, folder, folder + ".exe", program, icon);
}

// A zip with the install script, the program as the runtime and the shim, all mode 0755, plus the
// icon.
Result<std::string> hermes_archive(const DemoApp&, const std::string& program,
                                   const std::string& icon) {
  return zip_archive_bytes({
      {"install-hermes-agent.ps1", demo_hermes_install_script(), ZipEntry::kFile, 0755},
      {std::string(kDemoHermesRuntimeName), program, ZipEntry::kFile, 0755},
      {std::string(kDemoHermesShimName), demo_hermes_shim_script(), ZipEntry::kFile, 0755},
      {"icon.svg", icon},
  });
}

// The bundle is the program script itself; the icon is not used.
Result<std::string> plain_program(const DemoApp&, const std::string& program, const std::string&) {
  return program;
}

// In the manifest's order of apps.
const std::vector<DemoApp>& demo_apps() {
  // Built once on first use; this order sets the order of the bundles and of the manifest.
  static const std::vector<DemoApp> apps = {
      {"codex", "Codex", "Cx", "#2f9e44", "installer", "x64/codex-demo.msix", codex_package},
      {"openclaw", "OpenClaw", "OC", "#e8590c", "installer", "OpenClaw-Setup-demo.exe", setup_program},
      {"claude_code", "Claude Code", "CC", "#9c36b5", "executable", "win32-x64/claude.exe",
       plain_program},
      {"hermes_agent", "Hermes Agent", "HA", "#1971c2", "archive",
       "win32-x64/hermes-agent-offline.zip", hermes_archive},
      {"dravik", "Dravik", "Dv", "#5f3dc4", "installer", "win32-x64/Dravik-Setup-demo.exe",
       setup_program},
  };
  return apps;
}

// "claude_code" -> "claude-code", as the mirror names its folders.
std::string mirror_folder(std::string_view app_id) {
  std::string folder(app_id);
  for (char& c : folder) {
    if (c == '_') c = '-';
  }
  return folder;
}

}  // namespace

Result<std::vector<DemoBundle>> demo_bundles() {
  std::vector<DemoBundle> bundles;
  for (const DemoApp& app : demo_apps()) {
    // The script depends only on the name and version, and the icon only on the initials and
    // colour, so each run yields the same bytes.
    const std::string program = demo_program_script(app.display_name, kDemoBundleVersion);
    const std::string icon = demo_icon_svg(app.initials, app.colour);
    Result<std::string> bytes = app.build(app, program, icon);
    // The first builder that fails ends the call; no partial list is returned.
    if (!bytes) return std::move(bytes).take_error();
    const std::string sha256 = sha256_hex(*bytes);
    // For hermes_agent the path is "hermes-agent/1.0.0-demo/win32-x64/hermes-agent-offline.zip".
    bundles.push_back({std::string(app.app_id), std::string(app.file_key),
                       mirror_folder(app.app_id) + "/" + version() + "/" + std::string(app.file_place),
                       std::move(*bytes), sha256});
  }
  return bundles;
}

nlohmann::ordered_json demo_bundle_manifest(const std::vector<DemoBundle>& bundles) {
  // ordered_json keeps insertion order, so apps appear in bundle order.
  nlohmann::ordered_json manifest = nlohmann::ordered_json::object();
  for (const DemoBundle& bundle : bundles) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    // The key is the bundle's own file key, for example "archive", mapped to its mirror path.
    entry[bundle.file_key] = bundle.mirror_path;
    entry["sha256"] = bundle.sha256;
    entry["url"] = controlled_mirror_base_url() + "/" + bundle.mirror_path;
    // An app id seen twice keeps only its last entry.
    manifest[bundle.app_id] = {{"version", version()}, {"x64", std::move(entry)}};
  }
  return manifest;
}

Status write_demo_bundle_manifest(const std::filesystem::path& folder,
                                  const std::vector<DemoBundle>& bundles) {
  // Written atomically, so a reader never sees a half-written manifest.
  return write_json_pretty_atomically(folder / "bundle-manifest.json",
                                      demo_bundle_manifest(bundles));
}

}  // namespace tovimera
