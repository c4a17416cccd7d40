/*
 * Tests the codex history scan. They cover line-level reading of config.toml for the selected
 * model_provider and the defined [model_providers.*] tables. They also cover scan_codex_home,
 * which walks sessions and archived_sessions, counts .jsonl files and their bytes, and tallies the
 * provider named by each file's first line. Problems are collected as error strings, not thrown.
 * Each test builds its tree in a sandbox. Cases with FIFOs or /dev/zero run in a child under a
 * time limit, so a blocking read fails the test instead of hanging it.
 */
#include "codex/codex_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "codex/codex_documents.h"
#include "codex/codex_history_internal.h"
#include "support/child_run.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::sandbox;
using testing::set_env;
using testing::write_file;

// The first line that assigns model_provider decides. If that value is unusable (an empty literal
// string, or a '#' inside the quotes), the result is nullopt even when a later line would match. A
// line without '=' is not an assignment, and table headers do not stop the search. The key is
// compared case-sensitively and must be exactly model_provider.
TEST(ConfigCurrentProvider, LineTable) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"model_provider = \"tovimera\" # the gateway\n", "tovimera"},
      {"model_provider = tovimera\n", "tovimera"},
      {"model_provider = 'tovimera'\n", "tovimera"},
      {"model_provider=\"tovimera\"\r\n", "tovimera"},
      {"  \tmodel_provider   =  \"to\\u0076imera\"  \n", "tovimera"},
      {"model_provider = \"\"\n", ""},
      {"model_provider = ''\n", std::nullopt},
      {"model_provider = \"a#b\"\nmodel_provider = \"late\"\n", std::nullopt},
      {"[model_providers.x]\nmodel_providers = 1\nmodel_provider = \"second\"\n", "second"},
      {"Model_Provider = \"x\"\n", std::nullopt},
      {"model_provider \"x\"\nmodel_provider = y", "y"},
      {"model = \"o3\"\n", std::nullopt},
      {"", std::nullopt},
  };
  // Streaming the input text names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(config_current_provider(c.text), c.want) << c.text;
}

// Names are trimmed, deduplicated whether quoted or bare, and returned in byte order, so "Alpha"
// sorts before "alpha". Everything after the prefix is one name, even with a dot in it. Array
// tables, headers followed by a comment, and blank names are skipped, but a quoted empty name is
// kept as "".
TEST(ConfigDefinedProviders, HeaderTable) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"[model_providers.tovimera]\n[model_providers.\"tovimera\"]\n", {"tovimera"}},
      {"[model_providers.a.b]\n", {"a.b"}},
      {" [model_providers. zeta ] \r\n[model_providers.Alpha]\n[model_providers.alpha]",
       {"Alpha", "alpha", "zeta"}},
      {"[[model_providers.x]]\n", {}},
      {"[model_providers.x] # comment\n", {}},
      {"[model_providers.   ]\n", {}},
      {"[model_providers.\"\"]\n", {""}},
      {"[profiles.x]\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(config_defined_providers(c.text), c.want) << c.text;
}

// Only config.toml is reported for a missing home. Absent session folders and an absent index add
// no error. The message uses the "(os error N)" wording.
TEST(ScanCodexHome, MissingHomeHasOneError) {
  const CodexHistoryStatus status = scan_codex_home(sandbox().root() / "none");
  EXPECT_EQ(status.current_provider, std::nullopt);
  EXPECT_TRUE(status.defined_providers.empty());
  EXPECT_TRUE(status.provider_counts.empty());
  EXPECT_EQ(status.total_jsonl_files, 0u);
  EXPECT_EQ(status.errors,
            std::vector<std::string>{"config.toml unreadable: No such file or directory (os error 2)"});
}

// The provider is pasted into the JSON text unescaped, so callers pass plain names only.
std::string session_meta(const std::string& provider) {
  return R"({"timestamp":"t","type":"session_meta","payload":{"id":"x","model_provider":")" +
         provider + "\"}}";
}

// Of the six active files, e.jsonl (first line not JSON) and f.jsonl (invalid UTF-8 after a valid
// first line) become errors and count for no provider. Their files and bytes are still counted.
// c.jsonl (empty) and d.jsonl (no session_meta first line) count under "".
TEST(ScanCodexHome, CountsOnAFixtureTree) {
  const fs::path home = sandbox().root() / "codex";
  // The codex builder writes both the selection and the table for tovimera, so tovimera is current
  // and defined.
  write_file(home / "config.toml", build_codex_config_toml("tovimera", "http://gw/v1"));
  // Three entries: the blank line and the whitespace-plus-CR line are not counted, and the last
  // line is counted without a trailing newline.
  write_file(home / "session_index.jsonl", "{\"a\":1}\n{\"a\":2}\n\n   \r\n{\"a\":3}");
  const fs::path sessions = home / "sessions" / "2026" / "12" / "14";
  write_file(sessions / "a.jsonl", session_meta("openai") + "\n{\"type\":\"event\"}\n");
  write_file(sessions / "b.jsonl", session_meta("tovimera") + "\r\n");
  write_file(sessions / "c.jsonl", "");
  write_file(sessions / "d.jsonl", R"({"type":"turn_context","payload":{"model_provider":"x"}})");
  write_file(sessions / "e.jsonl", "not json\n" + session_meta("late"));
  write_file(sessions / "f.jsonl", session_meta("openai") + "\n\xFF\n");
  // The three files below are not counted: the extension match is case-sensitive, a .bak suffix is
  // a different extension, and a file named only ".jsonl" has no extension under std::filesystem.
  write_file(sessions / "upper.JSONL", session_meta("nope"));
  write_file(sessions / "backup.jsonl.bak", session_meta("nope"));
  write_file(sessions / ".jsonl", session_meta("nope"));
  write_file(home / "archived_sessions" / "old.jsonl", session_meta("openai"));
  write_file(home / "archived_sessions" / "deep" / "er" / "g.jsonl", session_meta("tovimera"));

  const CodexHistoryStatus status = scan_codex_home(home);
  EXPECT_EQ(status.codex_home, home.string());
  EXPECT_EQ(status.current_provider, "tovimera");
  EXPECT_EQ(status.defined_providers, std::vector<std::string>{"tovimera"});
  // openai has history but no [model_providers] table, so it is listed; the empty name from c and
  // d is not.
  EXPECT_EQ(status.missing_history_providers, std::vector<std::string>{"openai"});
  EXPECT_EQ(status.session_index_entries, 3u);
  EXPECT_EQ(status.active_session_files, 6u);
  EXPECT_EQ(status.archived_session_files, 2u);
  // 6 active plus 2 archived, the archived pair including one found two folders deep.
  EXPECT_EQ(status.total_jsonl_files, 8u);
  uint64_t bytes = 0;
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
    bytes += fs::file_size(sessions / (std::string(name) + ".jsonl"));
  }
  bytes += fs::file_size(home / "archived_sessions" / "old.jsonl");
  bytes += fs::file_size(home / "archived_sessions" / "deep" / "er" / "g.jsonl");
  // The byte total includes the files that produced errors, e and f.
  EXPECT_EQ(status.total_bytes, bytes);
  EXPECT_EQ(status.provider_counts,
            (std::map<std::string, uint64_t>{{"", 2}, {"openai", 2}, {"tovimera", 2}}));
  ASSERT_EQ(status.errors.size(), 2u);
  std::vector<std::string> errors = status.errors;
  // Errors are sorted because the directory walk gives no fixed order.
  std::sort(errors.begin(), errors.end());
  EXPECT_TRUE(errors[0].starts_with("session read failed " + (sessions / "e.jsonl").string() + ": "))
      << errors[0];
  EXPECT_EQ(errors[1], "session read failed " + (sessions / "f.jsonl").string() +
                           ": stream did not contain valid UTF-8");
}

// The index is a directory here, so it counts 0 entries and adds an error. The sessions folder
// holds a link to another folder and a link to a missing file.
TEST(ScanCodexHome, UnreadableIndexAndFolderLinks) {
  const fs::path home = sandbox().root() / "codex";
  write_file(home / "config.toml", "model_provider = \"openai\"\n");
  fs::create_directories(home / "session_index.jsonl");
  const fs::path elsewhere = sandbox().root() / "elsewhere";
  write_file(elsewhere / "linked.jsonl", session_meta("openai"));
  fs::create_directories(home / "sessions");
  fs::create_directory_symlink(elsewhere, home / "sessions" / "link");
  fs::create_symlink(elsewhere / "missing.jsonl", home / "sessions" / "broken.jsonl");

  const CodexHistoryStatus status = scan_codex_home(home);
  EXPECT_EQ(status.current_provider, "openai");
  // Selected but not defined by a table: still missing.
  EXPECT_EQ(status.missing_history_providers, std::vector<std::string>{"openai"});
  EXPECT_EQ(status.session_index_entries, 0u);
  // Both linked.jsonl (reached through the folder link) and the broken link count as active files.
  // The broken link adds two errors: one from reading its metadata and one from reading it.
  EXPECT_EQ(status.active_session_files, 2u);
  const std::string broken = (home / "sessions" / "broken.jsonl").string();
  std::vector<std::string> errors = status.errors;
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "metadata failed " + broken + ": No such file or directory (os error 2)",
                        "session read failed " + broken + ": No such file or directory (os error 2)",
                        "session_index.jsonl unreadable: Is a directory (os error 21)",
                    }));
}

// One link points back up to sessions and one points at its own folder. The scan must end, and it
// counts a.jsonl once.
TEST(ScanCodexHome, SymlinkLoopEnds) {
  const fs::path home = sandbox().root() / "codex";
  const fs::path day = home / "sessions" / "2026" / "12";
  write_file(day / "a.jsonl", session_meta("tovimera"));
  fs::create_directory_symlink(home / "sessions", day / "up");
  fs::create_directory_symlink(day, day / "self");
  const CodexHistoryStatus status = scan_codex_home(home);
  EXPECT_EQ(status.active_session_files, 1u);
  EXPECT_EQ(status.provider_counts, (std::map<std::string, uint64_t>{{"tovimera", 1}}));
}

// 300 KiB is more than one read block, so the UTF-8 check has to carry partial characters from
// block to block.
TEST(ScanCodexHome, LargeSessionFileIsCheckedAcrossBlocks) {
  const fs::path home = sandbox().root() / "codex";
  // Multi-byte characters straddle every block boundary somewhere.
  std::string body = session_meta("tovimera") + "\n";
  while (body.size() < 300 * 1024) body += "托米拉 é ✓ 😀\n";
  write_file(home / "sessions" / "big.jsonl", body);
  // bad.jsonl is valid up to its last two bytes, so only the end of the file can fail the check,
  // and it drops out of provider_counts.
  write_file(home / "sessions" / "bad.jsonl", body + "\xE6\x89");
  const CodexHistoryStatus status = scan_codex_home(home);
  EXPECT_EQ(status.provider_counts, (std::map<std::string, uint64_t>{{"tovimera", 1}}));
  // There is no config.toml here, so that error is also present; only the last error is checked.
  EXPECT_EQ(status.errors.back(), "session read failed " +
                                      (home / "sessions" / "bad.jsonl").string() +
                                      ": stream did not contain valid UTF-8");
}

// Both files count as active, but neither counts for a provider: an overflowing number and a NUL
// byte are treated as read errors.
TEST(ScanCodexHome, FirstLinesNlohmannWouldTakeOrThrowOnAreErrors) {
  using namespace std::string_literals;
  const fs::path home = sandbox().root() / "codex";
  const fs::path sessions = home / "sessions";
  write_file(sessions / "a.jsonl", R"({"type":"session_meta","payload":{"model_provider":"x"},"n":1e400})");
  write_file(sessions / "b.jsonl", session_meta("y") + "\0junk\n"s);
  const CodexHistoryStatus status = scan_codex_home(home);
  EXPECT_EQ(status.active_session_files, 2u);
  EXPECT_TRUE(status.provider_counts.empty());
  std::vector<std::string> errors = status.errors;
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "config.toml unreadable: No such file or directory (os error 2)",
                        "session read failed " + (sessions / "a.jsonl").string() +
                            ": [json.exception.out_of_range.406] number overflow parsing '1e400'",
                        "session read failed " + (sessions / "b.jsonl").string() +
                            ": parse error at line 1, column 82: unexpected NUL byte",
                    }));
}

TEST(ScanCodexHome, FirstLineTableReadsAsNlohmannWould) {
  struct Case {
    std::string line;
    std::string want;  // the provider, or "error: " and the start of the error's reason
  };
  const Case cases[] = {
      {R"({"type":"x","type":"session_meta","payload":{"model_provider":"a"}})", "a"},
      {R"({"type":"session_meta","payload":{"model_provider":"a"},"payload":{"model_provider":"b"}})", "b"},
      {R"({"type":"session_meta","payload":{"model_provider":"a","model_provider":"c"}})", "c"},
      {R"({"t\u0079pe":"session_\u006Deta","payload":{"model_provider":"caf\u00e9 \"q\""}})",
       "caf\u00e9 \"q\""},
      {R"( {"payload":{"x":[1,{"y":"]}"}],"model_provider":"d"},"type":"session_meta"} )", "d"},
      {R"({"type":["session_meta"],"payload":{"model_provider":"a"}})", ""},
      {R"({"type":"session_meta","payload":[{"model_provider":"a"}]})", ""},
      {R"({"type":"session_meta","payload":{"model_provider":7}})", ""},
      {R"(["session_meta"])", ""},
      {R"({"type":"session_meta","payload":{"model_provider":"a"},"n":1e-400})", "a"},
      {R"({"type":"session_meta","payload":{"model_provider":"a"}} x)",
       "error: [json.exception.parse_error.101]"},
      {R"({"type":"session_meta","payload":{"model_provider":"a\ud800"}})",
       "error: [json.exception.parse_error.101]"},
      {R"({"type":"session_meta","payload":{"model_provider":"a"},"n":-1e400})",
       "error: [json.exception.out_of_range.406]"},
  };
  const fs::path home = sandbox().root() / "codex";
  for (const Case& c : cases) {
    // The tree is rebuilt for each case so counts and errors never carry over.
    fs::remove_all(home);
    // The trailing "{}" line is valid, so only the first line can decide the outcome.
    write_file(home / "sessions" / "a.jsonl", c.line + "\n{}\n");
    const CodexHistoryStatus status = scan_codex_home(home);
    ASSERT_EQ(status.active_session_files, 1u);
    std::string outcome;
    // An "" outcome means one count under the empty name. An error outcome keeps the text after
    // the first ": ", which drops the file path. An error want only needs to match as a prefix,
    // while any other want must match exactly.
    if (status.provider_counts.size() == 1) {
      outcome = status.provider_counts.begin()->first;
    } else if (!status.errors.empty()) {
      const std::string& error = status.errors.back();
      outcome = "error: " + error.substr(error.find(": ") + 2);
    }
    EXPECT_TRUE(outcome.starts_with(c.want) && (c.want.starts_with("error: ") || outcome == c.want))
        << c.line << " gave " << outcome;
  }
}

// config.toml and one session are FIFOs; the index and one session are links to /dev/zero. Each
// must fail with EINVAL instead of blocking on open or reading without end.
TEST(ScanCodexHome, OddFilesAreErrorsNeverWaitsOrEndlessReads) {
  const fs::path home = sandbox().root() / "codex";
  const fs::path sessions = home / "sessions";
  fs::create_directories(sessions);
  ASSERT_EQ(::mkfifo((home / "config.toml").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", home / "session_index.jsonl");
  ASSERT_EQ(::mkfifo((sessions / "pipe.jsonl").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", sessions / "zero.jsonl");
  write_file(sessions / "good.jsonl", session_meta("tovimera"));

  // The child reports errors sorted, then the file count, then one line per provider; nullopt
  // means it was still running at 20 seconds.
  const std::optional<std::string> outcome = testing::run_in_child([&] {
    const CodexHistoryStatus status = scan_codex_home(home);
    std::vector<std::string> lines = status.errors;
    std::sort(lines.begin(), lines.end());
    lines.push_back(std::to_string(status.active_session_files) + " files");
    for (const auto& [provider, count] : status.provider_counts) {
      lines.push_back(provider + "=" + std::to_string(count));
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }, std::chrono::seconds(20));
  ASSERT_TRUE(outcome.has_value()) << "the scan did not finish";
  const std::string invalid = ": Invalid argument (os error 22)\n";
  // In sorted order, "session read failed" comes before "session_index" because a space sorts
  // before '_'. Three files are active, and only good.jsonl names a provider.
  EXPECT_EQ(*outcome, "config.toml unreadable" + invalid + "session read failed " +
                          (sessions / "pipe.jsonl").string() + invalid + "session read failed " +
                          (sessions / "zero.jsonl").string() + invalid +
                          "session_index.jsonl unreadable" + invalid + "3 files\ntovimera=1\n");
}

// scan_codex_history reads the home resolved from TOVIMERA_CODEX_HOME.
TEST(ScanCodexHistory, UsesTheResolvedHome) {
  const fs::path home = sandbox().root() / "work";
  write_file(home / "config.toml", "model_provider = \"x\"\n");
  set_env("TOVIMERA_CODEX_HOME", home.string());
  EXPECT_EQ(scan_codex_history().current_provider, "x");
  // Pointing the variable at the personal .codex under the sandbox home makes the scan use the
  // managed home instead.
  set_env("TOVIMERA_CODEX_HOME", (sandbox().home() / ".codex").string());
  EXPECT_EQ(scan_codex_history().codex_home,
            (sandbox().home() / "AppData" / "Local" / "TOVIMERA" / "codex").string());
}

}  // namespace
}  // namespace tovimera
