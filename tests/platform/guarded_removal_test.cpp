#include "platform/guarded_removal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/refused_install_folders.h"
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
  // A writer through the link would reach the home folder: refused.
  const Status through_link = check_tree_removal(testing::sandbox().root() / "home-link");
  ASSERT_FALSE(through_link.ok());
  EXPECT_EQ(through_link.error_code(), ErrorCode::kRefused);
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

// A removal that meets a link at its target unlinks it and never recurses
// through it, wherever it leads: the folder or file behind keeps everything,
// a link to a protected folder included, since only the link goes. A
// trailing separator does not make the link a folder to recurse into.
TEST(GuardedRemoval, ALinkAtTheTargetIsOnlyUnlinkedWhereverItLeads) {
  const fs::path home = testing::sandbox().home();
  const fs::path programs = home / "AppData" / "Local" / "Programs";
  const fs::path place = programs / "Dravik";
  const fs::path other_disk = testing::sandbox().root() / "other-disk" / "Dravik";
  const fs::path users_file = testing::sandbox().root() / "notes.txt";
  testing::write_file(other_disk / "Dravik", "program");
  testing::write_file(other_disk / "Photos" / "wedding.jpg", "the user's photo");
  testing::write_file(users_file, "the user's notes");
  testing::write_file(home / "keep.txt", "the user's file");
  testing::write_file(home / ".ssh" / "id_ed25519", "the user's key");
  testing::write_file(programs / "Other" / "other.exe", "another program");
  struct Case {
    const char* what;
    fs::path link_to;
    std::string suffix;
    std::optional<fs::path> destination;  // what link_destination names
  };
  const Case cases[] = {
      {"a folder on another disk", other_disk, "", other_disk},
      {"the same, with a trailing separator", other_disk, "/", other_disk},
      {"a file", users_file, "", users_file},
      {"nothing", testing::sandbox().root() / "nowhere", "", std::nullopt},
      {"the home folder", home, "", home},
      {"a folder in the home folder", home / ".ssh", "", home / ".ssh"},
      {"its own folder", ".", "", programs},
  };
  const std::vector<std::string> everything_before = testing::entries_in_reach();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_symlink(c.link_to, place);
    const std::optional<fs::path> destination = link_destination(place.string() + c.suffix);
    EXPECT_EQ(destination, c.destination ? std::optional(fs::canonical(*c.destination)) : std::nullopt);

    const Status removed = remove_tree_guarded(place.string() + c.suffix);
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_FALSE(fs::exists(fs::symlink_status(place)));
    EXPECT_EQ(testing::entries_in_reach(), everything_before);
  }
  EXPECT_EQ(testing::read_file(other_disk / "Photos" / "wedding.jpg"), "the user's photo");
  EXPECT_EQ(testing::read_file(home / ".ssh" / "id_ed25519"), "the user's key");
  EXPECT_EQ(link_destination(programs / "Other"), std::nullopt) << "no link";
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
