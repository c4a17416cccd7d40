/*
 * Tests prepare_bundle_from_path and prepare_bundle_with_pause, which copy a downloaded bundle
 * into a folder named for the version under the spec's install_dir, check its SHA-256 against the
 * spec's expected digest and write a JSON receipt beside it. PreparedDravik sets up one installer
 * source and the paths a preparation should fill, and each test then inspects the copied file, the
 * receipt, the status flags or the error text. The pause variant runs a callback partway through.
 * The tests show that the preparation works from the file it checked: renaming another file onto
 * the path changes nothing, while rewriting the same file is caught as a digest mismatch.
 */
#include "market/bundle_prepare.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "bundle_fixtures.h"
#include "common/sha256.h"
#include "common/unix_time.h"
#include "market/bundle_prepare_internal.h"
#include "support/file_state.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::flags_of;
using testing::read_file;
using testing::sample_spec;
using testing::sandbox;
using testing::upper;
using testing::write_file;

// The source bytes for most tests; their lowercase hex SHA-256 is what a successful preparation
// reports as actual_sha256 and writes in the receipt.
constexpr std::string_view kPackage = "setup program bytes";

// Masks with 07777 so only permission bits remain and a comparison with 0755 ignores the file-type
// bits; a failing stat is recorded as a test failure and the zeroed struct then yields 0.
mode_t file_mode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Dravik's installer ManagedBundleSpec with the package's digest, and the package itself.
struct PreparedDravik {
  ManagedBundleSpec spec = sample_spec(BundleKind::kInstaller, "Dravik-Setup.exe");
  fs::path source = sandbox().root() / "downloads" / "Dravik-Setup.exe";
  // Prepared files go under install_dir/<version>; the receipt checked below shows sample_spec's
  // version is 1.2.3.
  fs::path folder = spec.install_dir / "1.2.3";
  fs::path target = folder / "Dravik-Setup.exe";
  fs::path receipt = folder / "dravik-bundle.json";

  // Only the source is written and the versioned folder is not created, so an empty folder_names()
  // after a refusal means the preparation made nothing there.
  PreparedDravik() {
    // The expected digest is stored upper-cased while the computed one is lowercase, so every
    // successful run here also shows the comparison ignores letter case.
    spec.expected_sha256 = upper(sha256_hex(kPackage));
    write_file(source, kPackage);
  }

  // The names in the versioned folder: a refused or failed preparation
  // leaves no prepared file, receipt or temporary copy behind.
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    // With the error_code overload a folder that does not exist yields no names instead of
    // throwing, which the refusal checks rely on.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
      names.push_back(entry.path().filename().string());
    }
    // Sorted so comparisons do not depend on directory iteration order.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(BundlePrepareTest, PreparesAndWritesTheReceipt) {
  PreparedDravik dravik;
  // installed_at is read from the clock inside the call, so the test brackets the call with two
  // readings and accepts any value between them.
  const uint64_t before = unix_time_secs().value();
  Result<ManagedAppBundleStatus> status = prepare_bundle_from_path(dravik.spec, dravik.source);
  const uint64_t after = unix_time_secs().value();
  ASSERT_TRUE(status.ok()) << status.error();

  EXPECT_EQ(read_file(dravik.target), kPackage);
  // The flags are prepared, deployed, launch_ready, installed, verified and fallback; an installer
  // is prepared, installed and verified but neither deployed nor launch-ready, which is why
  // command stays empty.
  EXPECT_EQ(flags_of(*status), "1 0 0 1 1 0");
  EXPECT_EQ(status->executable_path, dravik.target.string());
  EXPECT_EQ(status->source_path, dravik.source.string());
  EXPECT_EQ(status->expected_sha256, upper(sha256_hex(kPackage)));
  // The expected digest keeps the case it was configured with, while the actual one is reported in
  // lowercase.
  EXPECT_EQ(status->actual_sha256, sha256_hex(kPackage));
  EXPECT_TRUE(status->command.empty());
  EXPECT_EQ(status->message, "prepared verified Dravik bundle");

  const std::string receipt = read_file(dravik.receipt);
  const size_t at = receipt.find("\"installed_at\": ");
  ASSERT_NE(at, std::string::npos) << receipt;
  // 16 is the length of the key text `"installed_at": ` including its trailing blank, so substr
  // starts at the number and stoull stops at the newline after it.
  const uint64_t installed_at = std::stoull(receipt.substr(at + 16));
  EXPECT_GE(installed_at, before);
  EXPECT_LE(installed_at, after);
  // Exact text: two-space indent, fixed key order, the lowercase actual digest under sha256, and a
  // newline after the closing brace.
  EXPECT_EQ(receipt, "{\n"
                     "  \"app_id\": \"dravik\",\n"
                     "  \"display_name\": \"Dravik\",\n"
                     "  \"required\": false,\n"
                     "  \"enabled\": true,\n"
                     "  \"version\": \"1.2.3\",\n"
                     "  \"executable_path\": \"" + dravik.target.string() + "\",\n"
                     "  \"source_path\": \"" + dravik.source.string() + "\",\n"
                     "  \"sha256\": \"" + sha256_hex(kPackage) + "\",\n"
                     "  \"installed_at\": " + std::to_string(installed_at) + "\n"
                     "}\n");
  // Only the prepared file and the receipt remain, so no temporary copy is left in the folder.
  EXPECT_EQ(dravik.folder_names(),
            (std::vector<std::string>{"Dravik-Setup.exe", "dravik-bundle.json"}));
}

TEST(BundlePrepareTest, LinksAtThePreparedFileAndReceiptGiveWay) {
  // The prepared file and its receipt are the system's own: links in their
  // places are replaced, and the files they name are never written.
  PreparedDravik dravik;
  const fs::path users = sandbox().root() / "private";
  // The returned states are compared after the call to show that the files the links name were not
  // changed.
  const std::string target_state = testing::link_to_users_file(dravik.target, users / "a");
  const std::string receipt_state = testing::link_to_users_file(dravik.receipt, users / "b");
  Result<ManagedAppBundleStatus> status = prepare_bundle_from_path(dravik.spec, dravik.source);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(testing::file_state(users / "a"), target_state);
  EXPECT_EQ(testing::file_state(users / "b"), receipt_state);
  // is_plain_file shows that the link itself was replaced by a regular file rather than written
  // through.
  EXPECT_TRUE(testing::is_plain_file(dravik.target));
  EXPECT_EQ(read_file(dravik.target), kPackage);
  EXPECT_TRUE(testing::is_plain_file(dravik.receipt));
  EXPECT_NE(read_file(dravik.receipt).find("\"app_id\": \"dravik\""), std::string::npos);
}

TEST(BundlePrepareTest, RefusalsCopyNothing) {
  PreparedDravik dravik;
  const fs::path files = sandbox().root() / "files";
  fs::create_directories(files / "folder");
  ASSERT_EQ(::mkfifo((files / "fifo").c_str(), 0600), 0);
  // The link case shows that the type check follows links: a link to a FIFO is refused just like
  // the FIFO.
  fs::create_symlink(files / "fifo", files / "link-to-fifo");
  const std::string digest = sha256_hex(kPackage);

  struct Case {
    std::string what;
    fs::path source;
    std::optional<std::string> expected;
    std::string error;
  };
  // A folder, a FIFO and a link to a FIFO all get this missing-source text, so the message does
  // not tell a wrong file type from absence.
  const auto missing = [](const fs::path& source) {
    return "Dravik bundle source does not exist: " + source.string();
  };
  // The digest cases show that exactly 64 hex digits are required with no trimming of blanks, and
  // that a well-formed but different digest is reported with the expected value as configured and
  // the actual value in lowercase.
  const Case cases[] = {
      {"missing source", files / "missing", digest, missing(files / "missing")},
      {"folder", files / "folder", digest, missing(files / "folder")},
      // A pipe is answered at once: it is never opened, so nothing waits
      // for a writer.
      {"fifo", files / "fifo", digest, missing(files / "fifo")},
      {"link to a fifo", files / "link-to-fifo", digest, missing(files / "link-to-fifo")},
      {"no digest", dravik.source, std::nullopt,
       "Dravik sha256 is required when bundle path is set"},
      {"63 digits", dravik.source, digest.substr(1), "Dravik bundle sha256 is invalid"},
      {"blanks around", dravik.source, " " + digest + " ", "Dravik bundle sha256 is invalid"},
      {"other digest", dravik.source, std::string(64, 'F'),
       "Dravik bundle sha256 mismatch: expected " + std::string(64, 'F') + ", got " + digest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // expected_sha256 is set per case; the path cases carry a valid digest so that only the path
    // can be at fault.
    dravik.spec.expected_sha256 = c.expected;
    Result<ManagedAppBundleStatus> status = prepare_bundle_from_path(dravik.spec, c.source);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), c.error);
    // No refusal, whether of the path or of the digest, leaves anything in the versioned folder.
    EXPECT_TRUE(dravik.folder_names().empty());
  }
}

// A FIFO where the receipt goes stops the preparation with the receipt's
// path in the error, not with the operating system's words alone.
TEST(BundlePrepareTest, FifoAtTheReceiptIsNamedInTheError) {
  PreparedDravik dravik;
  fs::create_directories(dravik.folder);
  // The versioned folder must exist before mkfifo can put the FIFO at the receipt's path.
  ASSERT_EQ(::mkfifo(dravik.receipt.c_str(), 0600), 0);
  Result<ManagedAppBundleStatus> status = prepare_bundle_from_path(dravik.spec, dravik.source);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(),
            "failed to write " + dravik.receipt.string() + ": Invalid argument (os error 22)");
}

TEST(BundlePrepareTest, SourceRewrittenAfterItsCheckIsNeverPrepared) {
  PreparedDravik dravik;
  // An older prepared file of the same version stays as it was.
  write_file(dravik.target, "older bundle");
  // The callback rewrites the source after it passed its first check; the error reports the digest
  // of the swapped bytes, so the bytes that are copied are hashed and compared as well.
  Result<ManagedAppBundleStatus> status = prepare_bundle_with_pause(
      dravik.spec, dravik.source, [&] { write_file(dravik.source, "swapped bytes"); });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Dravik bundle sha256 mismatch: expected " +
                                upper(sha256_hex(kPackage)) + ", got " +
                                sha256_hex("swapped bytes"));
  // The failed copy leaves an older prepared file of the same version untouched, with no receipt
  // or temporary file beside it.
  EXPECT_EQ(read_file(dravik.target), "older bundle");
  EXPECT_EQ(dravik.folder_names(), std::vector<std::string>{"Dravik-Setup.exe"});

  // Without the older file nothing at all remains.
  fs::remove(dravik.target);
  // The source is restored so that the second run passes its first check again before the callback
  // swaps it.
  write_file(dravik.source, kPackage);
  status = prepare_bundle_with_pause(dravik.spec, dravik.source,
                                     [&] { write_file(dravik.source, "swapped bytes"); });
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(dravik.folder_names().empty());
}

TEST(BundlePrepareTest, SourceRenamedAwayAfterItsCheckPreparesTheCheckedBytes) {
  PreparedDravik dravik;
  const fs::path other = sandbox().root() / "other";
  write_file(other, "other bytes");
  Result<ManagedAppBundleStatus> status =
      prepare_bundle_with_pause(dravik.spec, dravik.source, [&] { fs::rename(other, dravik.source); });
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(read_file(dravik.target), kPackage);
}

TEST(BundlePrepareTest, PreparingAgainReplacesFileAndReceipt) {
  PreparedDravik dravik;
  write_file(dravik.target, "older bundle");
  // The old receipt's installed_at of 0 must not survive; the last check confirms that line is
  // gone.
  write_file(dravik.receipt, "{\"installed_at\": 0}\n");
  ASSERT_TRUE(prepare_bundle_from_path(dravik.spec, dravik.source).ok());
  EXPECT_EQ(read_file(dravik.target), kPackage);
  EXPECT_NE(read_file(dravik.receipt).find("\"sha256\": \"" + sha256_hex(kPackage)),
            std::string::npos);
  EXPECT_EQ(read_file(dravik.receipt).find("\"installed_at\": 0\n"), std::string::npos);
}

TEST(BundlePrepareTest, OnlyProgramsGetTheExecuteBit) {
  struct Case {
    BundleKind kind;
    std::string name;
    mode_t source_mode;
    mode_t want;
  };
  // The source's own mode bits are never carried over: executables always get 0755; among these
  // installers only names ending in .exe, in either letter case, get 0755, and the rest get 0644
  // even from a 0755 source.
  const Case cases[] = {
      {BundleKind::kExecutable, "claude.exe", 0644, 0755},
      {BundleKind::kExecutable, "claude", 0600, 0755},
      {BundleKind::kInstaller, "Dravik-Setup.exe", 0644, 0755},
      {BundleKind::kInstaller, "SETUP.EXE", 0600, 0755},
      // Packages and archives are only read, whatever the source's bits.
      {BundleKind::kInstaller, "codex.msixbundle", 0755, 0644},
      {BundleKind::kInstaller, "setup.exe.zip", 0755, 0644},
      {BundleKind::kArchiveInstaller, "hermes-agent-offline.zip", 0755, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManagedBundleSpec spec = sample_spec(c.kind, c.name);
    spec.expected_sha256 = sha256_hex(kPackage);
    const fs::path source = sandbox().root() / "sources" / c.name;
    write_file(source, kPackage);
    // The octal mode can be cast to fs::perms because its enumerators use the POSIX permission bit
    // values.
    fs::permissions(source, static_cast<fs::perms>(c.source_mode));
    Result<ManagedAppBundleStatus> status = prepare_bundle_from_path(spec, source);
    ASSERT_TRUE(status.ok()) << status.error();
    // On success executable_path is the prepared target, so its mode is the one under test.
    EXPECT_EQ(file_mode(*status->executable_path), c.want);
  }
}

TEST(BundlePrepareTest, VerifiedExecutableIsLaunchable) {
  ManagedBundleSpec spec = sample_spec(BundleKind::kExecutable, "claude.exe");
  spec.expected_sha256 = sha256_hex(kPackage);
  const fs::path source = sandbox().root() / "claude.exe";
  write_file(source, kPackage);
  Result<ManagedAppBundleStatus> status = prepare_bundle_from_path(spec, source);
  ASSERT_TRUE(status.ok()) << status.error();
  // An executable with a matching digest is also deployed and launch-ready, unlike the installer
  // above.
  EXPECT_EQ(flags_of(*status), "1 1 1 1 1 0");
  const std::string prepared = (spec.install_dir / "1.2.3" / "claude.exe").string();
  // The command starts the prepared copy, not the source, followed by --managed and --port=1.
  EXPECT_EQ(status->command, (std::vector<std::string>{prepared, "--managed", "--port=1"}));
}

}  // namespace
}  // namespace tovimera
