/*
 * Tests how the candidate lists for the desktop apps and the agent shims are built from
 * environment variables and default roots, and how the first existing candidate is chosen. Each
 * expected list is built with per_root and concat, which mirror the order the code must give.
 * Environment changes come through the sandbox helpers, and the table test unsets its variables
 * after each case.
 */
#include "market/app_candidates.h"

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::sandbox;
using testing::set_env;
using testing::unset_env;

// The candidates one root gives, in order: the names in the root, then in
// each program folder F the names in root/F and in root/Programs/F.
CandidateList per_root(const fs::path& root, const std::vector<std::string>& names,
                       const std::vector<std::string>& folders) {
  // For one root with 3 names and 3 folders, this gives 3 + 3 × (3 + 3) = 21 paths, which is the
  // Dravik count per root; OpenClaw's 4 folders give 3 + 4 × 6 = 27.
  CandidateList list;
  for (const std::string& name : names) list.push_back(root / name);
  for (const std::string& folder : folders) {
    for (const std::string& name : names) list.push_back(root / folder / name);
    for (const std::string& name : names) list.push_back(root / "Programs" / folder / name);
  }
  return list;
}

const std::vector<std::string> kDravikNames = {"Dravik.exe", "Dravik Dev.exe", "Dravik Beta.exe"};
const std::vector<std::string> kDravikFolders = {"Dravik", "Dravik Dev", "Dravik Beta"};

// Joins lists in the given order and keeps duplicates, so an expectation also fixes the order of
// roots.
CandidateList concat(std::initializer_list<CandidateList> parts) {
  CandidateList all;
  for (const CandidateList& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(AppCandidatesTest, DefaultRootsGiveThePartsCounts) {
  // The sandbox's LOCALAPPDATA is USERPROFILE/AppData/Local: one root.
  EXPECT_EQ(dravik_app_candidates().size(), 21u);
  EXPECT_EQ(openclaw_app_candidates().size(), 27u);
  EXPECT_EQ(hermes_agent_shim_candidates().size(), 6u);

  set_env("PROGRAMFILES", "/pf");
  set_env("ProgramFiles(x86)", "/pf86");
  set_env("PROGRAMW6432", "/pf//");  // the same folder as PROGRAMFILES
  // Three distinct roots (local, /pf, /pf86) give 3 × 21 = 63 and 3 × 27 = 81. /pf// is counted
  // once with /pf, so equal roots are merged after normalising.
  EXPECT_EQ(dravik_app_candidates().size(), 63u);
  EXPECT_EQ(openclaw_app_candidates().size(), 81u);
  EXPECT_FALSE(first_existing_candidate(dravik_app_candidates()).has_value());

  // Every root in its place; LOCALAPPDATA first.
  const fs::path local = sandbox().home() / "AppData" / "Local";
  EXPECT_EQ(dravik_app_candidates(),
            concat({per_root(local, kDravikNames, kDravikFolders),
                    per_root("/pf", kDravikNames, kDravikFolders),
                    per_root("/pf86", kDravikNames, kDravikFolders)}));
}

TEST(AppCandidatesTest, DravikOrderForOneRoot) {
  // The _ONLY switch leaves just the listed root, so the whole list comes from /r.
  set_env("TOVIMERA_DRAVIK_DETECTION_ROOTS", "/r");
  set_env("TOVIMERA_DRAVIK_DETECTION_ROOTS_ONLY", "1");
  const CandidateList list = dravik_app_candidates();
  const std::vector<std::string> head = {
      "/r/Dravik.exe",          "/r/Dravik Dev.exe",        "/r/Dravik Beta.exe",
      "/r/Dravik/Dravik.exe",   "/r/Dravik/Dravik Dev.exe", "/r/Dravik/Dravik Beta.exe",
      "/r/Programs/Dravik/Dravik.exe", "/r/Programs/Dravik/Dravik Dev.exe",
      "/r/Programs/Dravik/Dravik Beta.exe", "/r/Dravik Dev/Dravik.exe",
  };
  // The head checks the order: the root's own names, then each folder's names, then the
  // Programs/folder names, before moving on to the next folder.
  ASSERT_EQ(list.size(), 21u);
  for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(list[i], head[i]) << i;
  EXPECT_EQ(list.back(), "/r/Programs/Dravik Beta/Dravik Beta.exe");
}

TEST(AppCandidatesTest, OverridesAndDetectionRoots) {
  const fs::path local = sandbox().home() / "AppData" / "Local";
  const std::vector<std::string> names = {"OpenClaw Desktop.exe", "OpenClaw.exe", "openclaw.exe"};
  const std::vector<std::string> folders = {"OpenClaw Desktop", "openclaw-desktop", "OpenClaw",
                                            "openclaw"};
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> env;
    CandidateList want;
  };
  // The cases expect the following. Roots go before the default and are split on ';', trimmed,
  // with empty pieces dropped. Blank roots make the switch void. An override path is kept exactly
  // as set, untrimmed, and comes before the folder's names. A root ending in .exe, in any case and
  // even with a trailing slash, leads its own list, but a bare .exe does not. Roots differing only
  // in case both stay.
  const Case cases[] = {
      {"roots before the defaults, pieces trimmed, empty pieces dropped",
       {{"TOVIMERA_OPENCLAW_DETECTION_ROOTS", "  /d/Apps ; ;\t/e/Tools  "}},
       concat({per_root("/d/Apps", names, folders), per_root("/e/Tools", names, folders),
               per_root(local, names, folders)})},
      {"only the listed roots",
       {{"TOVIMERA_OPENCLAW_DETECTION_ROOTS", "/d/Apps"},
        {"TOVIMERA_OPENCLAW_DETECTION_ROOTS_ONLY", "true"}},
       per_root("/d/Apps", names, folders)},
      {"the switch alone has no effect",
       {{"TOVIMERA_OPENCLAW_DETECTION_ROOTS", "   "},
        {"TOVIMERA_OPENCLAW_DETECTION_ROOTS_ONLY", "1"}},
       per_root(local, names, folders)},
      {"no roots left",
       {{"TOVIMERA_OPENCLAW_DETECTION_ROOTS", ";"}, {"TOVIMERA_OPENCLAW_DETECTION_ROOTS_ONLY", "1"}},
       {}},
      {"path and folder first, as set",
       {{"TOVIMERA_OPENCLAW_APP_PATH", " /opt/oc.exe "},
        {"TOVIMERA_OPENCLAW_APP_DIR", "/opt/oc"},
        {"TOVIMERA_OPENCLAW_DETECTION_ROOTS", ";"},
        {"TOVIMERA_OPENCLAW_DETECTION_ROOTS_ONLY", "1"}},
       {" /opt/oc.exe ", "/opt/oc/OpenClaw Desktop.exe", "/opt/oc/OpenClaw.exe",
        "/opt/oc/openclaw.exe"}},
      {"an empty folder makes bare names",
       {{"TOVIMERA_OPENCLAW_APP_DIR", ""},
        {"TOVIMERA_OPENCLAW_DETECTION_ROOTS", ";"},
        {"TOVIMERA_OPENCLAW_DETECTION_ROOTS_ONLY", "1"}},
       {"OpenClaw Desktop.exe", "OpenClaw.exe", "openclaw.exe"}},
      {"a root naming an exe is its own first candidate",
       {{"TOVIMERA_OPENCLAW_DETECTION_ROOTS", "/d/OpenClaw.EXE;/d/.exe;/d/a.exe/"},
        {"TOVIMERA_OPENCLAW_DETECTION_ROOTS_ONLY", "1"}},
       concat({{"/d/OpenClaw.EXE"}, per_root("/d/OpenClaw.EXE", names, folders),
               per_root("/d/.exe", names, folders), {"/d/a.exe/"},
               per_root("/d/a.exe/", names, folders)})},
      {"roots differing in case are kept, spelled-differently equal ones dropped",
       {{"TOVIMERA_OPENCLAW_DETECTION_ROOTS", "/d/apps;/d/Apps;/d//apps/;/d/./apps"},
        {"TOVIMERA_OPENCLAW_DETECTION_ROOTS_ONLY", "yes"}},
       concat({per_root("/d/apps", names, folders), per_root("/d/Apps", names, folders)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, value] : c.env) set_env(name, value);
    EXPECT_EQ(openclaw_app_candidates(), c.want);
    // Unsetting after each case makes every case start from the sandbox defaults again.
    for (const auto& [name, value] : c.env) unset_env(name);
  }
}

TEST(AppCandidatesTest, HermesAgentShims) {
  const std::vector<std::string> shims = {"hermes.cmd", "hermes-agent.cmd", "hermes-acp.cmd"};
  const auto in = [&](const fs::path& folder) {
    CandidateList list;
    for (const std::string& shim : shims) list.push_back(folder / shim);
    return list;
  };
  // Expected: 1 path + 4 folders × 3 shims = 13. The profile folder counts here because it differs
  // from LOCALAPPDATA.
  set_env("TOVIMERA_HERMES_AGENT_APP_PATH", "/x/hermes.cmd");
  set_env("TOVIMERA_HERMES_AGENT_APP_DIR", "/x/bin");
  set_env("LOCALAPPDATA", "/local");
  set_env("USERPROFILE", "/profile");
  EXPECT_EQ(hermes_agent_shim_candidates(),
            concat({{"/x/hermes.cmd"}, in("/x/bin"), in("/local/TOVIMERA/bin"),
                    in("/local/TOVIMERA/hermes-agent/bin"),
                    in("/profile/AppData/Local/TOVIMERA/bin")}));
  EXPECT_EQ(hermes_agent_shim_candidates().size(), 13u);

  // The usual case: LOCALAPPDATA is the profile's AppData/Local.
  set_env("TOVIMERA_HERMES_AGENT_APP_DIR", "/local/TOVIMERA/bin/");
  // With USERPROFILE set to "/", the profile's AppData/Local equals LOCALAPPDATA, so its folder
  // drops out. The trailing slash makes the override folder distinct from
  // /AppData/Local/TOVIMERA/bin.
  set_env("USERPROFILE", "/");
  set_env("LOCALAPPDATA", "/AppData/Local");
  EXPECT_EQ(hermes_agent_shim_candidates(),
            concat({{"/x/hermes.cmd"}, in("/local/TOVIMERA/bin/"), in("/AppData/Local/TOVIMERA/bin"),
                    in("/AppData/Local/TOVIMERA/hermes-agent/bin")}));

  unset_env("TOVIMERA_HERMES_AGENT_APP_PATH");
  unset_env("TOVIMERA_HERMES_AGENT_APP_DIR");
  unset_env("LOCALAPPDATA");
  unset_env("USERPROFILE");
  // With no overrides and neither base variable set, there is no folder left to search.
  EXPECT_TRUE(hermes_agent_shim_candidates().empty());
}

TEST(AppCandidatesTest, FirstExistingCandidateIsTheFirstRegularFile) {
  const fs::path root = sandbox().root() / "probe";
  fs::create_directories(root / "folder.exe");
  testing::write_file(root / "real.exe", "x");
  testing::write_file(root / "later.exe", "x");
  fs::create_symlink(root / "real.exe", root / "link.exe");
  fs::create_symlink(root / "missing.exe", root / "dangling.exe");

  // A folder and a dangling link are skipped, while a link to a regular file counts, so link.exe
  // wins over the later real file.
  EXPECT_EQ(first_existing_candidate({root / "missing.exe", root / "folder.exe",
                                      root / "dangling.exe", root / "link.exe", root / "later.exe"}),
            root / "link.exe");
  // The list order decides, not the order in which the files were made: later.exe comes first
  // here.
  EXPECT_EQ(first_existing_candidate({root / "folder.exe", root / "later.exe", root / "real.exe"}),
            root / "later.exe");
  EXPECT_EQ(first_existing_candidate({root / "folder.exe"}), std::nullopt);
  EXPECT_EQ(first_existing_candidate({}), std::nullopt);

  // The folder named by the override is never the program.
  set_env("TOVIMERA_DRAVIK_APP_PATH", (root / "folder.exe").string());
  // The override path leads the list even when it names a folder, and then it is skipped as not a
  // regular file.
  EXPECT_EQ(dravik_app_candidates().front(), root / "folder.exe");
  EXPECT_EQ(first_existing_candidate(dravik_app_candidates()), std::nullopt);
  // This path is one of the local root's Programs/folder candidates, so the search falls through
  // to it.
  testing::write_file(sandbox().home() / "AppData/Local/Programs/Dravik Dev/Dravik Beta.exe", "x");
  EXPECT_EQ(first_existing_candidate(dravik_app_candidates()),
            sandbox().home() / "AppData/Local/Programs/Dravik Dev/Dravik Beta.exe");
}

TEST(AppCandidatesTest, PushHelpersAppendTheThreeNames) {
  CandidateList list = {"first"};
  push_dravik_executables(list, "/a");
  // An empty folder yields bare file names, and the trailing slash on "/c/" does not double the
  // separator.
  push_openclaw_executables(list, "");
  push_hermes_agent_shims(list, "/c/");
  EXPECT_EQ(list, (CandidateList{"first", "/a/Dravik.exe", "/a/Dravik Dev.exe", "/a/Dravik Beta.exe",
                                 "OpenClaw Desktop.exe", "OpenClaw.exe", "openclaw.exe",
                                 "/c/hermes.cmd", "/c/hermes-agent.cmd", "/c/hermes-acp.cmd"}));
}

}  // namespace
}  // namespace tovimera
