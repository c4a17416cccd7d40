/*
 * Tests the SHA-256 helpers: hashing a string to hex text, hashing a file's content to the same
 * text, comparing digest texts without regard to letter case, and checking whether a text has the
 * form of a digest. A file that cannot be read gives only the OS message with its error number. A
 * FIFO or a device is refused as EINVAL, not read.
 */
#include "common/sha256.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <random>

#include "support/sandbox.h"

namespace tovimera {
namespace {

using testing::sandbox;
using testing::write_file;

// Well-known messages: empty, one block, a 56-byte text whose padding needs a second block, and a
// million 'a's. Each is also written to one reused file, so the file digest must match too.
TEST(Sha256, KnownVectors) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(sha256_hex(input), expected);
    write_file(sandbox().root() / "vector.bin", input);
    Result<std::string> from_file = sha256_file_hex(sandbox().root() / "vector.bin");
    ASSERT_TRUE(from_file.ok()) << from_file.error();
    EXPECT_EQ(*from_file, expected);
  }
}

TEST(Sha256, LargeFileSpanningManyReadBlocksMatchesTheInMemoryDigest) {
  // An odd length just past 5 MiB, filled from a generator seeded with 7 so every run hashes the
  // same bytes.
  std::string content(5 * (1 << 20) + 12345, '\0');
  std::mt19937 random(7);
  for (char& c : content) c = static_cast<char>(random());
  write_file(sandbox().root() / "large.bin", content);
  EXPECT_EQ(*sha256_file_hex(sandbox().root() / "large.bin"), sha256_hex(content));
}

TEST(Sha256, UnreadableFilesGiveTheOsErrorTextAlone) {
  EXPECT_EQ(sha256_file_hex(sandbox().root() / "missing.bin").error(),
            "No such file or directory (os error 2)");
  // Passing the sandbox folder itself must fail with EISDIR, 21.
  EXPECT_EQ(sha256_file_hex(sandbox().root()).error(), "Is a directory (os error 21)");
  // Other kinds of file are refused through the descriptor that was opened:
  // a FIFO never blocks, a device is never read without end.
  ASSERT_EQ(::mkfifo((sandbox().root() / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(sha256_file_hex(sandbox().root() / "pipe").error(), "Invalid argument (os error 22)");
  EXPECT_EQ(sha256_file_hex("/dev/zero").error(), "Invalid argument (os error 22)");
}

// Only letter case is ignored; a longer text or a different digit is unequal.
TEST(Sha256, ComparisonIgnoresLetterCaseOnly) {
  EXPECT_TRUE(sha256_equal("ABCdef", "abcDEF"));
  EXPECT_FALSE(sha256_equal("abc", "abcd"));
  EXPECT_FALSE(sha256_equal("abc", "abd"));
}

TEST(Sha256, DigestTextIsExactlySixtyFourHexDigits) {
  const std::string digest = sha256_hex("x");
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The false cases: 63 digits, 65 digits, a 'g', an embedded NUL, and 63 digits plus a newline,
  // which has the right length of 64 but a byte that is not hex.
  const std::pair<std::string, bool> cases[] = {
      {digest, true},
      {upper, true},
      {digest.substr(0, 63), false},
      {digest + "0", false},
      {digest.substr(0, 63) + "g", false},
      {digest.substr(0, 63) + std::string(1, '\0'), false},
      {digest.substr(1) + "\n", false},
      {"", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_sha256_text(text), valid) << text;
}

}  // namespace
}  // namespace tovimera
