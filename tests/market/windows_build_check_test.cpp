/*
 * Tests the Windows build gate. parse_windows_build_number accepts only an unsigned decimal with
 * an optional single leading plus that fits in 32 bits. check_codex_windows_build returns the
 * refusal text for builds below 19041 and std::nullopt otherwise. An override in kOverride that
 * parses once surrounding whitespace is trimmed decides on its own, with no recorded operation.
 * Otherwise the one PowerShell build query is made, and only a clean, parseable answer below 19041
 * refuses.
 */
#include "market/windows_build_check.h"

#include <gtest/gtest.h>

#include "platform/installer_script_runs.h"
#include "support/recording_installer_operations.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

using testing::RecordingInstallerOperations;
using testing::set_env;

constexpr const char* kOverride = "TOVIMERA_WINDOWS_BUILD_NUMBER";

// The exact refusal for a build; the number is shown as parsed, so an override of +7601 reads
// 7601.
std::string refusal(std::string_view build) {
  return "当前 Windows build " + std::string(build) +
         " 不支持 Codex，需升级到 Windows 10 2004 / build 19041 或更高版本后再安装";
}

TEST(ParseWindowsBuildNumber, UnsignedDecimalWithOptionalPlus) {
  // 4294967295 is the largest uint32_t and one more is refused; leading zeros pass, while a second
  // plus, any minus, blanks inside or around, and full-width digits all fail.
  const std::pair<std::string_view, std::optional<uint32_t>> cases[] = {
      {"19041", 19041u},        {"+19041", 19041u},     {"0", 0u},
      {"0019041", 19041u},      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt}, {"99999999999999999999", std::nullopt},
      {"", std::nullopt},       {"+", std::nullopt},    {"++1", std::nullopt},
      {"-1", std::nullopt},     {"-0", std::nullopt},   {"19 041", std::nullopt},
      {" 19041", std::nullopt}, {"abc", std::nullopt},  {"19041a", std::nullopt},
      {"１９０４１", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(parse_windows_build_number(text), want) << "'" << text << "'";
  }
}

TEST(CheckCodexWindowsBuild, OverrideDecidesWithoutAskingWindows) {
  // Surrounding spaces, tabs and newlines are trimmed from the override before parsing, unlike the
  // parser itself, which refuses " 19041".
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"0", refusal("0")},
      {"19040", refusal("19040")},
      {"19041", std::nullopt},
      {"+19041", std::nullopt},
      {" 19041 ", std::nullopt},
      {"\t22631\n", std::nullopt},
      {"+7601", refusal("7601")},
  };
  for (const auto& [value, want] : cases) {
    set_env(kOverride, value);
    RecordingInstallerOperations operations;
    // The query would answer build 10, so a refusal from the query would show; calls being empty
    // proves it was not made.
    operations.build_query_answer = ProcessOutput{0, "10\n", ""};
    EXPECT_EQ(check_codex_windows_build(operations), want) << "'" << value << "'";
    EXPECT_TRUE(operations.calls.empty()) << value;
  }
}

TEST(CheckCodexWindowsBuild, UnusableOverrideLeavesItToTheQuery) {
  // Overrides that fail to parse, including empty, all-blank and overflowing ones, are ignored.
  for (const char* value : {"abc", "-19041", "19 041", "4294967296", "", "   "}) {
    set_env(kOverride, value);
    RecordingInstallerOperations operations;
    // The trailing CRLF is trimmed, so 19040 parses and is refused.
    operations.build_query_answer = ProcessOutput{0, "19040\r\n", ""};
    EXPECT_EQ(check_codex_windows_build(operations), refusal("19040")) << "'" << value << "'";
    // only_call requires exactly one recorded operation.
    const testing::RecordedOperation& call = operations.only_call();
    EXPECT_EQ(call.operation, "query_windows_build");
    EXPECT_EQ(call.windows_command,
              (WindowsCommand{"powershell.exe", "-NoProfile", "-Command",
                              "(Get-CimInstance Win32_OperatingSystem).BuildNumber"}));
  }
}

TEST(CheckCodexWindowsBuild, OnlyAClearAnswerBelow19041Refuses) {
  struct Case {
    const char* name;
    Result<ProcessOutput> answer;
    std::optional<std::string> want;
  };
  // Any unclear answer allows the install: a spawn error, a non-zero exit code even with a number
  // on stdout, empty or worded output, or bytes that are not valid UTF-8; stderr does not matter.
  const Case cases[] = {
      {"no answer", Error{"No such file or directory (os error 2)"}, std::nullopt},
      {"failed query", ProcessOutput{1, "19040", ""}, std::nullopt},
      {"empty output", ProcessOutput{0, "", ""}, std::nullopt},
      {"words", ProcessOutput{0, "BuildNumber: 19040\r\n", ""}, std::nullopt},
      {"invalid utf-8", ProcessOutput{0, "1904\xff", ""}, std::nullopt},
      {"old build", ProcessOutput{0, "  17763\r\n", "warning"}, refusal("17763")},
      {"new build", ProcessOutput{0, "22631\r\n", ""}, std::nullopt},
      {"zero", ProcessOutput{0, "0", ""}, refusal("0")},
  };
  for (const Case& c : cases) {
    RecordingInstallerOperations operations;
    operations.build_query_answer = c.answer;
    EXPECT_EQ(check_codex_windows_build(operations), c.want) << c.name;
    // Every case, refused or allowed, makes exactly one query.
    EXPECT_EQ(operations.calls.size(), 1u) << c.name;
  }
}

}  // namespace
}  // namespace tovimera
