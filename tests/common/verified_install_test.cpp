#include "common/verified_install.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <thread>

#include "common/sha256.h"
#include "common/unique_fd.h"
#include "support/file_mode.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

using testing::file_mode;
using testing::read_file;
using testing::sandbox;
using testing::write_file;

constexpr std::string_view kContent = "#!/bin/sh\necho verified\n";

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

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
  const Case cases[] = {
      {"executable from a plain file", 0600, kExecutableFileMode, 0755},
      {"executable from a group-writable file", 0775, kExecutableFileMode, 0755},
      {"the source's own bits", 0750, kSourceFileMode, 0750},
      {"a fixed plain mode", 0755, InstallMode{0644}, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = sandbox().root() / "bin" / "1.0" / "tool";
    Result<VerifiedInstall> installed = install_verified_file(
        source_with_mode(c.source_mode), target, sha256_hex(kContent), c.mode);
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_TRUE(installed->matched);
    EXPECT_EQ(installed->sha256, sha256_hex(kContent));
    EXPECT_EQ(read_file(target), kContent);
    EXPECT_EQ(file_mode(target), c.want);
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
  EXPECT_FALSE(installed->matched);
  EXPECT_EQ(installed->sha256, sha256_hex(kContent));
  EXPECT_EQ(read_file(target), "earlier");
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"tool"});
}

TEST(VerifiedInstall, SourceChangedAfterItsCheckNeverLands) {
  // A pipe in the source's place hands the check one content and the copy
  // another: the copy's own hash refuses it.
  const fs::path source = sandbox().root() / "swapped";
  ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);
  std::thread writer([&] {
    // A reader that closed just as this side opened makes the write fail
    // (EPIPE, not a signal): the content is then offered again.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    for (std::string_view content : {kContent, std::string_view("#!/bin/sh\nevil\n")}) {
      for (bool delivered = false; !delivered;) {
        const UniqueFd fd(::open(source.c_str(), O_WRONLY | O_CLOEXEC));
        if (!fd) return;
        delivered = ::write(fd.get(), content.data(), content.size()) ==
                    static_cast<ssize_t>(content.size());
      }
    }
  });
  const fs::path target = sandbox().root() / "bin" / "tool";
  Result<VerifiedInstall> installed =
      install_verified_file(source, target, sha256_hex(kContent), kExecutableFileMode);
  writer.join();
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_FALSE(installed->matched);
  EXPECT_NE(installed->sha256, sha256_hex(kContent));
  EXPECT_FALSE(fs::exists(target));
  if (fs::exists(target.parent_path())) EXPECT_TRUE(names_in(target.parent_path()).empty());
}

TEST(VerifiedInstall, ErrorsCarryTheSystemText) {
  const std::string digest = sha256_hex(kContent);
  EXPECT_EQ(install_verified_file(sandbox().root() / "missing", sandbox().root() / "t", digest,
                                  kExecutableFileMode)
                .error(),
            "No such file or directory (os error 2)");
  write_file(sandbox().root() / "blocked", "a file, not a folder");
  EXPECT_EQ(install_verified_file(source_with_mode(0755), sandbox().root() / "blocked" / "t",
                                  digest, kExecutableFileMode)
                .error(),
            "Not a directory (os error 20)");
}

}  // namespace
}  // namespace tovimera
