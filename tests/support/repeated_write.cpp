/*
 * Runs one write against a target whose folder is wiped and rebuilt by the given setup. It reports
 * the write's status, the state of the target and of "beside", whether the target is a link, and
 * whether the target's inode survived the write.
 */
#include "support/repeated_write.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/file_state.h"
#include "support/sandbox.h"

namespace tovimera::testing {
namespace {

namespace fs = std::filesystem;

// The file's inode, links followed; 0 when nothing is there.
ino_t inode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

WriteSetup file_with(std::string text, mode_t mode) {
  return [text = std::move(text), mode](const fs::path& target) {
    write_file(target, text);
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
  };
}

WriteRun run_write(const fs::path& target, const WriteSetup& setup,
                   const std::function<Status()>& write) {
  const fs::path folder = target.parent_path();
  // Removing the whole folder first keeps leftovers of an earlier run, such as a link or a
  // "beside" file, from changing this run's outcome.
  fs::remove_all(folder);
  fs::create_directories(folder);
  setup(target);
  const ino_t before = inode_of(target);
  const Status written = write();
  WriteRun run;
  run.outcome = {written.ok() ? "ok" : written.error(), file_state(target),
                 file_state(folder / "beside"), fs::is_symlink(target) ? "link" : "no link"};
  // An inode of 0 means nothing existed before, so a newly created file never counts as untouched.
  // A write that swaps in a file with a new inode also fails this check.
  run.untouched = before != 0 && inode_of(target) == before;
  return run;
}

}  // namespace tovimera::testing
