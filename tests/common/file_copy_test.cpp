/*
 * Tests copy_file_if_changed against copy_file_atomically. For every prepared target state, both
 * must report the same outcome. The target may stay untouched only when it already is a plain file
 * with the source's bytes and permissions. run_write prepares the target with each setup, runs one
 * write, and reports the outcome and whether the target stayed untouched.
 */
#include "common/file_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "support/repeated_write.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::file_with;
using testing::sandbox;
using testing::write_file;

// Source content; the cases vary the target's bytes, length and mode against it.
constexpr char kShim[] = "#!/bin/sh\nexec claude\n";

TEST(CopyFileIfChanged, LeavesATargetThatIsAlreadyTheCopyElseCopies) {
  struct Case {
    const char* name;
    testing::WriteSetup setup;
    bool untouched;
  };
  // Only the exact plain copy stays untouched. A symlink to equal bytes, or an equal file with a
  // second hard link, is still rewritten.
  const Case cases[] = {
      {"the copy", file_with(kShim, 0755), true},
      {"same size, other bytes", file_with("#!/bin/sh\nexec claudf\n", 0755), false},
      {"other permissions", file_with(kShim, 0644), false},
      {"longer", file_with(std::string(kShim) + "\n", 0755), false},
      {"no target yet", [](const fs::path&) {}, false},
      // The copy replaces the link, never the file it names.
      {"a link to the same bytes",
       [](const fs::path& target) {
         // The relative link "beside" resolves inside the target's own folder.
         file_with(kShim, 0755)(target.parent_path() / "beside");
         fs::create_symlink("beside", target);
       },
       false},
      {"with a second name",
       [](const fs::path& target) {
         file_with(kShim, 0755)(target);
         // The target now has a link count of 2.
         fs::create_hard_link(target, target.parent_path() / "beside");
       },
       false},
  };
  const fs::path source = sandbox().root() / "source" / "claude";
  file_with(kShim, 0755)(source);
  const fs::path target = sandbox().root() / "case" / "claude";
  // Each case runs both writers on a freshly prepared target, so their outcomes compare directly.
  for (const Case& c : cases) {
    const testing::WriteRun ours =
        testing::run_write(target, c.setup, [&] { return copy_file_if_changed(source, target); });
    const testing::WriteRun plain =
        testing::run_write(target, c.setup, [&] { return copy_file_atomically(source, target); });
    EXPECT_EQ(ours.outcome, plain.outcome) << c.name;
    EXPECT_EQ(ours.untouched, c.untouched) << c.name;
  }

  // A missing source fails as the plain copy does and leaves the target.
  const testing::WriteRun missing = testing::run_write(target, file_with(kShim, 0755), [&] {
    return copy_file_if_changed(sandbox().root() / "gone", target);
  });
  // The outcome's first entry holds the ENOENT text from the missing source.
  EXPECT_EQ(missing.outcome[0], "No such file or directory (os error 2)");
  EXPECT_TRUE(missing.untouched);
}

}  // namespace
}  // namespace tovimera
