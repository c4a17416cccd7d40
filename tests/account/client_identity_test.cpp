/*
 * Tests load_client_identity inside a sandboxed home. A user id from the environment overrides
 * everything; otherwise an id is read from a client_id file, or a new "desktop_" id of 24 hex
 * digits is made and saved. Cases cover environment kind and enterprise parsing, which file
 * contents count as valid, replacement by a single move, FIFOs, links and oversized files that
 * must not block start-up, raw path variables, and write failures. Calls that could hang run in a
 * child process with a 10 second limit.
 */
#include "account/client_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "support/child_run.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::sandbox;
using testing::set_env;
using testing::write_file;

// The place used when no path variable is set: the .tovimera folder under the sandbox home.
fs::path default_file() { return sandbox().home() / ".tovimera" / "client_id"; }

// Matches only freshly made ids; stored ids that are accepted can be shorter, such as "desktop_"
// alone.
bool is_new_id(const std::string& id) {
  return std::regex_match(id, std::regex("desktop_[0-9a-f]{24}"));
}

TEST(ClientIdentity, EnvironmentUserIdWinsAndNoFileIsTouched) {
  // Values are trimmed, and the kind is matched regardless of letter case, as " Enterprise_MEMBER
  // " shows.
  set_env("TOVIMERA_USER_ID", "  u-1 \t");
  set_env("TOVIMERA_ACCOUNT_KIND", " Enterprise_MEMBER ");
  set_env("TOVIMERA_ENTERPRISE_ID", " 42 ");
  const ClientIdentity identity = load_client_identity();
  EXPECT_EQ(identity.user_id, "u-1");
  EXPECT_EQ(identity.account_kind, AccountKind::EnterpriseMember);
  EXPECT_EQ(identity.enterprise_id, "42");
  // An id taken from the environment means no client_id file is created.
  EXPECT_FALSE(fs::exists(default_file()));
}

TEST(ClientIdentity, AccountKindAndEnterpriseIdFromEnvironment) {
  struct Case {
    const char* kind;
    const char* enterprise;
    AccountKind want_kind;
    std::optional<std::string> want_enterprise;
  };
  // A blank enterprise id counts as absent. An unknown kind such as "admin", or a blank kind,
  // falls back to Personal. The enterprise id is read whatever the kind is.
  const Case cases[] = {
      {"enterprise_admin", "   ", AccountKind::EnterpriseAdmin, std::nullopt},
      {"admin", "42", AccountKind::Personal, "42"},
      {"  ", nullptr, AccountKind::Personal, std::nullopt},
      {nullptr, " e-1 ", AccountKind::Personal, "e-1"},
  };
  for (const Case& c : cases) {
    // Both variables are cleared each round so that one case's values never leak into the next.
    testing::unset_env("TOVIMERA_ACCOUNT_KIND");
    testing::unset_env("TOVIMERA_ENTERPRISE_ID");
    if (c.kind) set_env("TOVIMERA_ACCOUNT_KIND", c.kind);
    if (c.enterprise) set_env("TOVIMERA_ENTERPRISE_ID", c.enterprise);
    const ClientIdentity identity = load_client_identity();
    EXPECT_EQ(identity.account_kind, c.want_kind) << (c.kind ? c.kind : "unset");
    EXPECT_EQ(identity.enterprise_id, c.want_enterprise);
  }
}

TEST(ClientIdentity, ValidFileIsReadAndNeverRewritten) {
  struct Case {
    std::string content, want;
  };
  // Surrounding blanks and line ends are dropped. "desktop_" with nothing after it, and with 64
  // characters after it, both count as valid.
  const Case cases[] = {
      {"desktop_ab12\r\n", "desktop_ab12"},
      {"desktop_", "desktop_"},
      {"  desktop_" + std::string(64, 'a') + "\n", "desktop_" + std::string(64, 'a')},
  };
  for (const Case& c : cases) {
    write_file(default_file(), c.content);
    // An unchanged modification time and unchanged content together show the file was not
    // rewritten.
    const auto written = fs::last_write_time(default_file());
    EXPECT_EQ(load_client_identity().user_id, c.want);
    EXPECT_EQ(read_file(default_file()), c.content);
    EXPECT_EQ(fs::last_write_time(default_file()), written);
  }
}

TEST(ClientIdentity, InvalidOrMissingFileIsReplacedWithANewId) {
  // Each of these is rejected: a capital prefix, a hyphen, 65 characters after the prefix, a
  // non-ASCII byte, and a different prefix.
  const std::string invalid[] = {"Desktop_ab12", "desktop_ab-12", "desktop_" + std::string(65, 'a'),
                                 "desktop_\xff", "tov_personal_default\n"};
  const fs::path witness = sandbox().root() / "witness";
  for (const std::string& content : invalid) {
    write_file(default_file(), content);
    fs::remove(witness);
    // The hard link shares the old file's data. If the file were truncated and rewritten in place,
    // the witness would show the new id instead of the old content.
    fs::create_hard_link(default_file(), witness);
    const std::string id = load_client_identity().user_id;
    EXPECT_TRUE(is_new_id(id)) << id;
    EXPECT_EQ(read_file(default_file()), id + "\n");
    // Replaced in one move, never truncated in place: the old file is intact.
    EXPECT_EQ(read_file(witness), content);
  }
  // With the whole folder gone, the folder is created again along with the file.
  fs::remove_all(sandbox().home() / ".tovimera");
  const std::string id = load_client_identity().user_id;
  EXPECT_TRUE(is_new_id(id)) << id;
  EXPECT_EQ(read_file(default_file()), id + "\n");
  EXPECT_EQ(load_client_identity().user_id, id);  // the saved id is kept from now on
}

TEST(ClientIdentity, OddFilesNeverHoldStartUp) {
  // A FIFO without a writer, a link to one and a file too large for an id:
  // each gives a new id at once.
  ASSERT_TRUE(fs::create_directories(default_file().parent_path()));
  // A FIFO with no writer would block a plain open, which is why these calls run in a child
  // process.
  const auto make_fifo = [] { ASSERT_EQ(::mkfifo(default_file().c_str(), 0600), 0); };
  const auto link_fifo = [] {
    const fs::path pipe = sandbox().root() / "pipe";
    if (!fs::exists(pipe)) {
      ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    }
    fs::create_symlink(pipe, default_file());
  };
  const auto write_large = [] {
    // A valid id padded with 8192 blanks is treated as too large, not trimmed and accepted.
    write_file(default_file(), "desktop_ab12" + std::string(8192, ' '));
  };
  for (const auto& prepare : {std::function<void()>(make_fifo), std::function<void()>(link_fifo),
                              std::function<void()>(write_large)}) {
    // Each preparation starts with no file at the place.
    fs::remove(default_file());
    prepare();
    // A hang turns into nullopt after 10 s instead of stalling the whole suite.
    const std::optional<std::string> id =
        testing::run_in_child([] { return load_client_identity().user_id; }, 10s);
    ASSERT_TRUE(id.has_value()) << "load_client_identity did not finish";
    EXPECT_TRUE(is_new_id(*id)) << *id;
  }
}

// Dotfiles kept in one folder and linked into place: a link to a valid id
// is that id, read and never rewritten. Anything else at the place (a link
// to no valid id, a dangling link, a loop, a FIFO or a link to one) gives a
// new id at once, written in place of a link; what a link named stays.
TEST(ClientIdentity, ALinkAtThePlaceIsReadWhenItNamesAValidId) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& place, const fs::path& elsewhere)> prepare;
    const char* want_id;  // nullptr: a new id replaces whatever was there
  };
  const auto fifo_at = [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
  const Case cases[] = {
      {"link to a valid id",
       [](const fs::path& place, const fs::path& elsewhere) {
         write_file(elsewhere, " desktop_0123456789abcdef01234567 \n");
         fs::create_symlink(elsewhere, place);
       },
       "desktop_0123456789abcdef01234567"},
      {"link to an invalid id",
       [](const fs::path& place, const fs::path& elsewhere) {
         write_file(elsewhere, "Desktop_NOT-VALID\n");
         fs::create_symlink(elsewhere, place);
       },
       nullptr},
      {"dangling link",
       [](const fs::path& place, const fs::path& elsewhere) { fs::create_symlink(elsewhere, place); },
       nullptr},
      {"loop of links",
       [](const fs::path& place, const fs::path&) { fs::create_symlink(place, place); }, nullptr},
      {"FIFO", [&](const fs::path& place, const fs::path&) { fifo_at(place); }, nullptr},
      {"link to a FIFO",
       [&](const fs::path& place, const fs::path& elsewhere) {
         fifo_at(elsewhere);
         fs::create_symlink(elsewhere, place);
       },
       nullptr},
  };
  // Every case runs twice: once at the default place, and once at a place named by
  // TOVIMERA_CLIENT_ID_PATH. The variable stays set for the whole second pass.
  const fs::path explicit_place = sandbox().root() / "dotfiles-in-place" / "client_id";
  for (const bool from_variable : {false, true}) {
    const fs::path place = from_variable ? explicit_place : default_file();
    if (from_variable) set_env("TOVIMERA_CLIENT_ID_PATH", place.string());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (from_variable ? " (TOVIMERA_CLIENT_ID_PATH)" : ""));
      const fs::path elsewhere = sandbox().root() / "dotfiles" / "client_id";
      // Both folders are rebuilt for each case so that nothing from a previous case is left
      // behind.
      fs::remove_all(place.parent_path());
      fs::remove_all(elsewhere.parent_path());
      fs::create_directories(place.parent_path());
      fs::create_directories(elsewhere.parent_path());
      c.prepare(place, elsewhere);
      std::error_code error;
      // Records the link target's type and content before the call, so the check after it can show
      // the target was left alone.
      const fs::file_status before = fs::symlink_status(elsewhere, error);
      const std::string content_before =
          fs::is_regular_file(before) ? read_file(elsewhere) : std::string();

      const std::optional<std::string> id =
          testing::run_in_child([] { return load_client_identity().user_id; }, 10s);
      ASSERT_TRUE(id.has_value()) << "load_client_identity did not finish";

      if (c.want_id) {
        EXPECT_EQ(*id, c.want_id);
        EXPECT_TRUE(fs::is_symlink(place));  // read, never rewritten
      } else if (fs::is_fifo(fs::symlink_status(place, error))) {
        EXPECT_TRUE(is_new_id(*id)) << *id;  // a FIFO is no file to replace: the id stays unsaved
      } else {
        EXPECT_TRUE(is_new_id(*id)) << *id;
        EXPECT_FALSE(fs::is_symlink(place));
        EXPECT_EQ(read_file(place), *id + "\n");
      }
      // What a link named is never written to, made or replaced.
      EXPECT_EQ(fs::symlink_status(elsewhere, error).type(), before.type());
      if (fs::is_regular_file(before)) {
        EXPECT_EQ(read_file(elsewhere), content_before);
      }
    }
  }
}

// TOVIMERA_HOME is used directly as the folder holding client_id. A path with blanks is taken raw:
// " a" and "id.txt " keep their blanks.
TEST(ClientIdentity, PathVariablesAreReadRaw) {
  const fs::path folder = sandbox().root() / "tov home";
  set_env("TOVIMERA_HOME", folder.string());
  const std::string id = load_client_identity().user_id;
  EXPECT_EQ(read_file(folder / "client_id"), id + "\n");  // no .tovimera level
  EXPECT_FALSE(fs::exists(default_file()));

  const fs::path explicit_path = sandbox().root() / " a" / "b" / "id.txt ";
  set_env("TOVIMERA_CLIENT_ID_PATH", explicit_path.string());
  const std::string second = load_client_identity().user_id;
  EXPECT_EQ(read_file(explicit_path), second + "\n");
}

TEST(ClientIdentity, WriteErrorsStillGiveAnIdentity) {
  // A plain file where a folder is needed makes saving fail. An id is still returned, and the
  // blocking file is left untouched.
  const fs::path blocker = sandbox().root() / "blocker";
  write_file(blocker, "a file, not a folder");
  set_env("TOVIMERA_CLIENT_ID_PATH", (blocker / "client_id").string());
  const std::string first = load_client_identity().user_id;
  EXPECT_TRUE(is_new_id(first)) << first;
  EXPECT_EQ(read_file(blocker), "a file, not a folder");

  set_env("TOVIMERA_CLIENT_ID_PATH", "");  // set but empty: a path that cannot be written
  EXPECT_TRUE(is_new_id(load_client_identity().user_id));
}

}  // namespace
}  // namespace tovimera
