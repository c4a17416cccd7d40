/*
 * Checks how market_bundle_spec builds a ManagedBundleSpec for each of the five market apps, along
 * with codex_bundle_spec, normalize_app_id, prepared_file_path and bundle_cache_dir. Fields come
 * from an environment variable first, then from bundle-manifest.json in the sandbox's offline
 * bundle folder, then from a built-in default. The tests steer that order by setting variables,
 * writing manifests and creating files under the sandbox home before each call. Enabling follows
 * its own per-app rules, which EnablingRules traces case by case. Most tests call through spec_of,
 * so a refused id is reported without stopping a loop.
 */
#include "market/app_catalogue.h"

#include <gtest/gtest.h>

#include "build_settings.h"
#include "manifest_fixtures.h"
#include "market/controlled_mirror.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::digest_of;
using testing::sandbox;
using testing::set_env;
using testing::unset_env;

// Records a non-fatal failure with the id and error text, then returns an empty spec so
// table-driven loops keep checking the remaining rows instead of stopping.
ManagedBundleSpec spec_of(std::string_view app_id, bool enabled) {
  Result<ManagedBundleSpec> spec = market_bundle_spec(app_id, enabled);
  EXPECT_TRUE(spec.ok()) << app_id << ": " << spec.error();
  return spec.ok() ? std::move(spec).value() : ManagedBundleSpec{};
}

// Default install folder of an app: sandbox home, then .tovimera, then the app's folder name, so
// codex-bundle gives <home>/.tovimera/codex-bundle.
fs::path cache(std::string_view folder) { return sandbox().home() / ".tovimera" / folder; }

// Expected unavailable_message for the three apps whose default version is pending-mirror; only
// the display name varies and the rest of the sentence is fixed.
std::string not_listed(std::string_view display_name) {
  return std::string(display_name) + " 尚未上架托米拉组件源，请先将安装包及其 sha256 加入镜像清单";
}

TEST(AppCatalogueTest, DefaultsWithoutManifestOrVariables) {
  struct Want {
    std::string app_id, display_name, kind, version, executable_name, cache_folder, message;
    bool required;
  };
  // One row per app id. With no variable, manifest or flag present, required, enabled and
  // official_package_required are all expected to equal the row's required value. OpenClaw's
  // version is built from kSystemVersion, so with the pin below it reads 0.1.38-0.1.0-dev.
  const Want rows[] = {
      {"codex", "Codex", "installer", "official-msstore-9PLM9XGG6VKS",
       "codex-official-installer.msixbundle", "codex-bundle",
       "Codex official Microsoft Store installer is required; configure a verified offline Store "
       "package or controlled mirror",
       true},
      {"openclaw", "OpenClaw", "installer",
       std::string(build_settings::kSystemVersion) + "-0.1.0-dev", "openclaw-setup.exe",
       "openclaw-bundle",
       "OpenClaw is optional; the install action prepares its verified bundle from the controlled "
       "mirror",
       false},
      {"dravik", "Dravik", "installer", "pending-mirror", "Dravik-Setup.exe", "dravik-bundle",
       not_listed("Dravik"), false},
      {"claude_code", "Claude Code", "executable", "pending-mirror", "claude.exe",
       "claude-code-bundle", not_listed("Claude Code"), false},
      {"hermes_agent", "Hermes Agent", "archive_installer", "pending-mirror",
       "hermes-agent-offline.zip", "hermes-agent-bundle", not_listed("Hermes Agent"), false},
  };
  for (const Want& want : rows) {
    SCOPED_TRACE(want.app_id);
    // The flag is false, so enabled shows only the built-in default and not the caller's request.
    const ManagedBundleSpec spec = spec_of(want.app_id, false);
    EXPECT_EQ(spec.app_id, want.app_id);
    EXPECT_EQ(spec.display_name, want.display_name);
    EXPECT_EQ(bundle_kind_text(spec.bundle_kind), want.kind);
    EXPECT_EQ(spec.required, want.required);
    // Only Codex is on without any reason.
    EXPECT_EQ(spec.enabled, want.required);
    EXPECT_EQ(spec.official_package_required, want.required);
    EXPECT_EQ(spec.version, want.version);
    // install_dir follows the home rule even with nothing configured, while bundle_path, URL,
    // digest and command stay empty until a variable or manifest supplies them.
    EXPECT_EQ(spec.install_dir, cache(want.cache_folder));
    EXPECT_EQ(spec.executable_name, want.executable_name);
    EXPECT_EQ(spec.bundle_path, std::nullopt);
    EXPECT_EQ(spec.download_url, std::nullopt);
    EXPECT_EQ(spec.expected_sha256, std::nullopt);
    EXPECT_EQ(spec.command_override, std::nullopt);
    EXPECT_TRUE(spec.run_args.empty());
    EXPECT_EQ(spec.unavailable_message, want.message);
    EXPECT_EQ(spec.manifest_error, std::nullopt);
  }
  // Pins the system version that the OpenClaw row and its prepared path depend on; a version
  // change fails here first instead of surfacing as a path mismatch elsewhere.
  EXPECT_EQ(std::string(build_settings::kSystemVersion), "0.1.38");
}

TEST(AppCatalogueTest, UnknownIdsAreRefusedExactly) {
  // market_bundle_spec matches ids exactly. Case, surrounding blanks and hyphens are not
  // normalized here (normalize_app_id does that separately), and the empty id is refused with the
  // message ending right after the colon and space.
  for (std::string_view id : {"Codex", " codex", "claude-code", "hermes", "sixth_app", ""}) {
    Result<ManagedBundleSpec> spec = market_bundle_spec(id, true);
    ASSERT_FALSE(spec.ok()) << id;
    EXPECT_EQ(spec.error(), "unknown market app: " + std::string(id));
  }
}

TEST(AppCatalogueTest, CodexOfficialPackageRuleHasATestSwitch) {
  EXPECT_TRUE(codex_bundle_spec().official_package_required);
  // The value is trimmed before comparison, so " TRUE " lifts the official-package rule, but
  // mixed-case "True" is not accepted and the rule returns. Each codex_bundle_spec call rereads
  // the environment.
  set_env("TOVIMERA_TEST_ALLOW_NON_OFFICIAL_CODEX_BUNDLE", " TRUE ");
  EXPECT_FALSE(codex_bundle_spec().official_package_required);
  set_env("TOVIMERA_TEST_ALLOW_NON_OFFICIAL_CODEX_BUNDLE", "True");
  EXPECT_TRUE(codex_bundle_spec().official_package_required);
  // The switch never touches other apps.
  EXPECT_FALSE(spec_of("openclaw", true).official_package_required);
}

TEST(AppCatalogueTest, EnablingRules) {
  struct Case {
    std::string what;
    std::string app_id;
    bool flag;
    std::vector<std::pair<std::string, std::string>> env;
    // A file created in the sandbox home before the call.
    std::string file;
    bool want;
  };
  // Prepared OpenClaw file is install dir, then version, then executable name:
  // .tovimera/openclaw-bundle/0.1.38-0.1.0-dev/openclaw-setup.exe.
  const std::string openclaw_prepared =
      ".tovimera/openclaw-bundle/" + std::string(build_settings::kSystemVersion) +
      "-0.1.0-dev/openclaw-setup.exe";
  // Dravik enables on the caller's flag, on its _ENABLED switch with an accepted value, or on the
  // mere presence of a URL or bundle-path variable, even an empty one; a switch of 0 does not
  // override a true flag. OpenClaw ignores URL, path and _ENABLED variables; only
  // TOVIMERA_ENABLE_OPENCLAW with an accepted value, a prepared file or an installed desktop
  // program count. A prepared file must be a file, not a folder, and a version of .. does not
  // reach one level up.
  const Case cases[] = {
      {"codex always", "codex", false, {}, "", true},
      {"dravik by nothing", "dravik", false, {}, "", false},
      {"dravik by the caller", "dravik", true, {}, "", true},
      {"dravik by its switch", "dravik", false, {{"TOVIMERA_DRAVIK_ENABLED", "1"}}, "", true},
      {"dravik switch off is no veto", "dravik", true, {{"TOVIMERA_DRAVIK_ENABLED", "0"}}, "", true},
      {"dravik switch Yes is off", "dravik", false, {{"TOVIMERA_DRAVIK_ENABLED", "Yes"}}, "", false},
      {"dravik by a URL", "dravik", false, {{"TOVIMERA_DRAVIK_BUNDLE_URL", "x"}}, "", true},
      {"dravik by an empty bundle path", "dravik", false, {{"TOVIMERA_DRAVIK_BUNDLE_PATH", ""}}, "",
       true},
      {"hermes by its switch", "hermes_agent", false, {{"TOVIMERA_HERMES_AGENT_ENABLED", "yes"}},
       "", true},
      {"claude code by its prepared file", "claude_code", false, {},
       ".tovimera/claude-code-bundle/pending-mirror/claude.exe", true},
      {"a folder is no prepared file", "claude_code", false, {},
       ".tovimera/claude-code-bundle/pending-mirror/claude.exe/inner", false},
      {"a version that climbs out finds no prepared file", "claude_code", false,
       {{"TOVIMERA_CLAUDE_CODE_VERSION", ".."}}, ".tovimera/claude.exe", false},
      {"openclaw by nothing", "openclaw", false, {}, "", false},
      {"openclaw by the caller", "openclaw", true, {}, "", true},
      {"openclaw not by a URL", "openclaw", false, {{"TOVIMERA_OPENCLAW_BUNDLE_URL", "x"}}, "",
       false},
      {"openclaw not by a bundle path", "openclaw", false, {{"TOVIMERA_OPENCLAW_BUNDLE_PATH", "/x"}},
       "", false},
      {"openclaw by TRUE", "openclaw", false, {{"TOVIMERA_ENABLE_OPENCLAW", "TRUE"}}, "", true},
      {"openclaw by yes with blanks", "openclaw", false, {{"TOVIMERA_ENABLE_OPENCLAW", " yes "}},
       "", true},
      {"openclaw not by Yes", "openclaw", false, {{"TOVIMERA_ENABLE_OPENCLAW", "Yes"}}, "", false},
      {"openclaw not by on", "openclaw", false, {{"TOVIMERA_ENABLE_OPENCLAW", "on"}}, "", false},
      {"openclaw not by 2", "openclaw", false, {{"TOVIMERA_ENABLE_OPENCLAW", "2"}}, "", false},
      {"openclaw not by an _ENABLED variable", "openclaw", false,
       {{"TOVIMERA_OPENCLAW_ENABLED", "1"}}, "", false},
      {"openclaw by its prepared file", "openclaw", false, {}, openclaw_prepared, true},
      {"openclaw by an installed OpenClaw Desktop", "openclaw", false, {},
       "AppData/Local/Programs/openclaw-desktop/OpenClaw.exe", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The variables and file exist only for this case and are removed at the end of the loop body,
    // so the next case starts without them.
    for (const auto& [name, value] : c.env) set_env(name, value);
    // The content is arbitrary; the rows differ only in whether the path exists and whether it is
    // a file or a folder.
    if (!c.file.empty()) testing::write_file(sandbox().home() / c.file, "bundle");
    EXPECT_EQ(spec_of(c.app_id, c.flag).enabled, c.want);
    for (const auto& [name, value] : c.env) unset_env(name);
    // Removes the whole tree under the path's first component, .tovimera or AppData, so a file or
    // folder made for one case cannot enable a later one.
    if (!c.file.empty()) fs::remove_all(sandbox().home() / fs::path(c.file).begin()->string());
  }
}

// A Dravik entry with every field, beside its local file.
void place_dravik_manifest() {
  // The installer path is relative to this folder, the sha256 is the fixture digest of 'e', and
  // the url sits under the controlled mirror base. The file is written beside the manifest so
  // bundle_path has something to point at.
  const fs::path folder = sandbox().offline_bundles();
  testing::write_file(folder / "bundle-manifest.json",
                      "{\"dravik\":{\"version\":\"0.3.3\",\"x64\":{\"installer\":"
                      "\"dl/Dravik-Setup-0.3.3.exe\",\"sha256\":\"" + digest_of('e') +
                          "\",\"url\":\"" + controlled_mirror_base_url() + "/dravik.exe\"}}}");
  testing::write_file(folder / "dl/Dravik-Setup-0.3.3.exe", "bundle");
}

TEST(AppCatalogueTest, EachFieldIsVariableElseManifestElseDefault) {
  place_dravik_manifest();
  const fs::path local = sandbox().offline_bundles() / "dl/Dravik-Setup-0.3.3.exe";

  // With the manifest alone, every field except install_dir comes from it. executable_name is the
  // file name of the installer path, and the entry enables Dravik without the caller's flag.
  ManagedBundleSpec spec = spec_of("dravik", false);
  EXPECT_EQ(spec.version, "0.3.3");
  EXPECT_EQ(spec.install_dir, cache("dravik-bundle"));
  EXPECT_EQ(spec.executable_name, "Dravik-Setup-0.3.3.exe");
  EXPECT_EQ(spec.bundle_path, local);
  EXPECT_EQ(spec.download_url, controlled_mirror_base_url() + "/dravik.exe");
  EXPECT_EQ(spec.expected_sha256, digest_of('e'));
  EXPECT_TRUE(spec.enabled);

  // Text variables are trimmed, path variables taken exactly as set.
  const std::pair<std::string, std::string> variables[] = {
      {"TOVIMERA_DRAVIK_VERSION", " 9.9 "},
      {"TOVIMERA_DRAVIK_INSTALL_DIR", " /inst "},
      {"TOVIMERA_DRAVIK_EXECUTABLE_NAME", "\tmine.exe\n"},
      {"TOVIMERA_DRAVIK_BUNDLE_PATH", " /local bundle "},
      {"TOVIMERA_DRAVIK_BUNDLE_URL", " http://elsewhere/x "},
      {"TOVIMERA_DRAVIK_SHA256", " ABC "},
      {"VIMERA_DRAVIK_CMD", " /opt/dravik  --flag "},
      {"TOVIMERA_DRAVIK_RUN_ARGS", "  a   b  "},
  };
  // Every field now has a variable, and each wins over the manifest. The command override uses the
  // VIMERA_ prefix rather than TOVIMERA_. It and the run arguments split at runs of white space,
  // so "  a   b  " gives two words.
  for (const auto& [name, value] : variables) set_env(name, value);
  spec = spec_of("dravik", false);
  EXPECT_EQ(spec.version, "9.9");
  EXPECT_EQ(spec.install_dir, " /inst ");
  EXPECT_EQ(spec.executable_name, "mine.exe");
  EXPECT_EQ(spec.bundle_path, " /local bundle ");
  EXPECT_EQ(spec.download_url, "http://elsewhere/x");
  EXPECT_EQ(spec.expected_sha256, "ABC");
  EXPECT_EQ(spec.command_override, (std::vector<std::string>{"/opt/dravik", "--flag"}));
  EXPECT_EQ(spec.run_args, (std::vector<std::string>{"a", "b"}));

  // A variable of blanks counts as unset; the other fields keep their own source.
  set_env("TOVIMERA_DRAVIK_VERSION", "   ");
  // An empty value behaves like the blank one and falls back to the manifest's field, as does the
  // removed executable-name variable; the still-set URL variable keeps its value.
  set_env("TOVIMERA_DRAVIK_SHA256", "");
  unset_env("TOVIMERA_DRAVIK_EXECUTABLE_NAME");
  spec = spec_of("dravik", false);
  EXPECT_EQ(spec.version, "0.3.3");
  EXPECT_EQ(spec.expected_sha256, digest_of('e'));
  EXPECT_EQ(spec.executable_name, "Dravik-Setup-0.3.3.exe");
  EXPECT_EQ(spec.download_url, "http://elsewhere/x");

  // Without manifest and variables, the defaults.
  for (const auto& [name, value] : variables) unset_env(name);
  // With the manifest also gone, Dravik returns to the pending-mirror defaults, with no local
  // package and no digest.
  fs::remove(sandbox().offline_bundles() / "bundle-manifest.json");
  spec = spec_of("dravik", false);
  EXPECT_EQ(spec.version, "pending-mirror");
  EXPECT_EQ(spec.executable_name, "Dravik-Setup.exe");
  EXPECT_EQ(spec.bundle_path, std::nullopt);
  EXPECT_EQ(spec.expected_sha256, std::nullopt);
}

TEST(AppCatalogueTest, PathVariablesKeepEmptyAndBlankValues) {
  // An empty install-dir variable is taken as an empty path, not ignored the way an empty text
  // variable is.
  set_env("TOVIMERA_HERMES_AGENT_INSTALL_DIR", "");
  ManagedBundleSpec spec = spec_of("hermes_agent", true);
  EXPECT_EQ(spec.install_dir, fs::path());
  // Joining version and executable onto the empty install dir yields the relative path
  // pending-mirror/hermes-agent-offline.zip.
  EXPECT_EQ(prepared_file_path(spec).value(), "pending-mirror/hermes-agent-offline.zip");
  set_env("TOVIMERA_HERMES_AGENT_INSTALL_DIR", " /with blanks ");
  EXPECT_EQ(spec_of("hermes_agent", true).install_dir, " /with blanks ");
}

TEST(AppCatalogueTest, CommandsSplitAtUnicodeWhiteSpaceOnly) {
  // Quotes get no special meaning: the quoted path containing a space splits into two words that
  // keep their quote characters.
  set_env("VIMERA_CLAUDE_CODE_CMD", "\"/opt/my claude/claude\" --print");
  EXPECT_EQ(spec_of("claude_code", false).command_override,
            (std::vector<std::string>{"\"/opt/my", "claude/claude\"", "--print"}));
  // Ideographic and no-break spaces separate too; backslashes stay.
  set_env("TOVIMERA_CODEX_RUN_ARGS", "a\u3000b\u00a0c\\ d");
  // a, U+3000, b, U+00A0, c, backslash, space, d gives four words; the backslash does not escape
  // the space after it.
  EXPECT_EQ(codex_bundle_spec().run_args, (std::vector<std::string>{"a", "b", "c\\", "d"}));
  // A command variable of blanks yields no override at all rather than an empty list.
  set_env("VIMERA_CLAUDE_CODE_CMD", "  ");
  EXPECT_EQ(spec_of("claude_code", false).command_override, std::nullopt);
}

TEST(AppCatalogueTest, RefusedManifestReachesEverySpec) {
  // This manifest is refused because of its url at $.codex.x64.url. The codex digest variable is
  // set to show that variables still apply when the manifest fails.
  testing::install_manifest("refused_https_url.json", sandbox().offline_bundles());
  set_env("TOVIMERA_CODEX_SHA256", digest_of('1'));
  for (std::string_view id : {"codex", "openclaw", "dravik", "claude_code", "hermes_agent"}) {
    SCOPED_TRACE(id);
    const ManagedBundleSpec spec = spec_of(id, false);
    ASSERT_TRUE(spec.manifest_error.has_value());
    // The single manifest error is copied into every app's spec, including apps with no entry at
    // that path, and no app gets a URL from the refused manifest.
    EXPECT_TRUE(spec.manifest_error->ends_with(" in bundle-manifest.json at $.codex.x64.url"));
    EXPECT_EQ(spec.download_url, std::nullopt);
  }
  const ManagedBundleSpec codex = codex_bundle_spec();
  // Codex falls back to its official channel version, while the digest variable still takes
  // effect.
  EXPECT_EQ(codex.version, "official-msstore-9PLM9XGG6VKS");
  EXPECT_EQ(codex.expected_sha256, digest_of('1'));
}

TEST(AppCatalogueTest, MirrorBaseGivesManifestEntriesAUrl) {
  testing::install_manifest("full.json", sandbox().offline_bundles());
  // The mirror base variable gives each manifest entry a URL of base plus file name, for example
  // base/claude.exe.
  set_env("TOVIMERA_BUNDLE_MIRROR_BASE", controlled_mirror_base_url());
  // A value of 0 does not veto enabling: the mirror URL still enables Claude Code.
  set_env("TOVIMERA_CLAUDE_CODE_ENABLED", "0");
  const ManagedBundleSpec claude = spec_of("claude_code", false);
  EXPECT_EQ(claude.download_url, controlled_mirror_base_url() + "/claude.exe");
  EXPECT_TRUE(claude.enabled);
  // OpenClaw's URL is no reason to enable it.
  const ManagedBundleSpec openclaw = spec_of("openclaw", false);
  // OpenClaw gets a URL the same way, but its enabling rule disregards URLs.
  EXPECT_EQ(openclaw.download_url, controlled_mirror_base_url() + "/OpenClaw-Setup.exe");
  EXPECT_FALSE(openclaw.enabled);
}

TEST(AppCatalogueTest, NormalizeAppId) {
  // Blanks, including U+3000 and U+00A0, are trimmed, ASCII letters are lowered and hyphens become
  // underscores. claude and claudecode map to claude_code and hermes maps to hermes_agent, but
  // hermesagent gets no mapping. The É of ÉCLAIR is left unchanged, so only ASCII is lowered, and
  // input of only blanks gives the empty id.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {" Claude-Code\t", "claude_code"}, {"CLAUDE", "claude_code"},
      {"ClaudeCode", "claude_code"},     {"HERMES-AGENT", "hermes_agent"},
      {"Hermes", "hermes_agent"},        {"HermesAgent", "hermesagent"},
      {"Open-Claw", "open_claw"},        {"\u3000Codex\u00a0", "codex"},
      {"ÉCLAIR", "Éclair"},              {"", ""},
      {"   ", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalize_app_id(in), want) << in;
}

TEST(AppCatalogueTest, BundleCacheDirFollowsTheHomeRule) {
  // With HOME pointing at the sandbox home, the cache folder is <home>/.tovimera/<name>.
  EXPECT_EQ(bundle_cache_dir("codex-bundle"), sandbox().home() / ".tovimera" / "codex-bundle");
  set_env("HOME", "");
  // An empty HOME yields a relative path with no leading ./.
  EXPECT_EQ(bundle_cache_dir("codex-bundle"), fs::path(".tovimera/codex-bundle"));
  unset_env("HOME");
  set_env("USERPROFILE", "/profile");
  // With HOME unset, USERPROFILE supplies the base.
  EXPECT_EQ(bundle_cache_dir("logs"), fs::path("/profile/.tovimera/logs"));
  unset_env("USERPROFILE");
  // With neither variable set, the base is . and the path keeps a leading ./, unlike the
  // empty-HOME case.
  EXPECT_EQ(bundle_cache_dir("bin"), fs::path("./.tovimera/bin"));
}

}  // namespace
}  // namespace tovimera
