#include "platform/archive_expansion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/zip_fixture.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::ZipEntry;

// Every file, folder and link below `root`, as sorted relative names.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    names.push_back(fs::relative(it->path(), root).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ArchiveExpansion, HostileEntriesAreRefusedBeforeAnythingIsWritten) {
  const fs::path root = testing::sandbox().root();
  const fs::path outside = root / "outside";
  fs::create_directories(outside);
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    const char* reason;
  };
  const std::string absolute = (outside / "abs.txt").string();
  const Case cases[] = {
      {"parent reference", {{"good.txt", "ok"}, {"../outside/x", "evil"}}, "holds \"..\""},
      {"inner parent reference", {{"a/../../outside/x", "evil"}}, "holds \"..\""},
      {"backslash parent reference", {{"a\\..\\..\\x", "evil"}}, "holds \"..\""},
      {"absolute path", {{"good.txt", "ok"}, {absolute, "evil"}}, "absolute path"},
      {"drive path", {{"C:\\Windows\\x", "evil"}}, "absolute path"},
      {"link pointing out, then a file through it",
       {{"good.txt", "ok"},
        {"escape", outside.string(), ZipEntry::kLink},
        {"escape/planted.txt", "evil"}},
       "symbolic link"},
      {"relative link pointing out", {{"sub/up", "../../outside", ZipEntry::kLink}}, "points outside"},
      {"link to the destination, then climbing through it",
       {{"self", ".", ZipEntry::kLink}, {"climb", "self/../outside", ZipEntry::kLink}},
       "points outside"},
      {"file written through a link that points inside",
       {{"real", "", ZipEntry::kFolder},
        {"inside", "real", ZipEntry::kLink},
        {"inside/x", "through"}},
       "written through a symbolic link"},
  };
  for (const Case& c : cases) {
    const fs::path archive = root / "archives" / (std::string(c.what) + ".zip");
    testing::write_zip(archive, c.entries);
    const fs::path destination = root / "staging" / c.what;
    Status status = expand_archive_securely(archive, destination);
    ASSERT_FALSE(status.ok()) << c.what;
    EXPECT_EQ(status.error_code(), ErrorCode::kRefused) << c.what;
    EXPECT_NE(status.error().find(c.reason), std::string::npos) << c.what << ": " << status.error();
    EXPECT_TRUE(tree(destination).empty()) << c.what;
    EXPECT_TRUE(tree(outside).empty()) << c.what;
  }
  EXPECT_EQ(tree(root / "staging").size(), 0u);
}

TEST(ArchiveExpansion, AGoodArchiveIsUnpackedWithFoldersModesAndInsideLinks) {
  const fs::path root = testing::sandbox().root();
  const fs::path archive = root / "good.zip";
  testing::write_zip(archive, {
                                  {"bin", "", ZipEntry::kFolder},
                                  {"bin/tool", "#!/bin/sh\necho hi\n", ZipEntry::kFile, 0755},
                                  {"./docs/readme.txt", "read me"},
                                  {"docs/latest", "readme.txt", ZipEntry::kLink},
                                  {"lib/python/site.py", "print(1)"},
                                  {"lib/python/up", "../../docs", ZipEntry::kLink},
                              });
  const fs::path destination = root / "staging" / "package";
  testing::write_file(destination / "docs" / "readme.txt", "old");
  ASSERT_TRUE(expand_archive_securely(archive, destination).ok());
  EXPECT_EQ(testing::read_file(destination / "docs" / "readme.txt"), "read me");
  EXPECT_EQ(testing::read_file(destination / "docs" / "latest"), "read me");
  EXPECT_EQ(fs::read_symlink(destination / "lib" / "python" / "up"), "../../docs");
  EXPECT_EQ(testing::read_file(destination / "lib" / "python" / "site.py"), "print(1)");
  EXPECT_NE(fs::status(destination / "bin" / "tool").permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

TEST(ArchiveExpansion, ADestinationBehindALinkIsUsedThroughItsRealPath) {
  const fs::path root = testing::sandbox().root();
  fs::create_directories(root / "real-local");
  fs::create_directory_symlink(root / "real-local", root / "linked-local");
  const fs::path archive = root / "good.zip";
  testing::write_zip(archive, {{"install-hermes-agent.ps1", "exit 0\n"}});
  ASSERT_TRUE(expand_archive_securely(archive, root / "linked-local" / "package").ok());
  EXPECT_TRUE(fs::exists(root / "real-local" / "package" / "install-hermes-agent.ps1"));
}

TEST(ArchiveExpansion, ANonArchiveOrMissingFileIsAReadError) {
  const fs::path root = testing::sandbox().root();
  testing::write_file(root / "not-a.zip", "this is not a zip archive");
  for (const fs::path& archive : {root / "not-a.zip", root / "missing.zip"}) {
    Status status = expand_archive_securely(archive, root / "staging");
    ASSERT_FALSE(status.ok()) << archive;
    EXPECT_EQ(status.error_code(), ErrorCode::kIo);
    EXPECT_TRUE(status.error().starts_with("failed to read archive " + archive.string() + ": "))
        << status.error();
  }
  EXPECT_FALSE(fs::exists(root / "staging"));
}

}  // namespace
}  // namespace tovimera
