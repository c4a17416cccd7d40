/*
 * Checks the four managed service specs: their names, the environment variable each reads for its
 * command, the placeholder each falls back to, and how an override from that variable is split
 * into words.
 */
#include "orchestrator/managed_service_spec.h"

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace tovimera {
namespace {

using testing::set_env;

// The default command each of the four specs carries and returns when no usable override is set.
const std::vector<std::string> kPlaceholder = {"cmd", "/C", "ping -t 127.0.0.1 > NUL"};

TEST(ManagedServiceSpecTest, FourServicesInOrderWithThePlaceholder) {
  std::vector<std::pair<std::string, std::string>> names;
  for (const ManagedServiceSpec& spec : managed_service_specs()) {
    names.emplace_back(spec.name, spec.command_env);
    EXPECT_EQ(spec.default_command, kPlaceholder) << spec.name;
    EXPECT_EQ(spec.command(), kPlaceholder) << spec.name;
  }
  EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{
                       {"proxy-core", "VIMERA_PROXY_CMD"},
                       {"switch-core", "VIMERA_SWITCH_CMD"},
                       {"codex-bundle", "VIMERA_CODEX_CMD"},
                       {"openclaw-bundle", "VIMERA_OPENCLAW_CMD"}}));
}

TEST(ManagedServiceSpecTest, OverrideIsSplitAtWhiteSpaceAndReadAtEveryCall) {
  struct Case {
    std::string value;
    std::vector<std::string> want;
  };
  // Blank, empty and invalid UTF-8 values fall back to the placeholder; Unicode spaces such as
  // U+3000 and U+00A0 split words like ASCII ones; quotes are not honoured, so a quoted path with
  // a space splits into two words.
  const Case cases[] = {
      {"   \t ", kPlaceholder},
      {"", kPlaceholder},
      {"\xFF tool", kPlaceholder},  // not valid text
      {"tool.exe   --a    --b", {"tool.exe", "--a", "--b"}},
      {" \u3000tool.exe\u00A0--a\n--b\u2003", {"tool.exe", "--a", "--b"}},
      {"\"C:\\Program Files\\x.exe\" --y", {"\"C:\\Program", "Files\\x.exe\"", "--y"}},
  };
  // Index 1 is switch-core, by the order checked above; the spec is copied once before the loop,
  // so each case shows that command() reads the variable again at every call.
  const ManagedServiceSpec switch_core = managed_service_specs()[1];
  for (const Case& c : cases) {
    set_env("VIMERA_SWITCH_CMD", c.value);
    EXPECT_EQ(switch_core.command(), c.want) << c.value;
  }
}

}  // namespace
}  // namespace tovimera
