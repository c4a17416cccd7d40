/*
 * Checks quoting by doubling one chosen character, which PowerShell single quotes and cmd percent
 * signs both need. Also checks the fixed PowerShell argument list and its display text.
 */
#include "market/powershell_invocation.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

TEST(EscapeByDoubling, DoublesOnlyTheGivenCharacter) {
  struct Case {
    std::string_view text;
    char doubled;
    std::string_view want;
  };
  const Case cases[] = {
      {"", '\'', ""},
      {"plain", '\'', "plain"},
      {"o'neil", '\'', "o''neil"},
      {"''", '\'', "''''"},
      {"'; Remove-Item C:\\ -Recurse; '", '\'', "''; Remove-Item C:\\ -Recurse; ''"},
      {"100%", '%', "100%%"},
      {"%PATH% and 'x'", '%', "%%PATH%% and 'x'"},
      {"报告'文件", '\'', "报告''文件"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_by_doubling(c.text, c.doubled), c.want) << c.text;
}

TEST(PowershellCommand, FiveFixedArgumentsThenTheWholeScript) {
  const WindowsCommand command = powershell_command("Write-Host 'a b'; exit 3");
  EXPECT_EQ(command, (WindowsCommand{"powershell.exe", "-NoProfile", "-ExecutionPolicy", "Bypass",
                                     "-Command", "Write-Host 'a b'; exit 3"}));
  EXPECT_EQ(command_display_text(command),
            "powershell.exe -NoProfile -ExecutionPolicy Bypass -Command Write-Host 'a b'; exit 3");
  // Display text joins the arguments with one space each and adds no quoting, so empty arguments
  // leave bare spaces: {"", "x", ""} gives " x ".
  EXPECT_EQ(command_display_text({"", "x", ""}), " x ");
  EXPECT_EQ(command_display_text({}), "");
}

}  // namespace
}  // namespace tovimera
