// Detached launches for real: the Codex home an app is given, the refusals,
// and the Store app that only the package registry can start.
#include "orchestrator/detached_launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "codex/codex_homes.h"
#include "market/codex_store_app.h"
#include "platform/file_appears.h"
#include "platform/linux_installer_operations.h"
#include "service_fixture.h"
#include "support/error_of.h"
#include "support/recording_installer_operations.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::error_of;
using testing::read_file;
using testing::sandbox;
using testing::set_env;

TEST(LaunchDetachedApp, TheAppGetsTheSystemsCodexHomeNeverAPersonalOne) {
  const fs::path team_home = sandbox().root() / "team codex";
  const struct {
    const char* what;
    std::optional<std::string> variable;
    fs::path expected;
  } cases[] = {
      {"unset", std::nullopt, default_managed_codex_home()},
      {"a folder of its own", team_home.string(), team_home},
      {"the user's own .codex", (sandbox().home() / ".codex").string(),
       default_managed_codex_home()},
      {"a .codex anywhere", (sandbox().root() / "elsewhere" / ".codex").string(),
       default_managed_codex_home()},
  };
  LinuxInstallerOperations operations;
  int run = 0;
  for (const auto& c : cases) {
    if (c.variable) {
      set_env("TOVIMERA_CODEX_HOME", *c.variable);
    } else {
      testing::unset_env("TOVIMERA_CODEX_HOME");
    }
    const fs::path marker = sandbox().root() / ("marker-" + std::to_string(++run));
    const fs::path app =
        testing::codex_home_reporting_app(sandbox().root() / "bin" / "app", marker);
    Result<uint32_t> pid = launch_detached_app(operations, {app.string(), "--ignored"});
    ASSERT_TRUE(pid.ok()) << c.what << ": " << pid.error();
    EXPECT_GT(*pid, 0u) << c.what;
    ASSERT_TRUE(testing::file_appears(marker)) << c.what;
    EXPECT_EQ(read_file(marker), c.expected.string() + "\n" + c.expected.string() + "\n")
        << c.what;
  }
}

TEST(LaunchDetachedApp, Refusals) {
  LinuxInstallerOperations operations;
  EXPECT_EQ(error_of(launch_detached_app(operations, {})), "launch command is empty");
  const std::string missing = (sandbox().root() / "no-such-app").string();
  EXPECT_EQ(error_of(launch_detached_app(operations, {missing, "--x"})),
            "failed to launch " + missing + ": " +
                ChildProcess::spawn({.command = {missing}}).error());
  // The Store app's target with nothing registered under it.
  EXPECT_EQ(error_of(launch_detached_app(operations,
                                         explorer_open_command(codex_store_shell_target()))),
            "failed to launch explorer.exe: no app is registered as "
            "OpenAI.Codex_2p2nqsd0c76g0!App");
}

TEST(LaunchDetachedApp, TheCodexShellTargetGoesToTheStoreLaunch) {
  testing::RecordingInstallerOperations operations;
  const WindowsCommand command = explorer_open_command(codex_store_shell_target());
  Result<uint32_t> pid = launch_detached_app(operations, command);
  ASSERT_TRUE(pid.ok()) << pid.error();
  EXPECT_EQ(*pid, 4242u);
  const testing::RecordedOperation& call = operations.only_call();
  EXPECT_EQ(call.operation, "launch_store_app");
  EXPECT_EQ(std::get<StoreAppLaunch>(call.arguments),
            StoreAppLaunch{"OpenAI.Codex_2p2nqsd0c76g0!App"});
  EXPECT_EQ(call.windows_command, command);

  // explorer.exe with a program: that program, through the same operations.
  operations.calls.clear();
  const std::string setup = (sandbox().root() / "Setup.exe").string();
  ASSERT_TRUE(launch_detached_app(operations, {"explorer.exe", setup}).ok());
  EXPECT_EQ(operations.only_call().operation, "launch_setup_program");
  EXPECT_EQ(std::get<SetupProgram>(operations.only_call().arguments), SetupProgram{setup});
}

}  // namespace
}  // namespace tovimera
