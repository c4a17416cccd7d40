/*
 * Tests expand_archive_securely, which unpacks a zip into a destination folder and answers a
 * Status. Entries that climb out, absolute paths, and links that end outside or loop are refused
 * with kRefused; an archive that cannot be read fails with kIo. Each test writes an archive with
 * write_zip, expands it under a staging folder in the sandbox and compares the disk with `tree`.
 * Links are judged where they end with every link followed, the destination's earlier links
 * included. Good archives keep their folders, execute bits and inside links.
 */
#include "platform/archive_expansion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/zip_fixture.h"
#include "support/file_state.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::ZipEntry;

// Every file, folder and link below `root`, as sorted relative names.
std::vector<std::string> tree(const fs::path& root) {
  // The iterator does not descend into linked folders, so a link shows as one name and nothing
  // behind it is listed. A missing root gives an empty list, and sorting makes comparisons
  // independent of directory order.
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    names.push_back(it->path().lexically_relative(root).string());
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
  // Several cases put a good entry ahead of the hostile one; that entry must not be left either,
  // so the whole archive is judged before the first write.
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
    // Each case expands into its own folder, so one case's leftovers cannot hide another's.
    const fs::path destination = root / "staging" / c.what;
    Status status = expand_archive_securely(archive, destination);
    ASSERT_FALSE(status.ok()) << c.what;
    EXPECT_EQ(status.error_code(), ErrorCode::kRefused) << c.what;
    EXPECT_NE(status.error().find(c.reason), std::string::npos) << c.what << ": " << status.error();
    EXPECT_TRUE(tree(destination).empty()) << c.what;
    EXPECT_TRUE(tree(outside).empty()) << c.what;
  }
  // The recursive listing would name even empty destination folders, so a size of 0 shows that no
  // refused archive left its destination behind.
  EXPECT_EQ(tree(root / "staging").size(), 0u);
}

// The links below `root` that lead out of it, or round in a loop, every link
// on their way followed.
std::vector<std::string> links_leading_out(const fs::path& root) {
  std::vector<std::string> found;
  std::error_code error;
  // The root is made canonical so that ends found by weakly_canonical, which follows every link,
  // compare against the same real path.
  const fs::path inside = fs::canonical(root, error);
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_symlink()) continue;
    std::error_code resolve_error;
    const fs::path end = fs::weakly_canonical(it->path(), resolve_error);
    const auto relative = end.lexically_relative(inside);
    // A failed resolution, such as a loop of links gives, counts as leading out, as does an end
    // above the root or one lexically_relative cannot relate to it.
    if (resolve_error || relative.empty() || *relative.begin() == "..") {
      found.push_back(it->path().lexically_relative(root).string());
    }
  }
  return found;
}

// A link may climb out through another link of the archive, which its own
// target does not show. Each archive here lands three folders below the
// sandbox, so "../../../victim" from the destination is the victim folder.
TEST(ArchiveExpansion, LinksAreJudgedWhereTheyEndWithEveryLinkFollowed) {
  const fs::path root = testing::sandbox().root();
  const fs::path victim = root / "victim";
  testing::write_file(victim / "secret", "the user's");
  const std::string victim_state = testing::file_state(victim / "secret");
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    // The refusal's words; none when the archive is accepted.
    const char* refusal;
    // What stays in the destination.
    std::vector<std::string> left;
  };
  // L points at the destination itself, so any number of "L/" resolves to the destination.
  const ZipEntry to_destination{"L", ".", ZipEntry::kLink};
  // As text this target stays inside as L/victim. Resolved, the four "L/" stay at the destination
  // and the three ".." climb package, <case> and staging up to the sandbox root, where victim
  // lies.
  const ZipEntry climbing{"M", "L/L/L/L/../../../victim", ZipEntry::kLink};
  // In refused cases the accepted link L stays and only the offending links go. The refusal names
  // N, which comes ahead of both L and M in its archive. The climb past the missing "none" is
  // still refused. The accepted chain resolves C through A and B to docs/readme.txt, and sub/D
  // through ../L/L/docs to docs.
  const Case cases[] = {
      {"climbing through a link to the destination",
       {to_destination, climbing},
       "archive entry M is refused: its symbolic link points outside the destination",
       {"L"}},
      {"a link to a link that ends outside",
       {{"N", "M", ZipEntry::kLink}, to_destination, climbing},
       "archive entry N is refused: its symbolic link points outside the destination",
       {"L"}},
      {"climbing through a folder the archive does not hold",
       {to_destination, {"M", "L/L/L/L/none/../../../../victim", ZipEntry::kLink}},
       "archive entry M is refused: its symbolic link points outside the destination",
       {"L"}},
      {"a chain that stays inside",
       {{"docs/readme.txt", "read me"},
        {"B", "docs", ZipEntry::kLink},
        {"A", "B", ZipEntry::kLink},
        {"C", "A/readme.txt", ZipEntry::kLink},
        to_destination,
        {"sub", "", ZipEntry::kFolder},
        {"sub/D", "../L/L/docs", ZipEntry::kLink}},
       nullptr,
       {"A", "B", "C", "L", "docs", "docs/readme.txt", "sub", "sub/D"}},
      {"a loop of two links",
       {{"A", "B", ZipEntry::kLink}, {"B", "A", ZipEntry::kLink}},
       "archive entry A is refused: its symbolic links lead round in a loop",
       {}},
      {"a loop through a link to the destination",
       {to_destination, {"P", "L/P/x", ZipEntry::kLink}},
       "archive entry P is refused: its symbolic links lead round in a loop",
       {"L"}},
      {"a plain climb", {{"up", "../../../victim", ZipEntry::kLink}}, "points outside", {}},
      {"an absolute link", {{"abs", victim.string(), ZipEntry::kLink}}, "points outside", {}},
  };
  for (const Case& c : cases) {
    const fs::path archive = root / "archives" / (std::string(c.what) + ".zip");
    testing::write_zip(archive, c.entries);
    // The destination is three folders below the sandbox root, as the climbing targets need.
    const fs::path destination = root / "staging" / c.what / "package";
    Status status = expand_archive_securely(archive, destination);
    // A null refusal marks the accepted case, whose links are read through to the docs file.
    if (c.refusal == nullptr) {
      EXPECT_TRUE(status.ok()) << c.what << ": " << status.error();
      EXPECT_EQ(testing::read_file(destination / "C"), "read me");
      EXPECT_EQ(testing::read_file(destination / "sub" / "D" / "readme.txt"), "read me");
    } else {
      ASSERT_FALSE(status.ok()) << c.what;
      EXPECT_EQ(status.error_code(), ErrorCode::kRefused) << c.what;
      EXPECT_NE(status.error().find(c.refusal), std::string::npos) << c.what << ": " << status.error();
    }
    // Whatever the outcome, the test checks what stays, that no link left leads out, and that the
    // victim keeps its one unchanged file.
    EXPECT_EQ(tree(destination), c.left) << c.what;
    EXPECT_EQ(links_leading_out(destination), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(tree(victim), std::vector<std::string>{"secret"}) << c.what;
    EXPECT_EQ(testing::file_state(victim / "secret"), victim_state) << c.what;
  }
}

TEST(ArchiveExpansion, ALinkThroughALinkTheDestinationAlreadyHeldIsJudgedToo) {
  const fs::path root = testing::sandbox().root();
  testing::write_file(root / "victim" / "secret", "the user's");
  const fs::path destination = root / "staging" / "package";
  fs::create_directories(destination);
  // This link is made before the expansion and leads to the victim; the archive's M climbs out
  // through it although M's own text names a path inside.
  fs::create_directory_symlink(root / "victim", destination / "earlier");
  const fs::path archive = root / "through-earlier.zip";
  testing::write_zip(archive, {{"readme.txt", "read me"}, {"M", "earlier/secret", ZipEntry::kLink}});

  Status status = expand_archive_securely(archive, destination);
  // The refusal of M leaves readme.txt, written before it, in place.
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "archive entry M is refused: its symbolic link points outside the destination");
  // The archive's link goes; the link that was there before is not the archive's and stays.
  EXPECT_EQ(tree(destination), (std::vector<std::string>{"earlier", "readme.txt"}));
  EXPECT_EQ(fs::read_symlink(destination / "earlier"), root / "victim");
  EXPECT_EQ(testing::read_file(root / "victim" / "secret"), "the user's");
}

TEST(ArchiveExpansion, AGoodArchiveIsUnpackedWithFoldersModesAndInsideLinks) {
  const fs::path root = testing::sandbox().root();
  const fs::path archive = root / "good.zip";
  // The entries cover a folder entry, a file with mode 0755, a name with a leading "./", a link
  // beside its target and a link that climbs two folders yet ends inside.
  testing::write_zip(archive, {
                                  {"bin", "", ZipEntry::kFolder},
                                  {"bin/tool", "#!/bin/sh\necho hi\n", ZipEntry::kFile, 0755},
                                  {"./docs/readme.txt", "read me"},
                                  {"docs/latest", "readme.txt", ZipEntry::kLink},
                                  {"lib/python/site.py", "print(1)"},
                                  {"lib/python/up", "../../docs", ZipEntry::kLink},
                              });
  const fs::path destination = root / "staging" / "package";
  // A file already at an entry's place is replaced by the archive's content.
  testing::write_file(destination / "docs" / "readme.txt", "old");
  ASSERT_TRUE(expand_archive_securely(archive, destination).ok());
  EXPECT_EQ(testing::read_file(destination / "docs" / "readme.txt"), "read me");
  EXPECT_EQ(testing::read_file(destination / "docs" / "latest"), "read me");
  // An inside link keeps its relative text rather than being rewritten.
  EXPECT_EQ(fs::read_symlink(destination / "lib" / "python" / "up"), "../../docs");
  EXPECT_EQ(testing::read_file(destination / "lib" / "python" / "site.py"), "print(1)");
  EXPECT_NE(fs::status(destination / "bin" / "tool").permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

// The destination's parent is a link to real-local; the file must land under the real folder.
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
  // A non-zip file and a missing file fail alike, with kIo and a message naming the archive.
  for (const fs::path& archive : {root / "not-a.zip", root / "missing.zip"}) {
    Status status = expand_archive_securely(archive, root / "staging");
    ASSERT_FALSE(status.ok()) << archive;
    EXPECT_EQ(status.error_code(), ErrorCode::kIo);
    EXPECT_TRUE(status.error().starts_with("failed to read archive " + archive.string() + ": "))
        << status.error();
  }
  // The staging folder is never made when the archive cannot be read.
  EXPECT_FALSE(fs::exists(root / "staging"));
}

}  // namespace
}  // namespace tovimera
