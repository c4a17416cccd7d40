/*
 * Tests write_text_atomically and its companions. The writer creates missing parent folders and
 * writes the text plus a line feed to a temporary sibling that then replaces the target. Links are
 * followed, so each link stays and the file it names is replaced. The tests pin error texts, the
 * mode rules for new and replaced files, refusals of read-only and special files, and that no
 * temporary file remains. write_text_if_changed must report the same outcome but leave identical
 * files alone; pretty JSON output and optional reads close the file.
 */
#include "common/managed_file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "common/paths.h"
#include "support/error_of.h"
#include "support/file_mode.h"
#include "support/repeated_write.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::file_with;
using testing::sandbox;
using testing::write_file;

// Sorted names of the whole folder, so a test can show that no temporary sibling is left beside
// the target.
std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteTextAtomically, CreatesFoldersAndWritesTextPlusOneLineFeed) {
  const fs::path target = sandbox().root() / "a" / "b" / "c" / "config.toml";
  // Three missing folders are created on the way; the listing shows only the target remains.
  ASSERT_TRUE(write_text_atomically(target, "a").ok());
  EXPECT_EQ(read_file(target), "a\n");
  EXPECT_EQ(folder_names(target.parent_path()), std::vector<std::string>{"config.toml"});

  // A line feed is added even when the text already ends in one, so "second\n" becomes
  // "second\n\n".
  ASSERT_TRUE(write_text_atomically(target, "second\n").ok());
  EXPECT_EQ(read_file(target), "second\n\n");
  EXPECT_EQ(folder_names(target.parent_path()), std::vector<std::string>{"config.toml"});
}

TEST(WriteTextAtomically, BareFileNameIsWrittenInTheWorkingFolder) {
  const fs::path previous = fs::current_path();
  fs::current_path(sandbox().root());
  // A bare name has an empty parent path; it must resolve against the working folder rather than
  // fail with "has no parent directory".
  const Status written = write_text_atomically("settings", "x");
  // The working folder is restored before any assertion, so a failure cannot leave later tests in
  // the sandbox.
  fs::current_path(previous);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_file(sandbox().root() / "settings"), "x\n");
}

// Success maps to the empty string, so callers compare a single text.
std::string write_error(const fs::path& target) {
  const Status written = write_text_atomically(target, "x");
  return written.ok() ? "" : written.error();
}

// The error of one write made without privileges. Root may write into any
// folder, so under root the write runs in a forked child that has become the
// unprivileged user "nobody"; the child is always waited for.
std::string unprivileged_write_error(const fs::path& target) {
  // A non-root process is already subject to permission checks, so it writes directly.
  if (::geteuid() != 0) return write_error(target);
  int report[2];
  // The pipe carries the child's error text back to the parent.
  if (::pipe(report) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    constexpr uid_t kNobody = 65534;
    // The group must change first; after setuid the process may no longer change it.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
    const std::string error = write_error(target);
    // A short write counts as failure, so a cut-off text is never taken for the error; _exit skips
    // the test framework's cleanup in the child.
    const bool sent = ::write(report[1], error.data(), error.size()) ==
                      static_cast<ssize_t>(error.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(report[1]);
  std::string error;
  char block[256];
  // Reads until end of file, which comes when the child exits. The parent closed its own write end
  // first; otherwise end of file would never come.
  for (ssize_t got; (got = ::read(report[0], block, sizeof block)) > 0;) error.append(block, got);
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // An abnormal or non-zero exit becomes "child failed", so it is never mistaken for an empty
  // success text.
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return error;
}

TEST(WriteTextAtomically, ErrorTexts) {
  // "/" and "" have no parent folder; the message starts with the path as given, which is empty
  // for "".
  EXPECT_EQ(testing::error_of(write_text_atomically("/", "x")), "/ has no parent directory");
  EXPECT_EQ(testing::error_of(write_text_atomically("", "x")), " has no parent directory");

  // A folder everybody may enter but nobody but its owner may write into.
  const fs::path locked = sandbox().root() / "locked";
  fs::create_directories(locked);
  // Execute permission for others on the sandbox root lets "nobody" reach locked.
  fs::permissions(sandbox().root(), fs::perms::others_exec, fs::perm_options::add);
  // 0555: anyone may enter and list the folder, but nobody may create entries in it.
  fs::permissions(locked, fs::perms(0555));
  EXPECT_EQ(unprivileged_write_error(locked / "x.json"), "Permission denied (os error 13)");
  // The refused write leaves no temporary file behind.
  EXPECT_TRUE(fs::is_empty(locked));

  // A file where a folder should be: the parent cannot be created.
  write_file(sandbox().root() / "plain", "");
  const Status blocked = write_text_atomically(sandbox().root() / "plain" / "sub" / "x.json", "x");
  ASSERT_FALSE(blocked.ok());
  // Creating the folder chain under a plain file may end in ENOTDIR or EEXIST, so either text is
  // accepted.
  EXPECT_TRUE(blocked.error().ends_with("(os error 20)") ||
              blocked.error().ends_with("(os error 17)"))
      << blocked.error();
}

TEST(WriteTextAtomically, FailedMoveKeepsTheTargetAndLeavesNoTemporaryFile) {
  const fs::path folder = sandbox().root() / "target-is-folder";
  // The target is a non-empty folder, so replacing it fails with EISDIR.
  fs::create_directories(folder / "config.json" / "inside");
  const Status written = write_text_atomically(folder / "config.json", "new");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Is a directory (os error 21)");
  // The temporary sibling was removed after the failed replace.
  EXPECT_EQ(folder_names(folder), std::vector<std::string>{"config.json"});
}

TEST(WriteTextAtomically, ReadOnlyTargetIsRefusedAndLeftAsItIs) {
  // Root passes every permission check: the owner's write bit decides.
  const fs::path folder = sandbox().root() / "read-only";
  // Each mode lacks the owner's write bit; root would pass the system's check, so the writer
  // itself refuses.
  for (const mode_t mode : {0444, 0400, 0555}) {
    const fs::path target = folder / ("settings-" + std::to_string(mode) + ".json");
    write_file(target, "user's own");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    EXPECT_EQ(testing::error_of(write_text_atomically(target, "new")),
              "Permission denied (os error 13)")
        << std::oct << mode;
    EXPECT_EQ(read_file(target), "user's own");
    // The target's mode stays as it was too.
    EXPECT_EQ(testing::file_mode(target), mode);
  }
  // Three targets and nothing else: no temporary file stays.
  EXPECT_EQ(folder_names(folder).size(), 3u) << "no temporary file stays";
}

TEST(WriteTextAtomically, LinksAreFollowedAndStayLinks) {
  const fs::path root = sandbox().root();
  write_file(root / "dotfiles" / "settings.json", "old");
  // home/settings.json -> ../dotfiles/link.json -> settings.json (both relative)
  fs::create_directories(root / "home");
  fs::create_symlink("settings.json", root / "dotfiles" / "link.json");
  fs::create_symlink("../dotfiles/link.json", root / "home" / "settings.json");
  // The path resolves through two relative links, each relative to its own folder, and ends at
  // dotfiles/settings.json.
  ASSERT_TRUE(write_text_atomically(root / "home" / "settings.json", "new").ok());
  EXPECT_TRUE(fs::is_symlink(root / "home" / "settings.json"));
  EXPECT_TRUE(fs::is_symlink(root / "dotfiles" / "link.json"));
  EXPECT_EQ(read_file(root / "dotfiles" / "settings.json"), "new\n");
  // The folder holding the real file has no temporary left in it either.
  EXPECT_EQ(folder_names(root / "dotfiles"), (std::vector<std::string>{"link.json", "settings.json"}));

  // A link to a file that does not exist yet creates that file.
  fs::create_symlink(root / "elsewhere" / "auth.json", root / "home" / "auth.json");
  // A dangling link: the file it names is created, with the requested secret mode, and the link
  // stays.
  ASSERT_TRUE(write_text_atomically(root / "home" / "auth.json", "{}", kSecretFileMode).ok());
  EXPECT_TRUE(fs::is_symlink(root / "home" / "auth.json"));
  EXPECT_EQ(read_file(root / "elsewhere" / "auth.json"), "{}\n");

  // A read-only file behind a link is refused like any other.
  ASSERT_EQ(::chmod((root / "dotfiles" / "settings.json").c_str(), 0444), 0);
  // The read-only check applies to the resolved file, not to the link.
  EXPECT_EQ(testing::error_of(write_text_atomically(root / "home" / "settings.json", "x")),
            "Permission denied (os error 13)");
  EXPECT_EQ(read_file(root / "dotfiles" / "settings.json"), "new\n");

  fs::create_symlink("loop-b", root / "home" / "loop-a");
  fs::create_symlink("loop-a", root / "home" / "loop-b");
  // A link loop fails with ELOOP, and the message names the path as given.
  EXPECT_EQ(testing::error_of(write_text_atomically(root / "home" / "loop-a", "x")),
            "failed to write " + (root / "home" / "loop-a").string() +
                ": Too many levels of symbolic links (os error 40)");
}

TEST(WriteTextAtomically, FifoInTheFilesPlaceIsNeverReplaced) {
  // Through a link such a file may be a system one (a device like /dev/zero):
  // the write fails naming the path it was given, and the special file stays
  // what it was.
  const fs::path root = sandbox().root() / "special";
  fs::create_directories(root / "home");
  // A FIFO stands in the file's place, reached directly or through a link.
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
  fs::create_symlink(root / "pipe", root / "home" / "client_id");
  for (const fs::path& target : {root / "pipe", root / "home" / "client_id"}) {
    // Both fail with EINVAL, each naming the path it was given rather than the resolved one.
    EXPECT_EQ(testing::error_of(write_text_atomically(target, "x")),
              "failed to write " + target.string() + ": Invalid argument (os error 22)");
  }
  EXPECT_TRUE(fs::is_fifo(root / "pipe"));
  EXPECT_TRUE(fs::is_symlink(root / "home" / "client_id"));
  // Neither folder holds a temporary file afterwards.
  EXPECT_EQ(folder_names(root), (std::vector<std::string>{"home", "pipe"}));
  EXPECT_EQ(folder_names(root / "home"), (std::vector<std::string>{"client_id"}));
}

TEST(WriteTextAtomically, NewFilesGetTheModeReplacedFilesKeepTheirOwn) {
  const fs::path target = sandbox().root() / "auth.json";
  // A new file gets the requested mode: 0600 for a secret.
  ASSERT_TRUE(write_text_atomically(target, "{}", kSecretFileMode).ok());
  EXPECT_EQ(testing::file_mode(target), 0600u);

  struct Case {
    mode_t before, mode, want;
  };
  // Plain mode keeps any existing mode. Secret mode clears the group and other bits: 0644 becomes
  // 0600, 0640 becomes 0600, and 0700 keeps the owner's execute bit.
  const Case cases[] = {
      {0600, kPlainFileMode, 0600},   // a private file is never widened
      {0664, kPlainFileMode, 0664},   // nor narrowed
      {0755, kPlainFileMode, 0755},
      {0644, kSecretFileMode, 0600},  // a secret is for its owner only
      {0640, kSecretFileMode, 0600},
      {0700, kSecretFileMode, 0700},
  };
  for (const Case& c : cases) {
    const fs::path file = sandbox().root() / "modes" / "config.toml";
    write_file(file, "user's");
    ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
    ASSERT_TRUE(write_text_atomically(file, "ours", c.mode).ok());
    EXPECT_EQ(testing::file_mode(file), c.want) << std::oct << c.before << " " << c.mode;
  }
}

TEST(WriteTextIfChanged, LeavesAFileTheWriteWouldNotChangeElseWritesIt) {
  struct Case {
    const char* name;
    testing::WriteSetup setup;
    mode_t mode;
    bool untouched;
  };
  // Unchanged means the file already holds the text plus a line feed, in a mode the write would
  // keep. A secret that others may read must be rewritten to narrow it, and a hard-linked file is
  // rewritten as well.
  const Case cases[] = {
      {"same text", file_with("shim\n", 0644), kPlainFileMode, true},
      {"same text, its own mode kept", file_with("shim\n", 0755), kPlainFileMode, true},
      {"same secret", file_with("shim\n", 0600), kSecretFileMode, true},
      {"other text", file_with("shin\n", 0644), kPlainFileMode, false},
      {"text without the line feed", file_with("shim", 0644), kPlainFileMode, false},
      {"text and more", file_with("shim\nmore\n", 0644), kPlainFileMode, false},
      {"no file yet", [](const fs::path&) {}, kPlainFileMode, false},
      {"a secret others may read", file_with("shim\n", 0644), kSecretFileMode, false},
      // Refused all the same: the user keeps it as it is.
      {"read-only", file_with("shim\n", 0444), kPlainFileMode, true},
      {"behind a link",
       [](const fs::path& target) {
         write_file(target.parent_path() / "beside", "shim\n");
         fs::create_symlink("beside", target);
       },
       kPlainFileMode, true},
      {"with a second name",
       [](const fs::path& target) {
         write_file(target, "shim\n");
         fs::create_hard_link(target, target.parent_path() / "beside");
       },
       kPlainFileMode, false},
  };
  // Every case uses the same path, and run_write prepares it afresh each time.
  const fs::path target = sandbox().root() / "case" / "claude";
  for (const Case& c : cases) {
    const testing::WriteRun ours = testing::run_write(
        target, c.setup, [&] { return write_text_if_changed(target, "shim", c.mode); });
    const testing::WriteRun plain = testing::run_write(
        target, c.setup, [&] { return write_text_atomically(target, "shim", c.mode); });
    // The outcome must equal the plain write's, so skipping never hides an error such as the
    // read-only refusal.
    EXPECT_EQ(ours.outcome, plain.outcome) << c.name;
    EXPECT_EQ(ours.untouched, c.untouched) << c.name;
  }
}

// The prefix is the name without its last extension, then ".tmp-", the process id and a dash. A
// name without an extension, or a leading-dot name like ".env", keeps all of itself.
TEST(TemporarySibling, ReplacesTheExtensionAndIsUniquePerWrite) {
  const std::string pid = std::to_string(::getpid());
  const std::pair<const char*, const char*> cases[] = {
      {"/d/config.toml", "/d/config.tmp-"},
      {"/d/auth.json", "/d/auth.tmp-"},
      {"/d/a.b.json", "/d/a.b.tmp-"},
      {"/d/.env", "/d/.env.tmp-"},
      {"/d/settings", "/d/settings.tmp-"},
  };
  for (const auto& [target, prefix] : cases) {
    const std::string sibling = temporary_sibling(target).string();
    EXPECT_TRUE(sibling.starts_with(std::string(prefix) + pid + "-")) << sibling;
  }
  // Two calls for one path differ, so concurrent writes in one process never share a temporary
  // file.
  EXPECT_NE(temporary_sibling("/d/x.json"), temporary_sibling("/d/x.json"));
}

TEST(WriteTextAtomically, ConcurrentWritesOfOnePathNeverMixContent) {
  const fs::path target = sandbox().root() / "shared" / "profile.json";
  // The lengths differ, so any mix of the two would show.
  const std::string a(200000, 'a');
  const std::string b(300000, 'b');
  std::atomic<int> failures{0};
  auto writer = [&](const std::string& text) {
    for (int i = 0; i < 40; ++i) {
      if (!write_text_atomically(target, text).ok()) ++failures;
    }
  };
  std::thread first(writer, a);
  std::thread second(writer, b);
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string content = read_file(target);
  // The final content must be exactly one writer's whole text plus its line feed.
  EXPECT_TRUE(content == a + "\n" || content == b + "\n");
  // Even with racing writers, no temporary sibling remains.
  EXPECT_EQ(folder_names(target.parent_path()), std::vector<std::string>{"profile.json"});
}

// ordered_json keeps insertion order, so "b" is written before "a".
TEST(WriteJsonPrettyAtomically, TwoSpaceIndentInsertionOrderRawNonAscii) {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["b"] = 1;
  value["a"] = {{"empty", nlohmann::ordered_json::object()},
                {"list", nlohmann::ordered_json::array()},
                {"text", "中文 \"q\" \\ \t\x01/"}};
  const fs::path target = sandbox().root() / "out.json";
  ASSERT_TRUE(write_json_pretty_atomically(target, value).ok());
  EXPECT_EQ(read_file(target),
            "{\n"
            "  \"b\": 1,\n"
            "  \"a\": {\n"
            "    \"empty\": {},\n"
            "    \"list\": [],\n"
            "    \"text\": \"中文 \\\"q\\\" \\\\ \\t\\u0001/\"\n"
            "  }\n"
            "}\n");
}

TEST(WriteJsonPrettyAtomically, InvalidUtf8IsAnErrorNotACrash) {
  nlohmann::ordered_json value = {{"path", std::string("bad\xff")}};
  const fs::path target = sandbox().root() / "bad.json";
  // Invalid UTF-8 makes the write fail before any target file exists.
  EXPECT_FALSE(write_json_pretty_atomically(target, value).ok());
  EXPECT_FALSE(fs::exists(target));
}

TEST(ReadOptionalText, MissingIsAbsentOtherFailuresAreTexts) {
  const fs::path root = sandbox().root();
  // A missing file, or a missing folder, is a success holding an empty optional.
  EXPECT_EQ(read_optional_text(root / "missing.json")->has_value(), false);
  EXPECT_EQ(read_optional_text(root / "no-folder" / "missing.json")->has_value(), false);

  write_file(root / "bom.json", "\xEF\xBB\xBF{}\r\n");
  // The bytes come back as stored: the byte-order mark and CRLF are kept.
  EXPECT_EQ(read_optional_text(root / "bom.json")->value(), "\xEF\xBB\xBF{}\r\n");

  // A folder cannot be read, so the error text names the path through path_text.
  EXPECT_EQ(read_optional_text(root).error(),
            "failed to read " + path_text(root) + ": Is a directory (os error 21)");

  write_file(root / "latin1.txt", "caf\xe9");
  // Bytes that are not UTF-8 are refused, not replaced.
  EXPECT_EQ(read_optional_text(root / "latin1.txt").error(),
            "failed to read " + path_text(root / "latin1.txt") +
                ": stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace tovimera
