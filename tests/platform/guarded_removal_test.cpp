#include "platform/guarded_removal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/io_error.h"
#include "common/unique_fd.h"
#include "support/file_state.h"
#include "support/immutable_file.h"
#include "support/refused_install_folders.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

// A removal's answer without the links it kept: its verdict alone.
Status verdict_of(Result<KeptLinks> removed) {
  if (!removed) return std::move(removed).take_error();
  return ok_status();
}

// A chain of `depth` folders called "d" below `top`, made one open folder
// at a time (its path is far longer than any the kernel takes whole), with
// a folder `bottom` holding a file at its end; the path of `bottom`.
fs::path make_chain(const fs::path& top, int depth, const std::string& bottom) {
  fs::create_directories(top);
  UniqueFd folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  fs::path path = top;
  for (int level = 0; level < depth && folder; ++level) {
    ::mkdirat(folder.get(), "d", 0755);
    folder = UniqueFd(::openat(folder.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    path /= "d";
  }
  EXPECT_TRUE(folder) << "the chain below " << top << " stops early";
  EXPECT_EQ(::mkdirat(folder.get(), bottom.c_str(), 0755), 0);
  UniqueFd bottom_folder(::openat(folder.get(), bottom.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_TRUE(UniqueFd(::openat(bottom_folder.get(), "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644)));
  return path / bottom;
}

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
      home_text + "/projects/.",
      "",
      "rel/path",
      "rel/path/",
      ".",
  };
  for (const std::string& target : cases) {
    const Result<KeptLinks> status = remove_tree_guarded(target);
    ASSERT_FALSE(status.ok()) << '"' << target << '"';
    EXPECT_EQ(status.error_code(), ErrorCode::kRefused) << target;
    EXPECT_TRUE(status.error().starts_with("refusing to remove ")) << status.error();
  }
  EXPECT_EQ(testing::read_file(home / "keep.txt"), "mine");
  EXPECT_TRUE(fs::exists(home / ".tovimera" / "client_id"));
  EXPECT_EQ(remove_tree_guarded(home_text + "/projects/..").error(),
            "refusing to remove " + home_text + "/projects/..: its last component is \".\" or \"..\"");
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

    const Result<KeptLinks> removed = remove_tree_guarded(place.string() + c.suffix);
    ASSERT_TRUE(removed.ok()) << removed.error();
    const KeptLinks named = destination ? KeptLinks{{place.string() + c.suffix, *destination}} : KeptLinks{};
    EXPECT_EQ(*removed, named);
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

// ".." is the kernel's to resolve: after a link it leads to the parent of
// where the link leads, which is where the install wrote and where the
// removal must act, never the folder the text would name.
TEST(GuardedRemoval, DotDotAfterALinkIsWhereTheKernelSaysItIs) {
  const fs::path root = testing::sandbox().root();
  fs::create_directories(root / "data" / "u");
  fs::create_directory_symlink(root / "data" / "u", root / "link");
  testing::write_file(root / "data" / "shared" / "dravik" / "1.0.0" / "setup.exe", "the app's bundle");
  testing::write_file(root / "shared" / "dravik" / "1.0.0" / "mine.txt", "the user's file");

  const fs::path target = root / "link" / ".." / "shared" / "dravik" / "1.0.0";
  ASSERT_TRUE(remove_tree_guarded(target).ok());
  EXPECT_FALSE(fs::exists(root / "data" / "shared" / "dravik" / "1.0.0"));
  EXPECT_EQ(testing::read_file(root / "shared" / "dravik" / "1.0.0" / "mine.txt"), "the user's file");

  // Where the kernel lands is what is judged: a protected folder behind
  // "link/.." is refused, whatever the text names.
  fs::create_directories(testing::sandbox().home() / "projects");
  fs::create_directory_symlink(testing::sandbox().home() / "projects", root / "projects-link");
  const fs::path data_folder = root / "projects-link" / ".." / ".tovimera";
  fs::create_directories(data_folder);
  EXPECT_EQ(check_tree_removal(data_folder).error_code(), ErrorCode::kRefused);
  EXPECT_EQ(remove_tree_guarded(data_folder).error_code(), ErrorCode::kRefused);
  EXPECT_TRUE(fs::exists(testing::sandbox().home() / ".tovimera"));
}

// The removal acts on the folder it judged, through the descriptor it
// judged it by: a folder on the way swapped for a link to the user's files
// at that instant changes nothing of what goes.
TEST(GuardedRemoval, ASwapBetweenTheJudgementAndTheActChangesNothing) {
  const fs::path home = testing::sandbox().home();
  const fs::path local = home / "AppData" / "Local";
  struct Case {
    const char* what;
    fs::path swapped;        // exchanged with a twin link at the instant
    fs::path twin_leads_to;  // a folder of the user's
    std::function<Result<KeptLinks>(const AfterJudgement&)> remove;
    fs::path app_file;   // where the app's file lies after the exchange
    fs::path users_file; // what the twin leads to: it must stay
  };
  const Case cases[] = {
      {"a program folder", local / "Programs", home / "projects",
       [&](const AfterJudgement& after) {
         return remove_tree_guarded(local / "Programs" / "Dravik", after);
       },
       local / "Programs-twin" / "Dravik" / "Dravik.exe", home / "projects" / "Dravik" / "thesis.txt"},
      {"the loose payload's stage", local / ".tovimera" / "codex-bundle", home,
       [&](const AfterJudgement& after) {
         return remove_named_folders_below(local / ".tovimera" / "codex-bundle", "CodexLooseApp", after);
       },
       local / ".tovimera" / "codex-bundle-twin" / "CodexLooseApp" / "Codex.exe",
       home / "CodexLooseApp" / "notes.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path twin = c.swapped.string() + "-twin";
    const fs::path app_file = c.swapped / c.app_file.lexically_relative(twin);
    testing::write_file(app_file, "the app");
    testing::write_file(c.users_file, "the user's file");
    fs::create_directory_symlink(c.twin_leads_to, twin);
    int swaps = 0;
    const AfterJudgement swap = [&] {
      ASSERT_EQ(::renameat2(AT_FDCWD, c.swapped.c_str(), AT_FDCWD, twin.c_str(), RENAME_EXCHANGE), 0);
      ++swaps;
    };

    const Result<KeptLinks> removed = c.remove(swap);
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_EQ(swaps, 1);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(c.swapped)));
    EXPECT_EQ(testing::read_file(c.users_file), "the user's file");
    EXPECT_FALSE(fs::exists(c.app_file)) << "the folder judged is the one emptied";
  }
}

// As rm -rf: an entry that cannot be removed does not stop the removal of
// the rest, and the answer names the first such entry instead of "done".
TEST(GuardedRemoval, AnEntryThatCannotBeRemovedIsPassedAndNamed) {
  const fs::path install = testing::sandbox().home() / "AppData" / "Local" / "Programs" / "Dravik";
  testing::write_file(install / "a-first" / "Dravik.exe", "the program");
  std::optional<testing::ImmutableFile> locked =
      testing::ImmutableFile::make(install / "b-locked" / "pinned.dat", "cannot go");
  if (!locked) GTEST_SKIP() << "this machine cannot make a file that its owner cannot remove";
  testing::write_file(install / "c-last" / "resources" / "app.asar", "the app");

  const Result<KeptLinks> removed = remove_tree_guarded(install);
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error_code(), ErrorCode::kIo);
  EXPECT_EQ(removed.error(), "cannot remove " + locked->path().string() + ": " +
                                 os_error_text(EPERM));
  EXPECT_EQ(testing::names_in(install), std::vector<std::string>{"b-locked"});
  EXPECT_TRUE(fs::exists(locked->path()));
}

// The sweep finds its folders by name through open folders only: a folder
// called so goes, a link called so is unlinked and named, a linked stage or
// a link below it is never walked.
TEST(GuardedRemoval, TheSweepRemovesWhatItFindsAndUnlinksLinksOfTheName) {
  const fs::path root = testing::sandbox().root();
  const fs::path stage = testing::sandbox().home() / ".tovimera" / "codex-bundle";
  const fs::path elsewhere = root / "elsewhere";
  testing::write_file(stage / "1.0.0" / "CodexLooseApp" / "Codex.exe", "payload");
  testing::write_file(stage / "old" / "deeper" / "CodexLooseApp" / "Codex.exe", "payload");
  testing::write_file(stage / "1.0.0" / "codex.msix", "the package");
  testing::write_file(elsewhere / "CodexLooseApp" / "notes.txt", "the user's notes");
  testing::write_file(root / "other" / "CodexLooseApp" / "notes.txt", "the user's other notes");
  fs::create_directory_symlink(elsewhere, stage / "2.0.0");
  fs::create_directories(stage / "3.0.0");
  fs::create_directory_symlink(root / "other", stage / "3.0.0" / "CodexLooseApp");

  const Result<KeptLinks> removed = remove_named_folders_below(stage, "CodexLooseApp");
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_EQ(*removed, (KeptLinks{{stage / "3.0.0" / "CodexLooseApp", fs::canonical(root / "other")}}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(stage / "1.0.0" / "CodexLooseApp")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(stage / "old" / "deeper" / "CodexLooseApp")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(stage / "3.0.0" / "CodexLooseApp")));
  EXPECT_EQ(testing::read_file(stage / "1.0.0" / "codex.msix"), "the package");
  EXPECT_EQ(testing::read_file(elsewhere / "CodexLooseApp" / "notes.txt"), "the user's notes");
  EXPECT_EQ(testing::read_file(root / "other" / "CodexLooseApp" / "notes.txt"), "the user's other notes");

  // A stage that is itself a link is not walked at all.
  fs::remove_all(stage);
  fs::create_directory_symlink(elsewhere, stage);
  EXPECT_EQ(*remove_named_folders_below(stage, "CodexLooseApp"), KeptLinks{});
  EXPECT_EQ(testing::read_file(elsewhere / "CodexLooseApp" / "notes.txt"), "the user's notes");
  EXPECT_EQ(*remove_named_folders_below(root / "missing" / "stage", "CodexLooseApp"), KeptLinks{});
}

// Chosen entries of one open folder are all judged where they lead before
// any goes: one link among them to the home folder refuses the lot.
TEST(GuardedRemoval, ChosenEntriesAreAllJudgedBeforeAnyGoes) {
  const fs::path folder = testing::sandbox().root() / "Apps";
  testing::write_file(folder / "1.0.0" / "setup.exe", "bundle");
  testing::write_file(folder / "notes.txt", "the user's notes");
  const EntryChoice ours = [](int, const std::string& name) { return name != "notes.txt"; };
  ASSERT_TRUE(check_entries_removal(folder, ours).ok());

  fs::create_directory_symlink(testing::sandbox().home(), folder / ".downloads");
  const Status checked = check_entries_removal(folder, ours);
  ASSERT_FALSE(checked.ok());
  const std::string refusal = "refusing to remove " + (folder / ".downloads").string() +
                              ": it is or holds the protected folder " +
                              testing::sandbox().home().string();
  EXPECT_EQ(checked.error(), refusal);
  EXPECT_EQ(remove_entries_guarded(folder, ours).error(), refusal);
  EXPECT_TRUE(fs::exists(folder / "1.0.0" / "setup.exe"));

  fs::remove(folder / ".downloads");
  ASSERT_TRUE(remove_entries_guarded(folder, ours).ok());
  EXPECT_EQ(testing::names_in(folder), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(*remove_entries_guarded(testing::sandbox().root() / "missing", ours), KeptLinks{});
}

// Where a "." or ".." leads in a folder that does not exist yet only the
// kernel can say, once the folder is made: every removal, and so the
// install-folder guard, refuses such a path before anything is made or
// removed. Once the folder exists, the kernel judges as before.
TEST(GuardedRemoval, DotsInAPartThatDoesNotExistYetAreRefused) {
  const fs::path root = testing::sandbox().root();
  const fs::path home = testing::sandbox().home();
  testing::write_file(home / "keep.txt", "mine");
  testing::write_file(home / "projects" / "CodexLooseApp" / "notes.txt", "the user's notes");
  const EntryChoice every_entry = [](int, const std::string&) { return true; };
  const struct {
    const char* what;
    std::function<Status(const fs::path&)> remove;
  } removals[] = {
      {"check_tree_removal", [](const fs::path& target) { return check_tree_removal(target); }},
      {"remove_tree_guarded",
       [](const fs::path& target) { return verdict_of(remove_tree_guarded(target)); }},
      {"remove_named_folders_below",
       [](const fs::path& target) {
         return verdict_of(remove_named_folders_below(target, "CodexLooseApp"));
       }},
      {"check_entries_removal",
       [&](const fs::path& target) { return check_entries_removal(target, every_entry); }},
      {"remove_entries_guarded",
       [&](const fs::path& target) { return verdict_of(remove_entries_guarded(target, every_entry)); }},
  };
  const fs::path targets[] = {
      root / "not-made" / ".." / "home",
      root / "not-made" / ".." / "home" / "projects",
      root / "not-made" / "deeper" / ".." / ".." / "home",
      home / "not-made" / "." / "app",
      root / "a-file" / ".." / "home",
  };
  testing::write_file(root / "a-file", "not a folder");
  for (const auto& removal : removals) {
    for (const fs::path& target : targets) {
      SCOPED_TRACE(std::string(removal.what) + " of " + target.string());
      const Status refused = removal.remove(target);
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error_code(), ErrorCode::kRefused);
      EXPECT_EQ(refused.error(), "refusing to remove " + target.string() +
                                     ": it holds \".\" or \"..\" in a part that does not exist yet");
    }
  }
  EXPECT_FALSE(fs::exists(root / "not-made"));
  EXPECT_FALSE(fs::exists(home / "not-made"));
  EXPECT_EQ(testing::read_file(home / "keep.txt"), "mine");
  EXPECT_EQ(testing::read_file(home / "projects" / "CodexLooseApp" / "notes.txt"), "the user's notes");

  fs::create_directories(root / "made");
  EXPECT_EQ(check_tree_removal(root / "made" / ".." / "home").error(),
            "refusing to remove " + (root / "made" / ".." / "home").string() +
                ": it is or holds the protected folder " + home.string());
  testing::write_file(root / "made" / "app" / "program", "the app");
  ASSERT_TRUE(remove_tree_guarded(home / ".." / "made" / "app").ok());
  EXPECT_FALSE(fs::exists(root / "made" / "app"));
}

// A walk keeps its own stack and only its deepest few folders open, so a
// tree far deeper than the call stack or the descriptor limit would allow
// goes whole, and the sweep looks through all of it: it finds what lies
// at the bottom, or fails naming it, never passes over it.
TEST(GuardedRemoval, ATreeOfAnyDepthIsWalkedWhole) {
  const fs::path stage = testing::sandbox().home() / "AppData" / "Local" / ".tovimera" / "codex-bundle";
  const fs::path reachable = make_chain(stage / "1.0.0", 500, "CodexLooseApp");
  const Result<KeptLinks> swept = remove_named_folders_below(stage, "CodexLooseApp");
  ASSERT_TRUE(swept.ok()) << swept.error();
  EXPECT_FALSE(fs::exists(reachable));
  EXPECT_TRUE(fs::exists(reachable.parent_path()));

  // At the bottom of this chain the payload lies deeper than the kernel can
  // name a path, so where it lies cannot be judged.
  const fs::path too_deep = make_chain(stage / "2.0.0", 20000, "CodexLooseApp");
  const Result<KeptLinks> refused = remove_named_folders_below(stage, "CodexLooseApp");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "refusing to remove " + too_deep.string() + ": where it lies cannot be told");

  const Result<KeptLinks> removed = remove_tree_guarded(stage);
  ASSERT_TRUE(removed.ok()) << removed.error().substr(0, 300);
  EXPECT_FALSE(fs::exists(fs::symlink_status(stage)));
}

}  // namespace
}  // namespace tovimera
