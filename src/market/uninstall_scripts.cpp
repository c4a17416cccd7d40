/*
 * Builds, per app id, an uninstall script held twice: PowerShell text joined into one line, and a
 * list of UninstallStep values in the same order, with paths resolved from this process's
 * environment. The helpers copy PowerShell idioms so that both halves agree. env_folder drops
 * unset or empty variables as Where-Object { $_ } does, and local_app_data_roots removes
 * duplicates as Select-Object -Unique does. The program-folder apps share program_folder_script,
 * and uninstall_script picks a builder by id and, for "codex", also by architecture.
 */
#include "market/uninstall_scripts.h"

#include <algorithm>
#include <initializer_list>

#include "common/env.h"
#include "market/claude_code_shim.h"
#include "market/codex_store_app.h"
#include "market/path_components.h"
#include "market/powershell_invocation.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string_view>;

// Statements are separated by "; " only once the text is non-empty: {"a", "b"} gives "a; b", while
// a leading empty statement adds nothing, so {"", "x"} gives "x".
std::string joined_statements(std::initializer_list<std::string> statements) {
  std::string text;
  for (const std::string& statement : statements) {
    if (!text.empty()) text += "; ";
    text += statement;
  }
  return text;
}

// 'a','b','c' as PowerShell writes a list of literals.
std::string quoted_list(const Names& names) {
  std::string text;
  for (std::string_view name : names) {
    if (!text.empty()) text += ",";
    // Quotes are doubled, which is PowerShell's single-quote escape: O'Neil becomes 'O''Neil'. An
    // empty list gives an empty string.
    text += "'" + escape_by_doubling(name, '\'') + "'";
  }
  return text;
}

// $env:<name>, when set and not empty.
std::optional<fs::path> env_folder(std::string_view name) {
  std::optional<std::string> value = raw_env(name);
  // An empty value counts as unset, since PowerShell's filter drops it too.
  if (!value || value->empty()) return std::nullopt;
  return fs::path(*value);
}

// @($env:USERPROFILE, $env:LOCALAPPDATA) | Where-Object { $_ }
std::vector<fs::path> profile_and_local_roots() {
  std::vector<fs::path> roots;
  // Profile first, then local, in the order of the script's array; the two are not checked for
  // duplicates.
  for (std::string_view name : {"USERPROFILE", "LOCALAPPDATA"}) {
    if (std::optional<fs::path> root = env_folder(name)) roots.push_back(*root);
  }
  return roots;
}

// @($env:LOCALAPPDATA, (Join-Path $env:USERPROFILE 'AppData\Local')) |
// Where-Object { $_ } | Select-Object -Unique
std::vector<fs::path> local_app_data_roots() {
  std::vector<fs::path> roots;
  if (std::optional<fs::path> local = env_folder("LOCALAPPDATA")) roots.push_back(*local);
  if (std::optional<fs::path> profile = env_folder("USERPROFILE")) {
    const fs::path local = *profile / "AppData" / "Local";
    // Compared by path_components: with LOCALAPPDATA /home/u/AppData/Local and USERPROFILE
    // /home/u, the derived folder equals the first root and is not listed again.
    const bool listed = std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) {
      return path_components(root) == path_components(local);
    });
    if (!listed) roots.push_back(local);
  }
  return roots;
}

void remove_if_named(std::vector<UninstallStep>& steps, const std::optional<fs::path>& root,
                     const fs::path& relative) {
  // With the variable unset, no step is added; otherwise the relative path is joined under the
  // root.
  if (root) steps.push_back(TreeRemoval{*root / relative});
}

// Dravik and OpenClaw Desktop install the same way: program folders under
// each root's Programs, one Start-menu and one desktop shortcut.
struct ProgramFolderApp {
  // stop_statement goes into the text and stop into the steps; the two describe the same
  // processes.
  std::string stop_statement;
  ProcessStop stop;
  // Used both in the text's quoted list and to build one removal step per root and name.
  Names folder_names;
  std::string_view shortcut;  // "Dravik.lnk"
  std::string_view done;      // the closing Write-Host text
};

UninstallScript program_folder_script(const ProgramFolderApp& app) {
  const std::string shortcut(app.shortcut);
  UninstallScript script;
  // The text runs in this order: silence errors, stop processes, remove program folders, remove
  // shortcuts, report done. The steps below follow it, except for the error setting, which has no
  // step.
  script.text = joined_statements({
      "$ErrorActionPreference = 'SilentlyContinue'",
      app.stop_statement,
      R"($roots = @($env:LOCALAPPDATA, (Join-Path $env:USERPROFILE 'AppData\Local')) | Where-Object { $_ } | Select-Object -Unique)",
      "foreach ($root in $roots) { foreach ($name in @(" + quoted_list(app.folder_names) +
          ")) { $target = Join-Path (Join-Path $root 'Programs') $name; if (Test-Path "
          "-LiteralPath $target) { Remove-Item -LiteralPath $target -Recurse -Force } } }",
      R"($shortcuts = @( (Join-Path $env:APPDATA 'Microsoft\Windows\Start Menu\Programs\)" +
          shortcut + R"('), (Join-Path $env:USERPROFILE 'Desktop\)" + shortcut + "') )",
      "foreach ($shortcut in $shortcuts) { if (Test-Path -LiteralPath $shortcut) { Remove-Item "
      "-LiteralPath $shortcut -Force } }",
      "Write-Host '" + std::string(app.done) + "'",
  });
  script.steps.push_back(app.stop);
  // Root outer, name inner, as the foreach nesting runs, so the steps come in the text's order.
  for (const fs::path& root : local_app_data_roots()) {
    for (std::string_view name : app.folder_names) {
      script.steps.push_back(TreeRemoval{root / "Programs" / name});
    }
  }
  // Each shortcut step is dropped when its variable is unset, rather than being joined onto an
  // empty root.
  remove_if_named(script.steps, env_folder("APPDATA"),
                  fs::path("Microsoft") / "Windows" / "Start Menu" / "Programs" / shortcut);
  remove_if_named(script.steps, env_folder("USERPROFILE"), fs::path("Desktop") / shortcut);
  return script;
}

UninstallScript dravik_script() {
  // One list feeds the process names, the folders and the text; quoted_list turns it into
  // 'Dravik','Dravik Dev','Dravik Beta'.
  const Names names = {"Dravik", "Dravik Dev", "Dravik Beta"};
  return program_folder_script({
      .stop_statement = "Get-Process -Name " + quoted_list(names) + " | Stop-Process -Force",
      .stop = ProcessStop{.names = {names.begin(), names.end()}, .path_patterns = {},
                          .name_patterns = {}},
      .folder_names = names,
      .shortcut = "Dravik.lnk",
      .done = "Dravik files removed if present",
  });
}

UninstallScript openclaw_script() {
  // OpenClaw Desktop runs node: only a node started from OpenClaw's own
  // folder is stopped, never the user's.
  return program_folder_script({
      .stop_statement = "Get-Process -Name 'OpenClaw Desktop','OpenClaw','openclaw','node' | "
                        "Where-Object { $_.Path -like '*OpenClaw*' -or $_.ProcessName -like "
                        "'OpenClaw*' } | Stop-Process -Force",
      .stop = ProcessStop{.names = {"OpenClaw Desktop", "OpenClaw", "openclaw", "node"},
                          .path_patterns = {"*OpenClaw*"},
                          .name_patterns = {"OpenClaw*"}},
      .folder_names = {"OpenClaw Desktop", "OpenClaw", "openclaw-desktop", "openclaw"},
      .shortcut = "OpenClaw Desktop.lnk",
      .done = "OpenClaw files removed if present",
  });
}

// For arm64 hosts, sweeps each root's .tovimera/codex-bundle for directories named
// kCodexLoosePayloadDir; this is the step form of the text's recursive Get-ChildItem.
UninstallScript codex_loose_payload_script() {
  UninstallScript script;
  script.text = joined_statements({
      "$roots = @($env:USERPROFILE, $env:LOCALAPPDATA) | Where-Object { $_ }",
      R"(foreach ($root in $roots) { $stage = Join-Path $root '.tovimera\codex-bundle'; if (Test-Path -LiteralPath $stage) { Get-ChildItem -LiteralPath $stage -Directory -Filter ')" +
          std::string(kCodexLoosePayloadDir) +
          "' -Recurse -ErrorAction SilentlyContinue | Remove-Item -Recurse -Force -ErrorAction "
          "SilentlyContinue } }",
      "Write-Host 'TOVIMERA Codex loose payload removed if present'",
  });
  // Both roots are kept even when they coincide, since the text's filter does not remove
  // duplicates; each root gets a sweep for folders of the loose-payload name.
  for (const fs::path& root : profile_and_local_roots()) {
    script.steps.push_back(NamedFolderSweep{root / ".tovimera" / "codex-bundle",
                                            std::string(kCodexLoosePayloadDir)});
  }
  return script;
}

UninstallScript codex_store_package_script() {
  // Escaped only for the text; the step at the end gets the plain name.
  const std::string package = escape_by_doubling(kCodexPackageName, '\'');
  UninstallScript script;
  script.text = joined_statements({
      "$package = Get-AppxPackage -Name '" + package +
          "' -ErrorAction SilentlyContinue | Select-Object -First 1",
      "if ($package) { Remove-AppxPackage -Package $package.PackageFullName -ErrorAction Stop; "
      "Write-Host ('Removed ' + $package.PackageFullName) } else { Write-Host 'Codex Store "
      "package is not installed' }",
      "$aumid = '" + escape_by_doubling(kCodexAppUserModelId, '\'') + "'",
      "Write-Host ('TOVIMERA Codex AUMID checked: ' + $aumid)",
  });
  // The AUMID lines only print, so the package removal is the only step.
  script.steps.push_back(AppxPackageRemoval{std::string(kCodexPackageName)});
  return script;
}

UninstallScript claude_code_script() {
  UninstallScript script;
  script.text = joined_statements({
      "$roots = @($env:USERPROFILE, $env:LOCALAPPDATA) | Where-Object { $_ }",
      R"(foreach ($root in $roots) { $stage = Join-Path $root '.tovimera\claude-code-bundle'; if (Test-Path -LiteralPath $stage) { Remove-Item -LiteralPath $stage -Recurse -Force -ErrorAction SilentlyContinue } })",
      R"($shim = Join-Path $env:LOCALAPPDATA 'TOVIMERA\bin\claude.cmd')",
      "if (Test-Path -LiteralPath $shim) { Remove-Item -LiteralPath $shim -Force -ErrorAction "
      "SilentlyContinue }",
      "Write-Host 'Claude Code managed executable removed if present'",
  });
  // One tree removal per stage folder, matching the text's loop over both roots.
  for (const fs::path& root : profile_and_local_roots()) {
    script.steps.push_back(TreeRemoval{root / ".tovimera" / "claude-code-bundle"});
  }
  const std::optional<fs::path> local = env_folder("LOCALAPPDATA");
  // Without LOCALAPPDATA there is no named shim, and the loop below checks every shim file, since
  // none equals an empty optional.
  const std::optional<fs::path> named_shim =
      local ? std::optional(*local / "TOVIMERA" / "bin" / kClaudeShimFileName) : std::nullopt;
  const ClaudeShimPrograms programs = ClaudeShimPrograms::managed();
  // A file of the user's own in the shim's place was never replaced by the
  // shim, so it is not the app's to remove.
  if (named_shim && !shim_place_holds_users_file(*named_shim, programs)) {
    script.steps.push_back(TreeRemoval{*named_shim});
  }
  // The script names one shim; the shim's other file and its copies would
  // be left pointing at a removed executable and keep the app looking
  // installed. Only files that are shims of this system are taken.
  for (const fs::path& shim : claude_code_shim_files()) {
    // Skipping the named shim keeps it from being removed twice, or from being taken when it holds
    // the user's own file.
    if (shim != named_shim && is_claude_posix_shim_file(shim, programs)) {
      script.steps.push_back(TreeRemoval{shim});
    }
  }
  return script;
}

UninstallScript hermes_agent_script() {
  UninstallScript script;
  script.text = joined_statements({
      "$ErrorActionPreference = 'SilentlyContinue'",
      "Get-Process -Name 'python','pythonw','hermes','hermes-agent' | Where-Object { $_.Path "
      "-like '*TOVIMERA*hermes-agent*' } | Stop-Process -Force",
      R"($targets = @( (Join-Path $env:LOCALAPPDATA 'TOVIMERA\hermes-agent'), (Join-Path $env:LOCALAPPDATA 'TOVIMERA\bin\hermes.cmd'), (Join-Path $env:LOCALAPPDATA 'TOVIMERA\bin\hermes-agent.cmd'), (Join-Path $env:LOCALAPPDATA 'TOVIMERA\bin\hermes-acp.cmd') ))",
      "foreach ($target in $targets) { if (Test-Path -LiteralPath $target) { Remove-Item "
      "-LiteralPath $target -Recurse -Force } }",
      R"($stage = Join-Path $env:USERPROFILE '.tovimera\hermes-agent-bundle')",
      "if (Test-Path -LiteralPath $stage) { Remove-Item -LiteralPath $stage -Recurse -Force }",
      "Write-Host 'Hermes Agent managed runtime removed if present'",
  });
  // Windows names the runtime python or pythonw; here it runs as python3 or
  // python3.x. The path filter keeps the user's own Python safe either way.
  script.steps.push_back(ProcessStop{.names = {"python*", "hermes", "hermes-agent"},
                                     .path_patterns = {"*TOVIMERA*hermes-agent*"},
                                     .name_patterns = {}});
  // Without LOCALAPPDATA all four targets are dropped; with it, they follow the order of the
  // text's $targets.
  const std::optional<fs::path> local = env_folder("LOCALAPPDATA");
  for (std::string_view target :
       {"hermes-agent", "bin/hermes.cmd", "bin/hermes-agent.cmd", "bin/hermes-acp.cmd"}) {
    remove_if_named(script.steps, local, fs::path("TOVIMERA") / target);
  }
  // The stage folder comes last, after the runtime and its command files, as in the text.
  remove_if_named(script.steps, env_folder("USERPROFILE"),
                  fs::path(".tovimera") / "hermes-agent-bundle");
  return script;
}

}  // namespace

std::optional<UninstallScript> uninstall_script(std::string_view app_id, std::string_view arch) {
  if (app_id == "codex") {
    // Only the exact string arm64 picks the loose payload script; ARM64 or an empty arch gets the
    // Store package script.
    return arch == "arm64" ? codex_loose_payload_script() : codex_store_package_script();
  }
  if (app_id == "dravik") return dravik_script();
  if (app_id == "openclaw") return openclaw_script();
  if (app_id == "claude_code") return claude_code_script();
  if (app_id == "hermes_agent") return hermes_agent_script();
  // Any other id, including an empty one, gets no script.
  return std::nullopt;
}

}  // namespace tovimera
