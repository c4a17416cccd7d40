/*
 * Checks how a bundle's download location is built. sanitize_file_name maps a version to a folder
 * name. bundle_download_path places the file under <install_dir>/.downloads/<sanitized version>,
 * creating that folder. bundle_download_temp_path gives a fresh sibling name for each write. The
 * refusal cases show that a version or executable name that is not a single file name, or a file
 * blocking the folder, ends in an error and not a path.
 */
#include "market/bundle_download_path.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "support/sandbox.h"

namespace tovimera {
namespace {

using testing::sandbox;

// Only the version varies between tests; the install folder is inside the sandbox, so created
// folders can be checked on disk.
ManagedBundleSpec dravik_spec(std::string version) {
  ManagedBundleSpec spec;
  spec.app_id = "dravik";
  spec.display_name = "Dravik";
  spec.version = std::move(version);
  spec.install_dir = sandbox().root() / "bundles" / "dravik";
  spec.executable_name = "Dravik.exe";
  return spec;
}

// The replacement works per character, not per byte. The two three-byte UTF-8 characters become
// "__", and the four-byte emoji between "a" and "b" becomes a single "_". Space, '/', ':' and '\\'
// each become '_', while '.', '-', '_' and ASCII letters and digits stay.
TEST(SanitizeFileName, KeepsSafeAsciiAndTurnsEachOtherCharacterIntoOneUnderscore) {
  const std::pair<std::string, std::string> cases[] = {
      {"1.2.3", "1.2.3"},       {"1.0 beta", "1.0_beta"}, {"beta 1/2", "beta_1_2"},
      {"\u7248\u672c", "__"},   {"a\U0001F600b", "a_b"},  {"A-z_0.9", "A-z_0.9"},
      {"x:\\y", "x__y"},        {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(sanitize_file_name(text), expected) << text;
}

// The file name is the text after the URL's last '/', trimmed of surrounding spaces, with any
// query kept. If that name is empty, blank, ".", "..", contains "..", or holds a backslash, the
// spec's executable name is used instead. A URL with no '/' is taken whole. The version "1.0 beta"
// becomes the folder "1.0_beta".
TEST(BundleDownloadPath, TheUrlsFileNameInTheVersionsDownloadsFolder) {
  const std::string base = "http://127.0.0.1:9999/downloads/tovimera-bundles/";
  const std::pair<std::string, std::string> cases[] = {
      {base + "dravik/Dravik-Setup.exe", "Dravik-Setup.exe"},
      {base + "dravik/ Dravik-Setup.exe ", "Dravik-Setup.exe"},
      {base + "dravik/setup.exe?v=2", "setup.exe?v=2"},
      {base + "dravik/", "Dravik.exe"},
      {base + "dravik/x..y.exe", "Dravik.exe"},
      {base + "dravik/..", "Dravik.exe"},
      {base + "dravik/.", "Dravik.exe"},
      {base + "dravik/a\\b.exe", "Dravik.exe"},
      {base + "dravik/   ", "Dravik.exe"},
      {"no-slash.exe", "no-slash.exe"},
  };
  const ManagedBundleSpec spec = dravik_spec("1.0 beta");
  const std::filesystem::path folder = spec.install_dir / ".downloads" / "1.0_beta";
  for (const auto& [url, name] : cases) {
    EXPECT_EQ(bundle_download_path(spec, url).value().path(), folder / name) << url;
  }
  // Building the path creates the version folder as a side effect.
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(BundleDownloadPath, NothingOutsideTheDownloadsFolder) {
  const std::string url = "http://127.0.0.1:9999/downloads/tovimera-bundles/dravik/";
  // Each of these versions would name the downloads folder or its parent, so each is refused with
  // the display name and the version quoted.
  for (const std::string version : {"", ".", ".."}) {
    Result<InstallFile> path = bundle_download_path(dravik_spec(version), url);
    ASSERT_FALSE(path.ok()) << version;
    EXPECT_EQ(path.error(), "Dravik bundle version must be a single file name; got \"" + version + "\"");
  }
  // An executable name with a directory part is refused, and nothing is written beside the install
  // folder.
  ManagedBundleSpec climbing = dravik_spec("1.0");
  climbing.executable_name = "../Dravik.exe";
  EXPECT_EQ(bundle_download_path(climbing, url).error(),
            "Dravik executable name must be a single file name; got \"../Dravik.exe\"");
  EXPECT_FALSE(std::filesystem::exists(sandbox().root() / "bundles" / "Dravik.exe"));

  // A file where the folder should be.
  ManagedBundleSpec blocked = dravik_spec("1.0");
  // A regular file named ".downloads" makes the folder creation fail with ENOTDIR. The error names
  // the full version folder.
  blocked.install_dir = sandbox().root() / "blocked";
  testing::write_file(blocked.install_dir / ".downloads", "");
  EXPECT_EQ(bundle_download_path(blocked, url + "a.exe").error(),
            "failed to create " + (blocked.install_dir / ".downloads" / "1.0").string() +
                ": Not a directory (os error 20)");
}

// Each temporary name lies in the target's folder, ends in ".download", and differs from the
// target and from every earlier call, even when the target already ends in ".download".
TEST(BundleDownloadTempPath, UniquePerWriteAndNeverTheTarget) {
  const std::filesystem::path folder = "/d";
  std::set<std::filesystem::path> seen;
  for (const std::string name : {"hermes-agent-offline.zip", "Dravik-Setup.download", "Dravik-Setup",
                                 ".hidden", "codex.tar.gz"}) {
    const std::filesystem::path target = folder / name;
    const std::filesystem::path first = bundle_download_temp_path(target);
    const std::filesystem::path second = bundle_download_temp_path(target);
    EXPECT_NE(first, second) << name;
    EXPECT_NE(first, target) << name;
    EXPECT_EQ(first.parent_path(), folder);
    EXPECT_EQ(first.extension(), ".download") << first;
    seen.insert(first);
  }
  // The prefix is the target name without its last extension plus '.'. So "codex.tar.gz" keeps
  // "codex.tar.", and ".hidden", having no extension, keeps its whole name.
  const std::string zip = bundle_download_temp_path(folder / "hermes-agent-offline.zip").filename();
  EXPECT_TRUE(zip.starts_with("hermes-agent-offline.")) << zip;
  const std::string tar = bundle_download_temp_path(folder / "codex.tar.gz").filename();
  EXPECT_TRUE(tar.starts_with("codex.tar.")) << tar;
  const std::string hidden = bundle_download_temp_path(folder / ".hidden").filename();
  EXPECT_TRUE(hidden.starts_with(".hidden.")) << hidden;
}

}  // namespace
}  // namespace tovimera
