/*
 * Tests install_verified_file and the two-step check_source_file then install_checked_source
 * against real files in a sandbox. A copy reaches the target, with the requested mode, only when
 * its SHA-256 digest matches. A mismatch, or a source rewritten in place between check and
 * install, leaves the earlier target untouched with no stray file beside it. A checked source
 * behaves as the file that was opened, not its path, so renaming another file over the path still
 * installs the checked bytes. Failures come back as the system's error text with its errno number.
 */
#include "common/verified_install.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string_view>

#include "common/sha256.h"
#include "support/file_mode.h"
#include "support/file_state.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

using testing::file_mode;
using testing::names_in;
using testing::read_file;
using testing::sandbox;
using testing::write_file;

constexpr std::string_view kContent = "#!/bin/sh\necho verified\n";

// Every call writes the same source path, so each case starts from fresh content and the mode
// given here.
fs::path source_with_mode(mode_t mode) {
  const fs::path source = sandbox().root() / "source" / "tool";
  write_file(source, kContent);
  EXPECT_EQ(::chmod(source.c_str(), mode), 0);
  return source;
}

TEST(VerifiedInstall, TheModeIsGivenOnlyToAVerifiedCopy) {
  struct Case {
    const char* name;
    mode_t source_mode;
    InstallMode mode;
    mode_t want;
  };
  // The executable mode always yields 0755, adding execute bits to 0600 and dropping group write
  // from 0775. The source mode copies the source's 0750, and an explicit InstallMode sets exactly
  // its bits.
  const Case cases[] = {
      {"executable from a plain file", 0600, kExecutableFileMode, 0755},
      {"executable from a group-writable file", 0775, kExecutableFileMode, 0755},
      {"the source's own bits", 0750, kSourceFileMode, 0750},
      {"a fixed plain mode", 0755, InstallMode{0644}, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one target, so each later case also overwrites the previous install.
    const fs::path target = sandbox().root() / "bin" / "1.0" / "tool";
    Result<VerifiedInstall> installed = install_verified_file(
        source_with_mode(c.source_mode), target, sha256_hex(kContent), c.mode);
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_TRUE(installed->matched);
    EXPECT_EQ(installed->sha256, sha256_hex(kContent));
    EXPECT_EQ(read_file(target), kContent);
    EXPECT_EQ(file_mode(target), c.want);
    // Only "tool" in the folder shows that no temporary copy was left beside the target.
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"tool"});
  }
}

TEST(VerifiedInstall, MismatchLeavesTheTargetAsItWas) {
  const fs::path target = sandbox().root() / "bin" / "tool";
  write_file(target, "earlier");
  const std::string other = sha256_hex("other");
  Result<VerifiedInstall> installed =
      install_verified_file(source_with_mode(0755), target, other, kExecutableFileMode);
  ASSERT_TRUE(installed.ok()) << installed.error();
  // A mismatch is an ok result with matched false, not an error, and sha256 reports the digest
  // actually read.
  EXPECT_FALSE(installed->matched);
  EXPECT_EQ(installed->sha256, sha256_hex(kContent));
  EXPECT_EQ(read_file(target), "earlier");
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"tool"});
}

TEST(VerifiedInstall, SourceRewrittenAfterItsCheckNeverLands) {
  const fs::path source = source_with_mode(0755);
  const fs::path target = sandbox().root() / "bin" / "tool";
  write_file(target, "earlier");
  Result<CheckedSource> checked = check_source_file(source, sha256_hex(kContent));
  ASSERT_TRUE(checked.ok()) << checked.error();
  ASSERT_TRUE(checked->matched);
  // The source is rewritten in place after it passed its check. The install reads it again, sees
  // the new digest and refuses it.
  write_file(source, "#!/bin/sh\nswapped\n");
  Result<VerifiedInstall> installed =
      install_checked_source(*checked, target, sha256_hex(kContent), kExecutableFileMode);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_FALSE(installed->matched);
  EXPECT_EQ(installed->sha256, sha256_hex("#!/bin/sh\nswapped\n"));
  EXPECT_EQ(read_file(target), "earlier");
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"tool"});
}

TEST(VerifiedInstall, SourceRenamedAwayAfterItsCheckInstallsTheCheckedBytes) {
  const fs::path source = source_with_mode(0755);
  const fs::path other = sandbox().root() / "other";
  write_file(other, "other bytes");
  const fs::path target = sandbox().root() / "bin" / "tool";
  Result<CheckedSource> checked = check_source_file(source, sha256_hex(kContent));
  ASSERT_TRUE(checked.ok()) << checked.error();
  // The rename replaces only the directory entry, and the checked source still reads the bytes it
  // opened.
  fs::rename(other, source);
  Result<VerifiedInstall> installed =
      install_checked_source(*checked, target, sha256_hex(kContent), kExecutableFileMode);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_TRUE(installed->matched);
  EXPECT_EQ(read_file(target), kContent);
}

TEST(VerifiedInstall, ErrorsCarryTheSystemText) {
  const std::string digest = sha256_hex(kContent);
  // A missing source gives the system's ENOENT text.
  EXPECT_EQ(install_verified_file(sandbox().root() / "missing", sandbox().root() / "t", digest,
                                  kExecutableFileMode)
                .error(),
            "No such file or directory (os error 2)");
  write_file(sandbox().root() / "blocked", "a file, not a folder");
  // A plain file in the place of the target's folder gives ENOTDIR.
  EXPECT_EQ(install_verified_file(source_with_mode(0755), sandbox().root() / "blocked" / "t",
                                  digest, kExecutableFileMode)
                .error(),
            "Not a directory (os error 20)");
  // A pipe in the source's place is refused, never read (a read would block).
  const fs::path pipe = sandbox().root() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(install_verified_file(pipe, sandbox().root() / "t", digest, kExecutableFileMode).error(),
            "Invalid argument (os error 22)");
  // None of the three failures may leave a target file behind.
  EXPECT_FALSE(fs::exists(sandbox().root() / "t"));
}

}  // namespace
}  // namespace tovimera
