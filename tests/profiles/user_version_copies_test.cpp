// Every profile writer keeps each version of a tool file that the user
// wrote before it replaces it: the first copy stays as it is, a later,
// different version gets a copy of its own, and neither the system's own
// rewrites nor a version kept already add a copy.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "profiles/dravik_profile.h"
#include "profiles/hermes_agent_profile.h"
#include "profiles/market_profile.h"
#include "profiles/openclaw_files.h"
#include "profiles/openclaw_profile.h"
#include "support/file_mode.h"
#include "support/file_state.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::file_mode;
using testing::read_file;
using testing::sandbox;
using testing::write_file;

// The copies beside `file`, sorted by name.
std::vector<std::string> copies_of(const fs::path& file) {
  const std::string prefix = file.filename().string() + ".before-tovimera";
  std::vector<std::string> copies;
  for (const std::string& name : testing::names_in(file.parent_path())) {
    if (name.starts_with(prefix)) copies.push_back(name);
  }
  return copies;
}

std::function<std::string()> market_apply(const char* app_id) {
  return [app_id] {
    Result<MarketProfileApplyResult> result = write_managed_market_profile(app_id, "pro", "tok");
    return result ? std::string() : result.error();
  };
}

TEST(UserVersionCopies, EachOwnVersionIsKeptOnceBesideTheFile) {
  struct Case {
    const char* writer;
    fs::path file;
    std::string first, second;  // two versions of the user's, neither marked
    std::function<std::string()> apply;  // the error text, empty on success
  };
  const Case cases[] = {
      {"claude_code", sandbox().home() / ".claude" / "settings.json",
       R"({"env":{"ANTHROPIC_AUTH_TOKEN":"sk-ant-FIRST-OWN"}})",
       R"({"env":{"ANTHROPIC_AUTH_TOKEN":"sk-ant-SECOND-OWN",)"
       R"("ANTHROPIC_BASE_URL":"https://my-proxy.example"},"model":"sonnet"})",
       market_apply("claude_code")},
      {"dravik", dravik_opencode_data_dir() / "auth.json",
       R"({"openai":{"type":"api","key":"sk-first"}})",
       R"({"openai":{"type":"api","key":"sk-second"}})", market_apply("dravik")},
      {"hermes_agent", hermes_agent_home() / ".env", "MY_KEY=first\n",
       "MY_KEY=second\n# mine\n", market_apply("hermes_agent")},
      {"openclaw", openclaw_models_path(openclaw_home()),
       R"({"providers":{"mine":{"apiKey":"sk-first"}}})",
       R"({"providers":{"mine":{"apiKey":"sk-second"}}})",
       [] {
         Result<OpenClawProfileApplyResult> result =
             write_managed_openclaw_profile("pro", "tok", openclaw_home());
         return result ? std::string() : result.error();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer);
    const std::string name = c.file.filename().string();
    const fs::path first_copy = c.file.string() + ".before-tovimera";
    const fs::path second_copy = c.file.string() + ".before-tovimera-1";
    const std::vector<std::string> both = {name + ".before-tovimera",
                                           name + ".before-tovimera-1"};

    write_file(c.file, c.first);
    ASSERT_EQ(c.apply(), "");
    EXPECT_NE(read_file(c.file), c.first);
    EXPECT_EQ(copies_of(c.file), std::vector<std::string>{name + ".before-tovimera"});
    EXPECT_EQ(read_file(first_copy), c.first);
    EXPECT_EQ(file_mode(first_copy), 0600u);

    // The user puts a second version of their own back: it gets its own
    // copy, the first copy stays as it was.
    write_file(c.file, c.second);
    ASSERT_EQ(c.apply(), "");
    EXPECT_NE(read_file(c.file), c.second);
    EXPECT_EQ(copies_of(c.file), both);
    EXPECT_EQ(read_file(first_copy), c.first);
    EXPECT_EQ(read_file(second_copy), c.second);
    EXPECT_EQ(file_mode(second_copy), 0600u);

    // The system's own file in place: replaced without a copy.
    ASSERT_EQ(c.apply(), "");
    EXPECT_EQ(copies_of(c.file), both);

    // A version kept already, whichever copy holds it, is not copied again.
    for (const std::string& kept : {c.first, c.second}) {
      write_file(c.file, kept);
      ASSERT_EQ(c.apply(), "");
      EXPECT_NE(read_file(c.file), kept);
      EXPECT_EQ(copies_of(c.file), both);
    }
    EXPECT_EQ(read_file(first_copy), c.first);
    EXPECT_EQ(read_file(second_copy), c.second);
  }
}

// A name of the copies taken by something else (a link, a folder) is passed
// over, never followed nor replaced, and never counts as the version kept.
TEST(UserVersionCopies, TakenNamesArePassedOverAndLeftAsTheyStand) {
  const fs::path settings = sandbox().home() / ".claude" / "settings.json";
  const fs::path elsewhere = sandbox().root() / "elsewhere.json";
  const std::string mine = R"({"env":{"ANTHROPIC_AUTH_TOKEN":"sk-mine"}})";
  write_file(elsewhere, mine);
  fs::create_directories(settings.parent_path());
  fs::create_symlink(elsewhere, settings.string() + ".before-tovimera");
  write_file(settings.string() + ".before-tovimera-1/inside", "x");

  write_file(settings, mine);
  ASSERT_TRUE(write_managed_market_profile("claude_code", "pro", "tok").ok());
  EXPECT_EQ(read_file(settings.string() + ".before-tovimera-2"), mine);
  EXPECT_TRUE(fs::is_symlink(settings.string() + ".before-tovimera"));
  EXPECT_EQ(read_file(elsewhere), mine);
  EXPECT_EQ(read_file(settings.string() + ".before-tovimera-1/inside"), "x");
}

}  // namespace
}  // namespace tovimera
