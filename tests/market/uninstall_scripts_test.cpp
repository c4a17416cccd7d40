// The uninstall scripts as text, letter for letter what the Windows build
// runs, and the operations each stands for in this sandbox.
#include "market/uninstall_scripts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "market/app_catalogue.h"
#include "market/claude_code_shim.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::sandbox;
using testing::set_env;
using testing::unset_env;
using testing::write_file;

std::string script_text(std::string_view app_id, std::string_view arch = "x64") {
  std::optional<UninstallScript> script = uninstall_script(app_id, arch);
  return script ? script->text : "<none>";
}

// An app without a script yields no steps.
std::vector<UninstallStep> script_steps(std::string_view app_id, std::string_view arch = "x64") {
  std::optional<UninstallScript> script = uninstall_script(app_id, arch);
  return script ? script->steps : std::vector<UninstallStep>{};
}

fs::path local() { return sandbox().root() / "local"; }
// The sandbox home folder serves as USERPROFILE.
fs::path profile() { return sandbox().home(); }
fs::path roaming() { return sandbox().root() / "roaming"; }

// Each test points the three Windows folder variables into the sandbox, so the steps resolve to
// sandbox paths.
class UninstallScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_env("LOCALAPPDATA", local().string());
    set_env("USERPROFILE", profile().string());
    set_env("APPDATA", roaming().string());
  }
};

TEST_F(UninstallScriptTest, TextsPerAppAndArchitecture) {
  // Each text is compared letter for letter, so any change in spacing, quoting or order in the
  // generated script fails here.
  EXPECT_EQ(script_text("codex", "arm64"),
            R"($roots = @($env:USERPROFILE, $env:LOCALAPPDATA) | Where-Object { $_ }; )"
            R"(foreach ($root in $roots) { $stage = Join-Path $root '.tovimera\codex-bundle'; )"
            R"(if (Test-Path -LiteralPath $stage) { Get-ChildItem -LiteralPath $stage -Directory )"
            R"(-Filter 'CodexLooseApp' -Recurse -ErrorAction SilentlyContinue | Remove-Item )"
            R"(-Recurse -Force -ErrorAction SilentlyContinue } }; )"
            R"(Write-Host 'TOVIMERA Codex loose payload removed if present')");
  // This is the one script where removal uses -ErrorAction Stop, so a failed package removal ends
  // it. A package that is not installed only prints a note.
  EXPECT_EQ(script_text("codex", "x64"),
            R"($package = Get-AppxPackage -Name 'OpenAI.Codex' -ErrorAction SilentlyContinue | )"
            R"(Select-Object -First 1; if ($package) { Remove-AppxPackage -Package )"
            R"($package.PackageFullName -ErrorAction Stop; Write-Host ('Removed ' + )"
            R"($package.PackageFullName) } else { Write-Host 'Codex Store package is not )"
            R"(installed' }; $aumid = 'OpenAI.Codex_2p2nqsd0c76g0!App'; )"
            R"(Write-Host ('TOVIMERA Codex AUMID checked: ' + $aumid))");
  EXPECT_EQ(script_text("codex", "arm"), script_text("codex", "x64")) << "only arm64 differs";
  // The two roots are deduplicated with Select-Object -Unique. The step list mirrors this by
  // counting a repeated folder once.
  EXPECT_EQ(script_text("dravik"),
            R"($ErrorActionPreference = 'SilentlyContinue'; )"
            R"(Get-Process -Name 'Dravik','Dravik Dev','Dravik Beta' | Stop-Process -Force; )"
            R"($roots = @($env:LOCALAPPDATA, (Join-Path $env:USERPROFILE 'AppData\Local')) | )"
            R"(Where-Object { $_ } | Select-Object -Unique; )"
            R"(foreach ($root in $roots) { foreach ($name in @('Dravik','Dravik Dev','Dravik Beta')) )"
            R"({ $target = Join-Path (Join-Path $root 'Programs') $name; if (Test-Path -LiteralPath )"
            R"($target) { Remove-Item -LiteralPath $target -Recurse -Force } } }; )"
            R"($shortcuts = @( (Join-Path $env:APPDATA 'Microsoft\Windows\Start )"
            R"(Menu\Programs\Dravik.lnk'), (Join-Path $env:USERPROFILE 'Desktop\Dravik.lnk') ); )"
            R"(foreach ($shortcut in $shortcuts) { if (Test-Path -LiteralPath $shortcut) { )"
            R"(Remove-Item -LiteralPath $shortcut -Force } }; )"
            R"(Write-Host 'Dravik files removed if present')");
  // Processes are matched by name, then kept only when their path or name mentions the app, so a
  // process named node is stopped only when it belongs to the app.
  EXPECT_EQ(script_text("openclaw"),
            R"($ErrorActionPreference = 'SilentlyContinue'; )"
            R"(Get-Process -Name 'OpenClaw Desktop','OpenClaw','openclaw','node' | Where-Object { )"
            R"($_.Path -like '*OpenClaw*' -or $_.ProcessName -like 'OpenClaw*' } | Stop-Process )"
            R"(-Force; $roots = @($env:LOCALAPPDATA, (Join-Path $env:USERPROFILE 'AppData\Local')) )"
            R"(| Where-Object { $_ } | Select-Object -Unique; foreach ($root in $roots) { foreach )"
            R"(($name in @('OpenClaw Desktop','OpenClaw','openclaw-desktop','openclaw')) { $target )"
            R"(= Join-Path (Join-Path $root 'Programs') $name; if (Test-Path -LiteralPath $target) )"
            R"({ Remove-Item -LiteralPath $target -Recurse -Force } } }; $shortcuts = @( )"
            R"((Join-Path $env:APPDATA 'Microsoft\Windows\Start Menu\Programs\OpenClaw )"
            R"(Desktop.lnk'), (Join-Path $env:USERPROFILE 'Desktop\OpenClaw Desktop.lnk') ); )"
            R"(foreach ($shortcut in $shortcuts) { if (Test-Path -LiteralPath $shortcut) { )"
            R"(Remove-Item -LiteralPath $shortcut -Force } }; )"
            R"(Write-Host 'OpenClaw files removed if present')");
  EXPECT_EQ(script_text("claude_code"),
            R"($roots = @($env:USERPROFILE, $env:LOCALAPPDATA) | Where-Object { $_ }; )"
            R"(foreach ($root in $roots) { $stage = Join-Path $root '.tovimera\claude-code-bundle'; )"
            R"(if (Test-Path -LiteralPath $stage) { Remove-Item -LiteralPath $stage -Recurse )"
            R"(-Force -ErrorAction SilentlyContinue } }; )"
            R"($shim = Join-Path $env:LOCALAPPDATA 'TOVIMERA\bin\claude.cmd'; )"
            R"(if (Test-Path -LiteralPath $shim) { Remove-Item -LiteralPath $shim -Force )"
            R"(-ErrorAction SilentlyContinue }; )"
            R"(Write-Host 'Claude Code managed executable removed if present')");
  // Here the matched names are filtered by path alone, so only processes running from the managed
  // folder are stopped.
  EXPECT_EQ(script_text("hermes_agent"),
            R"($ErrorActionPreference = 'SilentlyContinue'; )"
            R"(Get-Process -Name 'python','pythonw','hermes','hermes-agent' | Where-Object { )"
            R"($_.Path -like '*TOVIMERA*hermes-agent*' } | Stop-Process -Force; )"
            R"($targets = @( (Join-Path $env:LOCALAPPDATA 'TOVIMERA\hermes-agent'), (Join-Path )"
            R"($env:LOCALAPPDATA 'TOVIMERA\bin\hermes.cmd'), (Join-Path $env:LOCALAPPDATA )"
            R"('TOVIMERA\bin\hermes-agent.cmd'), (Join-Path $env:LOCALAPPDATA )"
            R"('TOVIMERA\bin\hermes-acp.cmd') ); )"
            R"(foreach ($target in $targets) { if (Test-Path -LiteralPath $target) { Remove-Item )"
            R"(-LiteralPath $target -Recurse -Force } }; )"
            R"($stage = Join-Path $env:USERPROFILE '.tovimera\hermes-agent-bundle'; )"
            R"(if (Test-Path -LiteralPath $stage) { Remove-Item -LiteralPath $stage -Recurse -Force }; )"
            R"(Write-Host 'Hermes Agent managed runtime removed if present')");
  // An id the catalogue does not know has no script.
  EXPECT_EQ(script_text("claude"), "<none>");
}

TEST_F(UninstallScriptTest, OperationsOfEachScript) {
  // Steps are what each script means in this sandbox: the x64 text becomes a single package
  // removal by name.
  EXPECT_EQ(script_steps("codex", "x64"),
            std::vector<UninstallStep>{AppxPackageRemoval{"OpenAI.Codex"}});
  // The sweep yields one step per root, in the script's order: the profile first, then local app
  // data.
  EXPECT_EQ(script_steps("codex", "arm64"),
            (std::vector<UninstallStep>{
                NamedFolderSweep{profile() / ".tovimera" / "codex-bundle", "CodexLooseApp"},
                NamedFolderSweep{local() / ".tovimera" / "codex-bundle", "CodexLooseApp"}}));

  // Built in script order: one process stop with no path or name filters, then each program folder
  // under both roots, then the two shortcuts.
  std::vector<UninstallStep> dravik = {ProcessStop{{"Dravik", "Dravik Dev", "Dravik Beta"}, {}, {}}};
  for (const fs::path& root : {local(), profile() / "AppData" / "Local"}) {
    for (const char* name : {"Dravik", "Dravik Dev", "Dravik Beta"}) {
      dravik.push_back(TreeRemoval{root / "Programs" / name});
    }
  }
  dravik.push_back(TreeRemoval{roaming() / "Microsoft/Windows/Start Menu/Programs/Dravik.lnk"});
  dravik.push_back(TreeRemoval{profile() / "Desktop/Dravik.lnk"});
  EXPECT_EQ(script_steps("dravik"), dravik);

  const std::vector<UninstallStep> openclaw = script_steps("openclaw");
  // One process stop, four folder names under each of two roots, and two shortcuts.
  ASSERT_EQ(openclaw.size(), 1u + 8u + 2u);
  EXPECT_EQ(openclaw.front(),
            UninstallStep(ProcessStop{{"OpenClaw Desktop", "OpenClaw", "openclaw", "node"},
                                      {"*OpenClaw*"},
                                      {"OpenClaw*"}}));
  // Index 4 is the fourth folder name under the first root, local app data.
  EXPECT_EQ(openclaw[4], UninstallStep(TreeRemoval{local() / "Programs" / "openclaw"}));
  EXPECT_EQ(openclaw.back(), UninstallStep(TreeRemoval{profile() / "Desktop/OpenClaw Desktop.lnk"}));

  // The runtime's Python runs as python3.x here: the names take any suffix,
  // the path filter keeps the user's own Python out.
  EXPECT_EQ(script_steps("hermes_agent"),
            (std::vector<UninstallStep>{
                ProcessStop{{"python*", "hermes", "hermes-agent"}, {"*TOVIMERA*hermes-agent*"}, {}},
                TreeRemoval{local() / "TOVIMERA/hermes-agent"},
                TreeRemoval{local() / "TOVIMERA/bin/hermes.cmd"},
                TreeRemoval{local() / "TOVIMERA/bin/hermes-agent.cmd"},
                TreeRemoval{local() / "TOVIMERA/bin/hermes-acp.cmd"},
                TreeRemoval{profile() / ".tovimera/hermes-agent-bundle"}}));
}

TEST_F(UninstallScriptTest, FoldersOfUnsetOrEmptyVariablesAreLeftOut) {
  // An empty LOCALAPPDATA counts the same as an unset one, so its roots and targets drop out and
  // only profile-based steps remain.
  set_env("LOCALAPPDATA", "");
  unset_env("APPDATA");
  EXPECT_EQ(script_steps("codex", "arm64"),
            (std::vector<UninstallStep>{
                NamedFolderSweep{profile() / ".tovimera" / "codex-bundle", "CodexLooseApp"}}));
  // All four managed targets sit under LOCALAPPDATA, so only the process stop and the profile
  // stage remain.
  EXPECT_EQ(script_steps("hermes_agent"),
            (std::vector<UninstallStep>{
                ProcessStop{{"python*", "hermes", "hermes-agent"}, {"*TOVIMERA*hermes-agent*"}, {}},
                TreeRemoval{profile() / ".tovimera/hermes-agent-bundle"}}));
  // LOCALAPPDATA naming the same folder as USERPROFILE\AppData\Local counts once.
  set_env("LOCALAPPDATA", (profile() / "AppData" / "Local" / "").string());
  const std::vector<UninstallStep> dravik = script_steps("dravik");
  // With both roots naming the same folder, three program folders remain. The Start Menu shortcut
  // under the unset APPDATA is dropped, which gives 1 + 3 + 1.
  ASSERT_EQ(dravik.size(), 1u + 3u + 1u);
  EXPECT_EQ(dravik.back(), UninstallStep(TreeRemoval{profile() / "Desktop/Dravik.lnk"}));
}

TEST_F(UninstallScriptTest, ClaudeCodeTakesEveryShimOfOursAndNoUsersFile) {
  const fs::path user_bin = sandbox().root() / "user-bin";
  // TOVIMERA_BIN_DIR adds a user-chosen bin folder to the places searched for shims.
  set_env("TOVIMERA_BIN_DIR", user_bin.string());
  const fs::path cache = market_bundle_spec("claude_code", true).value().install_dir;
  // A file holding shim text that points into the app's cache is treated as ours. The one in the
  // user bin points at an older version folder and still counts.
  const std::string shim = claude_posix_shim_text((cache / "1.0.0/claude code.exe").string());
  write_file(local() / "Microsoft/WindowsApps/claude.cmd", shim);
  write_file(local() / "TOVIMERA/bin/claude", shim);
  write_file(user_bin / "claude.cmd", claude_posix_shim_text((cache / "0.9/claude").string()));
  // This file has no shim shape at all and must stay.
  write_file(user_bin / "claude", "#!/bin/sh\nexec /usr/local/bin/my-own-claude \"$@\"\n");
  // The user's wrapper of the shim's very shape, around their own program.
  write_file(local() / "Microsoft/WindowsApps/claude",
             claude_posix_shim_text("/opt/my-claude/bin/claude"));

  // The scripted place TOVIMERA/bin/claude.cmd is listed even though no file was written there,
  // matching the script text's removal of it. Other places are listed only where a file points
  // into the cache. The user's own script and the same-shaped wrapper around a program outside the
  // cache are absent.
  EXPECT_EQ(script_steps("claude_code"),
            (std::vector<UninstallStep>{
                TreeRemoval{profile() / ".tovimera/claude-code-bundle"},
                TreeRemoval{local() / ".tovimera/claude-code-bundle"},
                TreeRemoval{local() / "TOVIMERA/bin/claude.cmd"},
                TreeRemoval{local() / "TOVIMERA/bin/claude"},
                TreeRemoval{local() / "Microsoft/WindowsApps/claude.cmd"},
                TreeRemoval{user_bin / "claude.cmd"}}));

  // The same wrapper in the scripted shim's own place stays too.
  write_file(local() / "TOVIMERA/bin/claude.cmd", claude_posix_shim_text("/opt/my-claude/claude"));
  // Once the file at the scripted place points outside the cache, it is left out too, so ownership
  // is judged by content even at that place.
  const std::vector<UninstallStep> steps = script_steps("claude_code");
  EXPECT_EQ(std::count(steps.begin(), steps.end(),
                       UninstallStep(TreeRemoval{local() / "TOVIMERA/bin/claude.cmd"})),
            0);
}

}  // namespace
}  // namespace tovimera
