/*
 * Tests find_offline_bundle and its helpers. They locate a bundle-manifest.json, parse it
 * strictly, refuse any URL off the controlled mirror and build an OfflineBundleSelection for one
 * app id and host architecture. Cases write files in sandbox folders and steer the code through
 * environment variables: the processor variables pick the host, TOVIMERA_OFFLINE_BUNDLES_DIR picks
 * the folder and TOVIMERA_BUNDLE_MIRROR_BASE feeds default URLs. Selections are compared as text
 * through describe, so a failure shows every field. Later tests cover the folder search order,
 * default mirror URLs, the host rule, the URL walk, reader error texts and small helpers.
 */
#include "market/offline_bundle.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "common/regular_file.h"
#include "common/strict_json.h"
#include "market/controlled_mirror.h"
#include "market/executable_dir.h"
#include "market/executable_dir_internal.h"
#include "market/host_arch.h"
#include "manifest_fixtures.h"
#include "support/market_settings.h"
#include "support/sandbox.h"

// Expected records name only the fields they hold; the rest stay absent.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::digest_of;
using testing::install_manifest;
using testing::sandbox;
using testing::set_env;
using testing::unset_env;

// A selection as text, one field a line, so a failing case shows every field.
std::string describe(const OfflineBundleSelection& s) {
  auto field = [](std::string_view name, const std::optional<std::string>& value) {
    return std::string(name) + "=" + (value ? *value : "<none>") + "\n";
  };
  return field("version", s.version) + field("file_name", s.file_name) +
         field("bundle_path", s.bundle_path ? std::optional(s.bundle_path->string()) : std::nullopt) +
         field("sha256", s.sha256) + field("url", s.url) + field("error", s.error);
}

// Joins with no slash between, so path must begin with one.
std::string mirror(std::string_view path) { return controlled_mirror_base_url() + std::string(path); }

std::string refusal(std::string_view url, std::string_view json_path) {
  return "TOVIMERA only downloads bundles from " + controlled_mirror_base_url() + "/; rejected " +
         std::string(url) + " in bundle-manifest.json at " + std::string(json_path);
}

// The byte count written here equals kDocumentSizeCap; the padded cases depend on that match.
std::string too_large(const fs::path& folder) {
  return "offline bundle manifest " + (folder / "bundle-manifest.json").string() +
         " is larger than 16777216 bytes";
}

// A fixture manifest with white space after it up to `size` bytes: valid
// JSON whatever its size.
std::function<void(const fs::path&)> padded_to(std::string_view name, uint64_t size) {
  // Blanks after the closing JSON change only the size. The asserts stop a case whose fixture is
  // already larger than size or whose padding fell short.
  return [name, size](const fs::path& at) {
    install_manifest(name, at);
    const fs::path file = at / "bundle-manifest.json";
    const uint64_t length = fs::file_size(file);
    ASSERT_LE(length, size);
    // The assert above keeps this subtraction from wrapping around when the fixture exceeds size.
    std::ofstream(file, std::ios::app) << std::string(size - length, ' ');
    ASSERT_EQ(fs::file_size(file), size);
  };
}

// The folder is where find_offline_bundle looks in these cases. Outcomes split three ways. A
// missing or non-regular file, invalid UTF-8, a record error (wrong type, short array, duplicate
// listed key, missing sha256) or no usable entry give an empty selection with no error. A size
// over the cap, a syntax error or an off-mirror URL give only the error. Anything else fills
// fields from the entry.
TEST(OfflineBundleTest, SelectionsFromManifestFiles) {
  const fs::path folder = sandbox().offline_bundles();
  const auto fixture = [](std::string_view name) {
    return [name](const fs::path& at) { install_manifest(name, at); };
  };
  const std::function<void(const fs::path&)> nothing = [](const fs::path&) {};

  struct Case {
    std::string what;
    std::function<void(const fs::path&)> place;
    std::string app_id;
    bool arm64;
    OfflineBundleSelection want;
    // Files created beside the manifest before the call.
    std::vector<std::string> files = {};
  };
  // The all-absent selection: no version, no path, no URL and no error.
  const OfflineBundleSelection empty;
  const Case cases[] = {
      {"missing file", nothing, "codex", false, empty},
      {"folder in place of the file",
       [](const fs::path& at) { fs::create_directories(at / "bundle-manifest.json"); }, "codex",
       false, empty},
      {"fifo in place of the file",
       [](const fs::path& at) { ASSERT_EQ(::mkfifo((at / "bundle-manifest.json").c_str(), 0600), 0); },
       "codex", false, empty},
      {"valid manifest at the document cap", padded_to("full.json", kDocumentSizeCap), "dravik",
       false, {.version = "0.3.3", .sha256 = digest_of('e')}},
      {"valid manifest one byte over the cap", padded_to("full.json", kDocumentSizeCap + 1),
       "dravik", false, {.error = too_large(folder)}},
      {"sparse file of 4 GiB",
       [](const fs::path& at) {
         testing::write_file(at / "bundle-manifest.json", "{}");
         // Growing the two-byte file to a sparse 4 GiB tests the cap far above its value without
         // writing that much data.
         fs::resize_file(at / "bundle-manifest.json", uint64_t{4} << 30);
       },
       "codex", false, {.error = too_large(folder)}},
      {"not UTF-8",
       [](const fs::path& at) {
         // A lone 0xff byte makes the text invalid UTF-8. The expected result is an empty
         // selection, not a parse error.
         testing::write_file(at / "bundle-manifest.json", "{\"codex\": \"\xff\"}");
       },
       "codex", false, empty},
      {"syntax error", fixture("syntax_error.json"), "codex", false,
       {.error = "trailing comma at line 2 column 30"}},
      {"byte-order mark", fixture("bom.json"), "codex", false,
       {.error = "expected value at line 1 column 1"}},
      {"listed key twice", fixture("duplicate_listed_key.json"), "codex", false, empty},
      {"unlisted key twice", fixture("duplicate_unlisted_key.json"), "codex", false,
       {.version = "1", .file_name = "codex.msix", .sha256 = digest_of('a')}},
      {"https URL refuses every app", fixture("refused_https_url.json"), "dravik", false,
       {.error = refusal("https://127.0.0.1:9999/downloads/tovimera-bundles/codex.msix",
                         "$.codex.x64.url")}},
      {"URL beside the base in an array", fixture("refused_url_in_array.json"), "codex", false,
       {.error = refusal(controlled_mirror_base_url() + "-evil/x", "$.k[2]")}},
      {"one entry without sha256 empties every app", fixture("missing_sha256.json"), "codex",
       false, empty},
      {"wrong type", fixture("wrong_type.json"), "codex", false, empty},
      {"record array one value short", fixture("short_array.json"), "codex", false, empty},
      {"entry with URL, local file absent", fixture("full.json"), "codex", false,
       {.version = "official-msstore-9PLM9XGG6VKS-26.616.10790.0",
        .file_name = "codex-official-store.msix",
        .sha256 = digest_of('a'),
        .url = mirror("/codex/x64/codex-official-store.msix")}},
      {"executable wins over installer, local file present", fixture("full.json"), "claude_code",
       false,
       {.version = "2.1.177",
        .file_name = "claude.exe",
        .bundle_path = folder / "claude.exe",
        .sha256 = digest_of('c')},
       {"claude.exe", "claude-setup.exe"}},
      {"arm64 entry on arm64", fixture("full.json"), "claude_code", true,
       {.version = "2.1.177", .file_name = "claude.exe", .sha256 = digest_of('f')}},
      {"archive under folders", fixture("full.json"), "hermes_agent", false,
       {.version = "0.15.2",
        .file_name = "hermes-agent-offline.zip",
        .bundle_path = folder / "hermes/win32-x64/hermes-agent-offline.zip",
        .sha256 = digest_of('d')},
       {"hermes/win32-x64/hermes-agent-offline.zip"}},
      {"entry without file or URL", fixture("full.json"), "dravik", false,
       {.version = "0.3.3", .sha256 = digest_of('e')}},
      {"openclaw arm64 null falls back to x64", fixture("full.json"), "openclaw", true,
       {.version = "0.7.0", .file_name = "OpenClaw-Setup.exe", .sha256 = digest_of('b')}},
      {"version without entry for the host", fixture("full.json"), "hermes_agent", true, empty},
      {"unlisted app", fixture("full.json"), "sixth_app", false, empty},
      {"app id in another case", fixture("full.json"), "Codex", false, empty},
      {"array form", fixture("array_form.json"), "codex", false,
       {.version = "official-msstore-9PLM9XGG6VKS-26.616.10790.0",
        .file_name = "codex.msix",
        .sha256 = digest_of('a'),
        .url = mirror("/codex.msix")}},
      {"object inside the array form", fixture("array_form.json"), "claude_code", false,
       {.version = "2.1.177", .file_name = "claude.exe", .sha256 = digest_of('c')}},
      {"arm64 codex uses the x64 entry", fixture("x64_only.json"), "codex", true,
       {.version = "c", .file_name = "codex.msix", .sha256 = digest_of('a')}},
      {"arm64 openclaw uses the x64 entry", fixture("x64_only.json"), "openclaw", true,
       {.version = "o", .file_name = "OpenClaw-Setup.exe", .sha256 = digest_of('b')}},
      {"arm64 claude code has no fallback", fixture("x64_only.json"), "claude_code", true, empty},
      {"arm64 hermes agent has no fallback", fixture("x64_only.json"), "hermes_agent", true, empty},
      {"arm64 dravik has no fallback", fixture("x64_only.json"), "dravik", true, empty},
      {"x64 codex never uses arm64", fixture("arm64_only.json"), "codex", false, empty},
      {"x64 dravik never uses arm64", fixture("arm64_only.json"), "dravik", false, empty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Recreating the folder stops a previous case's manifest or files from leaking into this one.
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.place(folder);
    for (const std::string& file : c.files) testing::write_file(folder / file, "bundle");
    // An unset variable makes the host x64 and ARM64 makes it arm64, per
    // HostArchNeedsExactlyArm64.
    if (c.arm64) {
      set_env("PROCESSOR_ARCHITECTURE", "ARM64");
    } else {
      unset_env("PROCESSOR_ARCHITECTURE");
    }
    // Expected results encode these rules. On arm64 only codex and openclaw fall back to the x64
    // entry, and x64 never uses arm64. bundle_path is set only when the named file exists beside
    // the manifest, and the executable is chosen over the installer. App ids match
    // case-sensitively.
    EXPECT_EQ(describe(find_offline_bundle(c.app_id)), describe(c.want));
  }
}

TEST(OfflineBundleTest, SearchesBesideTheProgramOnlyWithoutTheVariable) {
  const fs::path program = sandbox().root() / "install" / "bin";
  const fs::path built_in = sandbox().root() / "built-in";
  // Pinning the program folder makes the search list predictable.
  override_executable_dir(program);
  testing::set_built_in_offline_bundles_dir(built_in.string());
  unset_env("TOVIMERA_OFFLINE_BUNDLES_DIR");

  // With the variable unset the list holds three sub-folders of the program folder, the same three
  // under its parent, then the built-in folder, in that order.
  const std::vector<fs::path> folders = offline_manifest_search_folders();
  const std::vector<fs::path> want = {
      program / "bundles/windows",          program / "resources/windows",
      program / "resources/bundles/windows", program / ".." / "bundles/windows",
      program / ".." / "resources/windows", program / ".." / "resources/bundles/windows",
      built_in,
  };
  EXPECT_EQ(folders, want);

  const auto version_of = [] { return find_offline_bundle("codex").version.value_or("<none>"); };
  const auto place = [](const fs::path& folder, std::string_view version) {
    testing::write_file(folder / "bundle-manifest.json",
                        "{\"codex\":{\"version\":\"" + std::string(version) +
                            "\",\"x64\":{\"sha256\":\"" + digest_of('a') + "\"}}}");
  };
  // The earliest folder in the list holding the file wins, so each placement in an earlier folder
  // takes over from the last.
  EXPECT_EQ(version_of(), "<none>");
  place(built_in, "built-in");
  EXPECT_EQ(version_of(), "built-in");
  place(program / ".." / "resources/bundles/windows", "parent");
  EXPECT_EQ(version_of(), "parent");
  place(program / "resources/windows", "resources");
  EXPECT_EQ(version_of(), "resources");
  // A folder of that name is passed over; a file in the first folder wins.
  fs::create_directories(program / "bundles/windows/bundle-manifest.json");
  EXPECT_EQ(version_of(), "resources");
  fs::remove(program / "bundles/windows/bundle-manifest.json");
  place(program / "bundles/windows", "bundles");
  EXPECT_EQ(version_of(), "bundles");
  // A broken first file ends the search with its error.
  testing::write_file(program / "bundles/windows/bundle-manifest.json", "{");
  EXPECT_EQ(find_offline_bundle("codex").error, "EOF while parsing an object at line 1 column 1");

  // The variable names the one folder, even one without the file.
  set_env("TOVIMERA_OFFLINE_BUNDLES_DIR", sandbox().offline_bundles().string());
  EXPECT_EQ(describe(find_offline_bundle("codex")), describe({}));

  // Without the program's folder only the built-in folder is left.
  unset_env("TOVIMERA_OFFLINE_BUNDLES_DIR");
  override_executable_dir(std::nullopt);
  EXPECT_EQ(offline_manifest_search_folders(), std::vector<fs::path>{built_in});
  EXPECT_EQ(version_of(), "built-in");
}

// An empty variable is read as the working folder, which the test switches to first.
TEST(OfflineBundleTest, EmptyVariableMeansTheWorkingFolder) {
  const fs::path working = sandbox().root() / "working";
  install_manifest("x64_only.json", working);
  testing::write_file(working / "Dravik-Setup.exe", "bundle");
  const fs::path before = fs::current_path();
  fs::current_path(working);
  set_env("TOVIMERA_OFFLINE_BUNDLES_DIR", "");

  const OfflineBundleSelection selection = find_offline_bundle("dravik");
  // Restoring the working folder before any check means a failure cannot strand later tests in it.
  fs::current_path(before);
  EXPECT_EQ(selection.version, "d");
  // The found path stays relative to the working folder rather than being made absolute.
  EXPECT_EQ(selection.bundle_path, fs::path("Dravik-Setup.exe"));
}

TEST(OfflineBundleTest, MirrorBaseSuppliesUrlsForEntriesWithoutOne) {
  install_manifest("full.json", sandbox().offline_bundles());
  // The expected URLs show the blanks and trailing slashes around the base are trimmed before
  // joining.
  set_env("TOVIMERA_BUNDLE_MIRROR_BASE", "  http://mirror.test:9999/bundles//  ");
  // The entry's own URL stays; a local file name becomes the mirror path;
  // an entry without either takes the built-in path.
  EXPECT_EQ(find_offline_bundle("codex").url, mirror("/codex/x64/codex-official-store.msix"));
  // The local file's sub-folders are kept beneath the mirror base.
  EXPECT_EQ(find_offline_bundle("hermes_agent").url,
            "http://mirror.test:9999/bundles/hermes/win32-x64/hermes-agent-offline.zip");
  EXPECT_EQ(find_offline_bundle("dravik").url,
            "http://mirror.test:9999/bundles/dravik/0.3.3/win32-x64/Dravik-Setup-0.3.3-windows-x64.exe");
  // No entry, no URL.
  fs::remove(sandbox().offline_bundles() / "bundle-manifest.json");
  EXPECT_EQ(find_offline_bundle("codex").url, std::nullopt);
}

TEST(OfflineBundleTest, DefaultMirrorUrl) {
  struct Case {
    std::optional<std::string> url;
    std::optional<std::string> local;
    std::string app_id;
    bool arm64;
    std::optional<std::string> base;
    std::optional<std::string> want;
  };
  const std::string base = "http://m:9999/d";
  // A given URL is returned unchanged, even with no base. Without a base, whether unset or blank,
  // nothing is built. Leading slashes of the local name are stripped and backslashes kept. An
  // empty local name gives the base plus a slash. With no local name a built-in path per app and
  // host is used, and hermes_agent on arm64 or an unknown app gives none.
  const Case cases[] = {
      {"kept as written", std::nullopt, "codex", false, std::nullopt, "kept as written"},
      {std::nullopt, "claude.exe", "claude_code", false, std::nullopt, std::nullopt},
      {std::nullopt, "claude.exe", "claude_code", false, " \t ", std::nullopt},
      {std::nullopt, "///x64\\claude.exe", "claude_code", false, " http://m:9999/d/// ",
       "http://m:9999/d/x64\\claude.exe"},
      {std::nullopt, "", "claude_code", false, base, "http://m:9999/d/"},
      {std::nullopt, std::nullopt, "codex", false, base,
       base + "/codex/official-msstore-9PLM9XGG6VKS-26.616.10790.0/x64/codex-official-store.msix"},
      {std::nullopt, std::nullopt, "codex", true, base,
       base + "/codex/official-msstore-9PLM9XGG6VKS-26.616.10790.0/arm64/codex-official-store.msix"},
      {std::nullopt, std::nullopt, "openclaw", true, base,
       base + "/openclaw/v0.7.0+openclaw.2026.4.2/OpenClaw-Setup-0.7.0+openclaw.2026.4.2.exe"},
      {std::nullopt, std::nullopt, "claude_code", true, base,
       base + "/claude-code/2.1.177/win32-arm64/claude.exe"},
      {std::nullopt, std::nullopt, "dravik", true, base,
       base + "/dravik/0.3.3/win32-arm64/Dravik-Setup-0.3.3-windows-arm64.exe"},
      {std::nullopt, std::nullopt, "hermes_agent", false, base,
       base + "/hermes-agent/0.15.2/win32-x64/hermes-agent-offline.zip"},
      {std::nullopt, std::nullopt, "hermes_agent", true, base, std::nullopt},
      {std::nullopt, std::nullopt, "sixth_app", false, base, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app_id + " " + c.local.value_or("<none>") + " " + c.base.value_or("<none>"));
    // Both variables are set or cleared on every case, so no value from a previous case carries
    // over.
    c.arm64 ? set_env("PROCESSOR_ARCHITECTURE", "ARM64") : unset_env("PROCESSOR_ARCHITECTURE");
    c.base ? set_env("TOVIMERA_BUNDLE_MIRROR_BASE", *c.base)
           : unset_env("TOVIMERA_BUNDLE_MIRROR_BASE");
    EXPECT_EQ(default_mirror_url(c.url, c.local, c.app_id), c.want);
  }
}

TEST(OfflineBundleTest, HostArchNeedsExactlyArm64) {
  struct Case {
    std::optional<std::string> wow64;
    std::optional<std::string> native;
    std::string_view want;
  };
  // Either variable holding exactly ARM64 makes the host arm64, whichever of the two holds it.
  // Lower case, blanks, other values or neither variable set give x64.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "x64"},
      {std::nullopt, "ARM64", "arm64"},
      {"ARM64", "AMD64", "arm64"},
      {"AMD64", "ARM64", "arm64"},
      {std::nullopt, "arm64", "x64"},
      {std::nullopt, " ARM64", "x64"},
      {"ARM64 ", std::nullopt, "x64"},
      {std::nullopt, "AMD64", "x64"},
      {std::nullopt, "x86", "x64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wow64.value_or("<unset>") + " / " + c.native.value_or("<unset>"));
    c.wow64 ? set_env("PROCESSOR_ARCHITEW6432", *c.wow64) : unset_env("PROCESSOR_ARCHITEW6432");
    c.native ? set_env("PROCESSOR_ARCHITECTURE", *c.native) : unset_env("PROCESSOR_ARCHITECTURE");
    EXPECT_EQ(host_arch(), c.want);
  }
}

TEST(OfflineBundleTest, UrlCheckWalksEveryStringWithItsPath) {
  struct Case {
    std::string json;
    std::optional<std::string> want;
  };
  const std::string base = controlled_mirror_base_url();
  const Case cases[] = {
      {"{\"a\":[\"" + base + "\",\"" + base + "/x\",\"HTTPS://x\",\"file:///x\",1,null,true]}",
       std::nullopt},
      // Keys go into the path verbatim and are never tested themselves.
      {"{\"https://key\":{\"a.b\":[0,{\"c d\":\"https://x\"}]}}",
       refusal("https://x", "$.https://key.a.b[1].c d")},
      {"[\"" + base + "x\"]", refusal(base + "x", "$[0]")},
      {"\"http://elsewhere\"", refusal("http://elsewhere", "$")},
      // The first refusal in document order wins.
      {"{\"z\":\"http://first\",\"a\":\"http://second\"}", refusal("http://first", "$.z")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<StrictJsonValue> document = parse_strict_json(c.json);
    ASSERT_TRUE(document.ok()) << document.error();
    // No refusal gives nullopt; otherwise the first refusal's text comes back.
    EXPECT_EQ(check_manifest_urls(*document, "$"), c.want);
  }
}

TEST(OfflineBundleTest, ReaderNamesItsRecords) {
  // Each error names the record type and its expected field count, and gives the line and column
  // where reading stopped. Records may be written as arrays, which is why a short array reports
  // its length.
  const std::pair<std::string, std::string> cases[] = {
      {testing::manifest_fixture("short_array.json"),
       "invalid length 4, expected struct OfflineArchBundle with 5 elements at line 2 column 130"},
      {testing::manifest_fixture("duplicate_listed_key.json"),
       "duplicate field `sha256` at line 4 column 126"},
      {"{\"codex\":{\"x64\":{}}}", "missing field `sha256` at line 1 column 18"},
      {"{\"codex\":[null,null]}",
       "invalid length 2, expected struct OfflineAppBundle with 3 elements at line 1 column 20"},
      {"[]", "invalid length 0, expected struct OfflineBundleManifest with 5 elements at line 1 column 2"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    Result<OfflineBundleManifest> manifest = read_offline_bundle_manifest(text);
    ASSERT_FALSE(manifest.ok());
    EXPECT_EQ(manifest.error(), error);
  }
}

TEST(OfflineBundleTest, ExecutableDirIsTheRunningProgramsFolder) {
  const std::optional<fs::path> folder = executable_dir();
  ASSERT_TRUE(folder.has_value());
  // The test binary is named market_tests, so the real folder must contain it.
  EXPECT_TRUE(fs::is_regular_file(*folder / "market_tests")) << *folder;
  // An override of nullopt makes executable_dir report none until the override is cleared.
  override_executable_dir(std::nullopt);
  EXPECT_EQ(executable_dir(), std::nullopt);
  clear_executable_dir_override();
  EXPECT_EQ(executable_dir(), folder);
}

TEST(OfflineBundleTest, ArchEntryOrFallbackAndExistingPath) {
  const OfflineArchBundle primary{.sha256 = "p"};
  const OfflineArchBundle fallback{.sha256 = "f"};
  // The primary entry wins whenever present; the fallback is used only when the primary is absent.
  EXPECT_EQ(arch_entry_or_fallback(primary, fallback)->sha256, "p");
  EXPECT_EQ(arch_entry_or_fallback(std::nullopt, fallback)->sha256, "f");
  EXPECT_FALSE(arch_entry_or_fallback(std::nullopt, std::nullopt).has_value());

  const fs::path file = sandbox().root() / "file";
  testing::write_file(file, "x");
  // Only a path to an existing regular file is kept; a folder, a missing path or none all give
  // nullopt.
  EXPECT_EQ(keep_existing_path(file), file);
  EXPECT_EQ(keep_existing_path(sandbox().root()), std::nullopt);
  EXPECT_EQ(keep_existing_path(sandbox().root() / "missing"), std::nullopt);
  EXPECT_EQ(keep_existing_path(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tovimera
