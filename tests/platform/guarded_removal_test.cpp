#include "platform/guarded_removal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

TEST(GuardedRemoval, ProtectedEmptyAndRelativePathsAreRefusedAndLeftInPlace) {
  const fs::path home = testing::sandbox().home();
  testing::write_file(home / "keep.txt", "mine");
  testing::write_file(home / ".tovimera" / "client_id", "id");
  fs::create_directories(home / "projects");
  fs::create_symlink(home, testing::sandbox().root() / "home-link");

  const std::string home_text = home.string();
  const std::string cases[] = {
      "/",
      "//",
      home_text,
      home_text + "/",
      home_text + "//",
      home.parent_path().string(),
      home.parent_path().string() + "/",
      home_text + "/.config",
      home_text + "/.config/",
      home_text + "/.tovimera",
      home_text + "/.tovimera/",
      home_text + "/.local/share",
      home_text + "/AppData/Local",
      home_text + "/AppData/Local/TOVIMERA/",
      home_text + "/projects/..",
      home_text + "/projects/../",
      (testing::sandbox().root() / "home-link").string(),
      (testing::sandbox().root() / "home-link").string() + "/",
      "",
      "rel/path",
      "rel/path/",
      ".",
  };
  for (const std::string& target : cases) {
    Status status = remove_tree_guarded(target);
    ASSERT_FALSE(status.ok()) << '"' << target << '"';
    EXPECT_EQ(status.error_code(), ErrorCode::kRefused) << target;
    EXPECT_TRUE(status.error().starts_with("refusing to remove ")) << status.error();
  }
  EXPECT_EQ(testing::read_file(home / "keep.txt"), "mine");
  EXPECT_TRUE(fs::exists(home / ".tovimera" / "client_id"));
  EXPECT_TRUE(fs::is_symlink(testing::sandbox().root() / "home-link"));
}

TEST(GuardedRemoval, AFolderInsideTheDataFolderIsNotProtected) {
  const fs::path cache = testing::sandbox().home() / ".tovimera" / "claude-code-bundle";
  testing::write_file(cache / "1.0" / "claude", "bin");
  EXPECT_TRUE(check_tree_removal(cache).ok());
  ASSERT_TRUE(remove_tree_guarded(cache.string() + "/").ok());
  EXPECT_FALSE(fs::exists(cache));
  EXPECT_TRUE(fs::exists(testing::sandbox().home() / ".tovimera"));
}

TEST(GuardedRemoval, AnInstallFolderGoesWithReadOnlyPartsWhileLinksInsideAreNotFollowed) {
  const fs::path home = testing::sandbox().home();
  const fs::path outside = testing::sandbox().root() / "outside";
  testing::write_file(outside / "precious.txt", "keep");
  const fs::path install = home / "AppData" / "Local" / "Programs" / "OpenClaw";
  testing::write_file(install / "OpenClaw" / "resources" / "app.asar", "app");
  testing::write_file(install / "locked" / "file.txt", "ro");
  fs::create_directory_symlink(outside, install / "link-to-outside");
  fs::create_symlink(outside / "precious.txt", install / "file-link");
  fs::create_symlink(install / "missing", install / "dangling");
  ::chmod((install / "locked").c_str(), 0500);

  ASSERT_TRUE(remove_tree_guarded(install).ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(install)));
  EXPECT_EQ(testing::read_file(outside / "precious.txt"), "keep");
  EXPECT_TRUE(fs::exists(home / "AppData" / "Local" / "Programs"));
}

TEST(GuardedRemoval, ALinkGivenAsTargetIsUnlinkedAndItsTargetStays) {
  const fs::path outside = testing::sandbox().root() / "outside";
  testing::write_file(outside / "precious.txt", "keep");
  const fs::path link = testing::sandbox().home() / "AppData" / "Local" / "TOVIMERA" / "bin" / "tool";
  fs::create_directories(link.parent_path());
  fs::create_directory_symlink(outside, link);

  ASSERT_TRUE(remove_tree_guarded(link.string() + "/").ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_EQ(testing::read_file(outside / "precious.txt"), "keep");
}

// A program folder moved to another disk: through the link, everything in
// the folder it leads to goes, then the link; the folder stays where the
// user put it. A link to anything but a folder is only unlinked, and a link
// to a protected folder is refused with nothing touched.
TEST(GuardedRemoval, ThroughALinkTheFolderItLeadsToIsEmptied) {
  const fs::path home = testing::sandbox().home();
  const fs::path place = home / "AppData" / "Local" / "Programs" / "Dravik";
  const fs::path other_disk = testing::sandbox().root() / "other-disk" / "Dravik";
  const fs::path users_file = testing::sandbox().root() / "notes.txt";
  testing::write_file(home / "keep.txt", "the user's file");
  struct Case {
    const char* what;
    fs::path link_to;  // empty: a plain folder at the place
    std::string suffix;
    bool allowed;
  };
  const Case cases[] = {
      {"link to a folder", other_disk, "", true},
      {"link to a folder, trailing separator", other_disk, "/", true},
      {"plain folder", {}, "", true},
      {"link to a file", users_file, "", true},
      {"dangling link", testing::sandbox().root() / "nowhere", "", true},
      {"link to the home folder", home, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(place.parent_path());
    fs::remove_all(other_disk);
    testing::write_file(other_disk / "Dravik", "program");
    testing::write_file(other_disk / "resources" / "app.asar", "resources");
    testing::write_file(users_file, "the user's notes");
    fs::create_directories(place.parent_path());
    if (c.link_to.empty()) {
      testing::write_file(place / "Dravik", "program");
    } else {
      fs::create_symlink(c.link_to, place);
    }

    const Status removed = remove_tree_guarded_through_link(place.string() + c.suffix);
    EXPECT_EQ(removed.ok(), c.allowed) << (removed.ok() ? "" : removed.error());
    EXPECT_EQ(fs::exists(fs::symlink_status(place)), !c.allowed);
    EXPECT_EQ(fs::is_empty(other_disk), c.link_to == other_disk);
    EXPECT_EQ(testing::read_file(users_file), "the user's notes");
    EXPECT_EQ(testing::read_file(home / "keep.txt"), "the user's file");
  }
}

TEST(GuardedRemoval, AFileIsUnlinkedAndAMissingTargetIsSuccess) {
  const fs::path shim = testing::sandbox().home() / "AppData" / "Local" / "TOVIMERA" / "bin" / "claude.cmd";
  testing::write_file(shim, "@echo off");
  ASSERT_TRUE(remove_tree_guarded(shim).ok());
  EXPECT_FALSE(fs::exists(shim));
  EXPECT_TRUE(remove_tree_guarded(shim).ok());
  EXPECT_TRUE(remove_tree_guarded(testing::sandbox().root() / "no" / "such" / "folder").ok());
}

TEST(GuardedRemoval, FoldersNamedByTheEnvironmentAreProtectedWhereverTheyPoint) {
  const fs::path elsewhere = testing::sandbox().root() / "elsewhere";
  fs::create_directories(elsewhere / "config");
  fs::create_directories(elsewhere / "appdata");
  testing::set_env("XDG_CONFIG_HOME", (elsewhere / "config").string());
  testing::set_env("APPDATA", (elsewhere / "appdata").string());
  for (const fs::path& target : {elsewhere, elsewhere / "config", elsewhere / "appdata"}) {
    EXPECT_FALSE(remove_tree_guarded(target).ok()) << target;
    EXPECT_TRUE(fs::exists(target)) << target;
  }
  fs::create_directories(elsewhere / "config" / "tool");
  EXPECT_TRUE(remove_tree_guarded(elsewhere / "config" / "tool").ok());
}

}  // namespace
}  // namespace tovimera
