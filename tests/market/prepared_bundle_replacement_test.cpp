// The update's folder swap with one of its renames made to fail: the old
// versioned folder must survive every failure whole.
#include "market/prepared_bundle_replacement.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "bundle_fixtures.h"
#include "common/sha256.h"
#include "market/app_file_lock.h"
#include "market/prepared_bundle_replacement_internal.h"
#include "support/eventually.h"
#include "support/lock_waiter.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sandbox;
using testing::write_file;

// Distinct contents let each check tell whether the old or the new setup program sits in the
// versioned folder.
constexpr std::string_view kOld = "the old setup program";
constexpr std::string_view kNew = "the new setup program";

// An installer spec whose 1.2.3 folder holds the old program and a manifest, plus a downloaded
// source holding the new program. The expected digest is the new program's, so the source
// verifies.
struct OldDravik {
  ManagedBundleSpec spec = testing::sample_spec(BundleKind::kInstaller, "Dravik-Setup.exe");
  fs::path folder = spec.install_dir / "1.2.3";
  fs::path source = sandbox().root() / "downloads" / "Dravik-Setup.exe";

  OldDravik() {
    spec.expected_sha256 = sha256_hex(kNew);
    write_file(folder / "Dravik-Setup.exe", kOld);
    write_file(folder / "dravik-bundle.json", "{}");
    write_file(source, kNew);
  }

  std::vector<std::string> install_dir_names() const { return testing::names_in(spec.install_dir); }
};

// A rename that fails with `code` whenever `fails` says so, else renames.
FolderRename failing_when(std::function<bool(const fs::path&, const fs::path&)> fails,
                          std::errc code) {
  // A failing rename returns the error without moving anything, so both paths stay as they were.
  // Any other rename goes through fs::rename and returns its error.
  return [fails = std::move(fails), code](const fs::path& from, const fs::path& to) {
    if (fails(from, to)) return std::make_error_code(code);
    std::error_code error;
    fs::rename(from, to, error);
    return error;
  };
}

TEST(ReplacePreparedBundle, SwapsTheFolderAndLeavesNothingElse) {
  OldDravik dravik;
  // This stray folder inside the old version is gone afterwards, so the whole folder is swapped,
  // not merged.
  write_file(dravik.folder / "CodexLooseApp" / "payload", "staged beside the old package");
  Result<ManagedAppBundleStatus> status = replace_prepared_bundle(dravik.spec, dravik.source);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->executable_path, (dravik.folder / "Dravik-Setup.exe").string());
  EXPECT_EQ(status->source_path, dravik.source.string());
  EXPECT_TRUE(status->verified);
  EXPECT_EQ(read_file(dravik.folder / "Dravik-Setup.exe"), kNew);
  EXPECT_FALSE(fs::exists(dravik.folder / "CodexLooseApp"));
  // No staging folder and no moved-aside folder remains in the install folder.
  EXPECT_EQ(dravik.install_dir_names(), std::vector<std::string>{"1.2.3"});
}

TEST(ReplacePreparedBundle, WithoutAnOldFolderTheNewOneIsMovedIn) {
  OldDravik dravik;
  fs::remove_all(dravik.folder);
  ASSERT_TRUE(replace_prepared_bundle(dravik.spec, dravik.source).ok());
  EXPECT_EQ(read_file(dravik.folder / "Dravik-Setup.exe"), kNew);
  EXPECT_EQ(dravik.install_dir_names(), std::vector<std::string>{"1.2.3"});
}

TEST(ReplacePreparedBundle, EveryFailureKeepsTheOldFolderWhole) {
  // Built only to get the folder path for the expected message. Each case below builds its own
  // fixture.
  const std::string old_folder = OldDravik().folder.string();
  const struct {
    const char* what;
    std::function<bool(const fs::path&, const fs::path&)> fails;
    std::string error;
  } cases[] = {
      {"old folder cannot be moved aside",
       [](const fs::path& from, const fs::path&) { return from.filename() == "1.2.3"; },
       "failed to remove Dravik prepared bundle cache " + old_folder +
           ": Device or resource busy (os error 16)"},
      {"new folder cannot be moved in",
       [](const fs::path& from, const fs::path&) {
         // The new folder is staged beside the old one under a hidden name starting
         // ".1.2.3.staged-". Failing that rename must still leave the old folder whole and no
         // leftovers, as the checks below demand.
         return from.filename().string().rfind(".1.2.3.staged-", 0) == 0;
       },
       "Device or resource busy (os error 16)"},
  };
  // A failed move of the old folder is reported as a failure to remove the cache, with the folder
  // path. A failed move-in passes the raw OS error through.
  for (const auto& c : cases) {
    OldDravik dravik;
    const Result<ManagedAppBundleStatus> status = replace_prepared_bundle_with(
        dravik.spec, dravik.source, failing_when(c.fails, std::errc::device_or_resource_busy));
    ASSERT_FALSE(status.ok()) << c.what;
    EXPECT_EQ(status.error(), c.error) << c.what;
    EXPECT_EQ(read_file(dravik.folder / "Dravik-Setup.exe"), kOld) << c.what;
    EXPECT_EQ(read_file(dravik.folder / "dravik-bundle.json"), "{}") << c.what;
    EXPECT_EQ(dravik.install_dir_names(), std::vector<std::string>{"1.2.3"}) << c.what;
  }
}

TEST(ReplacePreparedBundle, ASourceThatFailsItsDigestChangesNothing) {
  OldDravik dravik;
  // A source that no longer matches the expected digest is refused with both digests in the
  // message, and the folder stays untouched.
  write_file(dravik.source, "tampered");
  const Result<ManagedAppBundleStatus> status = replace_prepared_bundle(dravik.spec, dravik.source);
  EXPECT_EQ(status.error(), "Dravik bundle sha256 mismatch: expected " + sha256_hex(kNew) +
                                ", got " + sha256_hex("tampered"));
  EXPECT_EQ(read_file(dravik.folder / "Dravik-Setup.exe"), kOld);
  EXPECT_EQ(dravik.install_dir_names(), std::vector<std::string>{"1.2.3"});
}

TEST(ReplacePreparedBundle, TheSwapWaitsForTheAppsFileLock) {
  OldDravik dravik;
  // This thread holds the app's file lock, so the worker's swap has to wait. eventually polls
  // until some thread waits on that mutex, and only then is the old program checked to be still in
  // place.
  std::unique_lock<std::mutex> held = lock_app_files("dravik");
  Result<ManagedAppBundleStatus> status = Error{"not run"};
  std::thread worker([&] { status = replace_prepared_bundle(dravik.spec, dravik.source); });
  EXPECT_TRUE(testing::eventually([&] { return testing::some_thread_waits_for(*held.mutex()); }))
      << "the swap never waited for the lock";
  EXPECT_EQ(read_file(dravik.folder / "Dravik-Setup.exe"), kOld);
  // Releasing the lock lets the worker finish the swap. join makes the read of status come after
  // the worker's write.
  held.unlock();
  worker.join();
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(read_file(dravik.folder / "Dravik-Setup.exe"), kNew);
}

}  // namespace
}  // namespace tovimera
