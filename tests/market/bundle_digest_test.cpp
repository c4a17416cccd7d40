/*
 * Checks bundle_file_sha256_hex against files in the sandbox, check_bundle_sha256_text against
 * well-formed and malformed digest text, and sha256_text_matches against pairs of digests.
 * Together they show which paths can be hashed, how refusals are worded, and which digest text is
 * accepted and matched.
 */
#include "market/bundle_digest.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::sandbox;

// The digest expected for a file holding "abc". It serves both the hashing cases and, in lower and
// upper case, the digest-text cases.
constexpr const char* kAbcDigest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A symbolic link is followed and hashed as its target, so both names must give the same digest.
// The pipe is created with no writer and must be refused rather than hashed.
TEST(BundleDigestTest, HashesRegularFilesOnly) {
  const fs::path folder = sandbox().root() / "files";
  testing::write_file(folder / "abc", "abc");
  fs::create_symlink(folder / "abc", folder / "link");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);

  EXPECT_EQ(bundle_file_sha256_hex(folder / "abc").value(), kAbcDigest);
  EXPECT_EQ(bundle_file_sha256_hex(folder / "link").value(), kAbcDigest);

  struct Case {
    const char* name;
    const char* error;
  };
  // Each refusal reads "<system error text> (os error N)", so the expected text depends on errno
  // for the path: a missing name, a directory, a FIFO.
  const Case refused[] = {
      {"missing", "No such file or directory (os error 2)"},
      {".", "Is a directory (os error 21)"},
      // A pipe without a writer is answered at once, never waited on.
      {"fifo", "Invalid argument (os error 22)"},
  };
  for (const Case& c : refused) {
    Result<std::string> digest = bundle_file_sha256_hex(folder / c.name);
    ASSERT_FALSE(digest.ok()) << c.name;
    EXPECT_EQ(digest.error(), c.error) << c.name;
  }
}

// Valid text is exactly 64 bytes, each an ASCII hex digit, in any mix of case: 32 'a' then 32 'F'
// passes. Nothing is trimmed, so a leading space or a trailing newline fails even when the length
// is right.
TEST(BundleDigestTest, ExpectedDigestForm) {
  const std::string lower(kAbcDigest);
  std::string upper = lower;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {lower, true},
      {upper, true},
      {std::string(32, 'a') + std::string(32, 'F'), true},
      {lower.substr(1), false},
      {lower + "0", false},
      {" " + lower.substr(1), false},
      {lower.substr(1) + "\n", false},
      {" " + lower + " ", false},
      {lower.substr(1) + "g", false},
      {"", false},
      // 64 bytes, but "é" is no hexadecimal digit.
      {lower.substr(2) + "\xc3\xa9", false},
  };
  for (const Case& c : cases) {
    // The second argument only names the app in the error, giving "<name> bundle sha256 is
    // invalid".
    Status checked = check_bundle_sha256_text(c.text, "Claude Code");
    EXPECT_EQ(checked.ok(), c.ok) << "[" << c.text << "]";
    if (!checked.ok()) {
      EXPECT_EQ(checked.error(), "Claude Code bundle sha256 is invalid");
    }
  }
}

// Lengths must match exactly, so a one-digit prefix fails. Two empty strings match.
TEST(BundleDigestTest, MatchIgnoresAsciiLetterCaseOnly) {
  struct Case {
    const char* expected;
    const char* actual;
    bool match;
  };
  const Case cases[] = {
      {"ABCDEF0123", "abcdef0123", true},
      {"abcdef0123", "abcdef0123", true},
      {"abcdef012", "abcdef0123", false},
      {"abcdef0124", "abcdef0123", false},
      {"\xc3\x89", "\xc3\xa9", false},  // "É" and "é": only A-Z fold
      {"", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sha256_text_matches(c.expected, c.actual), c.match) << c.expected << " " << c.actual;
  }
}

}  // namespace
}  // namespace tovimera
