#include "startup/app_data_folders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/env.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

using testing::set_env;
using testing::unset_env;

void set_or_unset(const char* name, const std::optional<std::string>& value) {
  value ? set_env(name, *value) : unset_env(name);
}

TEST(ProvideAppDataFolders, FillsOnlyUnsetVariablesFromXdgFolders) {
  struct Case {
    std::optional<std::string> local, roaming, xdg_data, xdg_config;
    std::string want_local, want_roaming;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, "/x/data", "/x/config", "/x/data", "/x/config"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "/h/.local/share", "/h/.config"},
      // An empty XDG value means its default.
      {std::nullopt, std::nullopt, "", "", "/h/.local/share", "/h/.config"},
      // Values the user set stay, even empty ones.
      {"/mine/local", "", "/x/data", "/x/config", "/mine/local", ""},
  };
  for (const Case& c : cases) {
    set_env("HOME", "/h");
    set_or_unset("LOCALAPPDATA", c.local);
    set_or_unset("APPDATA", c.roaming);
    set_or_unset("XDG_DATA_HOME", c.xdg_data);
    set_or_unset("XDG_CONFIG_HOME", c.xdg_config);
    provide_app_data_folders();
    EXPECT_EQ(raw_env("LOCALAPPDATA"), c.want_local);
    EXPECT_EQ(raw_env("APPDATA"), c.want_roaming);
  }
}

}  // namespace
}  // namespace tovimera
