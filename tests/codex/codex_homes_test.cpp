/*
 * Tests how the managed codex home and the user home candidates come from LOCALAPPDATA,
 * USERPROFILE and HOME, and how a path is judged to be a personal .codex folder. They also test
 * how resolve_codex_home treats an override. Each table sets or unsets the variables before
 * calling.
 */
#include "codex/codex_homes.h"

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::set_env;
using testing::unset_env;

// nullptr: the variable is unset.
void set_or_unset(const char* name, const char* value) {
  // A null value unsets the variable, so the tables can tell unset apart from set-but-empty.
  if (value) set_env(name, value);
  else unset_env(name);
}

// LOCALAPPDATA wins, then USERPROFILE plus AppData/Local, then HOME plus .tovimera. A set but
// empty variable still wins and yields a relative path. The parts are joined with '/' even after a
// backslash path.
TEST(DefaultManagedCodexHome, EnvironmentTable) {
  struct Case {
    const char *local_app_data, *user_profile, *home;
    std::string want;
  };
  const Case cases[] = {
      {"/l/AppData/Local", "/u", "/h", "/l/AppData/Local/TOVIMERA/codex"},
      {"C:\\Users\\Me\\AppData\\Local", nullptr, nullptr, "C:\\Users\\Me\\AppData\\Local/TOVIMERA/codex"},
      {"", "/u", "/h", "TOVIMERA/codex"},
      {nullptr, "/u", "/h", "/u/AppData/Local/TOVIMERA/codex"},
      {nullptr, "", "/h", "AppData/Local/TOVIMERA/codex"},
      {nullptr, nullptr, "/h", "/h/.tovimera/codex"},
      {nullptr, nullptr, "", ".tovimera/codex"},
      {nullptr, nullptr, nullptr, "./.tovimera/codex"},
  };
  for (const Case& c : cases) {
    set_or_unset("LOCALAPPDATA", c.local_app_data);
    set_or_unset("USERPROFILE", c.user_profile);
    set_or_unset("HOME", c.home);
    EXPECT_EQ(default_managed_codex_home().string(), c.want) << c.want;
  }
}

// Paths count as the same folder across separator style, a trailing separator, "." parts, doubled
// separators and drive-letter case. Other case differences and relative-versus-absolute forms stay
// distinct. USERPROFILE comes first, and an empty value is kept.
TEST(UserHomeCandidates, SameFolderCountsOnce) {
  struct Case {
    const char *user_profile, *home;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"C:\\Users\\Me", "C:\\Users\\Me", {"C:\\Users\\Me"}},
      {"C:\\Users\\Me", "C:/Users/Me/", {"C:\\Users\\Me"}},
      {"C:\\Users\\Me", "c:\\Users\\.\\\\Me", {"C:\\Users\\Me"}},
      {"C:\\Users\\Me", "C:\\Users\\me", {"C:\\Users\\Me", "C:\\Users\\me"}},
      {"/home/me", "home/me", {"/home/me", "home/me"}},
      {"./me", "me", {"./me", "me"}},
      {nullptr, "/home/me", {"/home/me"}},
      {"", nullptr, {""}},
      {nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    set_or_unset("USERPROFILE", c.user_profile);
    set_or_unset("HOME", c.home);
    std::vector<std::string> got;
    for (const fs::path& candidate : user_home_candidates()) got.push_back(candidate.string());
    EXPECT_EQ(got, c.want) << (c.user_profile ? c.user_profile : "(unset)") << " / "
                           << (c.home ? c.home : "(unset)");
  }
}

// Only the final component matters: it must be .codex, compared case-insensitively, and a trailing
// separator is allowed. The parent folder is not checked.
TEST(IsPersonalCodexHome, PathTable) {
  set_env("USERPROFILE", "C:\\Users\\Me");
  set_env("HOME", "/home/me");
  struct Case {
    const char* path;
    bool want;
  };
  const Case cases[] = {
      {"C:\\Users\\Me\\.codex", true},
      {"C:\\Users\\Me\\.CODEX\\", true},
      {"D:\\work\\.codex", true},
      {".codex", true},
      {"/home/me/.codex/", true},
      {"C:\\Users\\Me\\.codex2", false},
      {"C:\\Users\\Me\\codex", false},
      {"C:\\Users\\Me\\.codex\\sessions", false},
      {"/home/me/codex-work", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_personal_codex_home(c.path), c.want) << c.path;
}

// Each candidate gets .codex appended and is compared normalised and case-insensitively; an empty
// candidate list matches nothing.
TEST(MatchesPersonalCodexHome, ComparesEachJoinedCandidateNormalised) {
  EXPECT_TRUE(matches_personal_codex_home({"C:\\Users\\Me"}, "c:/users/me/.codex"));
  EXPECT_TRUE(matches_personal_codex_home({"/a", "/Home/Me/"}, "/home/me/.codex"));
  EXPECT_FALSE(matches_personal_codex_home({"/home/me"}, "/home/me/.codex/x"));
  EXPECT_FALSE(matches_personal_codex_home({}, ".codex"));
}

// With no override, the managed home is used. An override that is not personal is kept. A personal
// one is replaced even when TOVIMERA_ALLOW_OVERWRITE_PERSONAL_CODEX is 1. An empty override yields
// an empty path, not the managed home.
TEST(ResolveCodexHome, PersonalHomeIsReplacedByTheManagedHome) {
  set_env("LOCALAPPDATA", "/local");
  set_env("USERPROFILE", "/home/me");
  unset_env("TOVIMERA_CODEX_HOME");
  EXPECT_EQ(resolve_codex_home(), fs::path("/local/TOVIMERA/codex"));
  set_env("TOVIMERA_CODEX_HOME", "D:\\CodexWork");
  EXPECT_EQ(resolve_codex_home(), fs::path("D:\\CodexWork"));
  set_env("TOVIMERA_CODEX_HOME", "/home/me/.codex");
  set_env("TOVIMERA_ALLOW_OVERWRITE_PERSONAL_CODEX", "1");
  EXPECT_EQ(resolve_codex_home(), fs::path("/local/TOVIMERA/codex"));
  set_env("TOVIMERA_CODEX_HOME", "");
  EXPECT_EQ(resolve_codex_home(), fs::path(""));
}

}  // namespace
}  // namespace tovimera
