/*
 * Tests installer_failure_detail, which turns an installer's summary, standard error and standard
 * output into one short line for the user. The first source with text after flatten_lines wins,
 * checked in that order, and the result is cut at 600 characters. Only the app id "codex" gets the
 * Windows-build and Appx explanations; other ids get their text plain. With no text at all, it
 * returns kNoDetail.
 */
#include "market/installer_failure_detail.h"

#include <gtest/gtest.h>

#include "market/windows_build_check.h"

namespace tovimera {
namespace {

constexpr const char* kNoDetail = "安装程序退出但没有返回详细错误，请查看诊断日志";
constexpr const char* kUnsupportedVersion =
    "当前 Windows 版本不支持 Codex，需升级到 Windows 10 2004 / build 19041 或更高版本后再安装";
constexpr const char* kAppxWithoutWords = "Windows Appx 部署失败，请查看诊断日志";

// Builds test texts whose length is an exact count of pieces.
std::string repeated(std::string_view piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(FlattenLines, TrimsEachLineAndDropsBlankOnes) {
  // Each line is trimmed, blank lines are dropped, and the rest are joined with one space. A \r is
  // trimmed only at a line's end, so a lone \r inside a line stays. The ideographic space U+3000
  // is trimmed too.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"one", "one"},
      {"first\n\n  second  \r\n\n\tthird\n", "first second third"},
      {"a\r\nb\rc", "a b\rc"},
      {"\n \n\r\n", ""},
      {"  中文  \n\u3000全角\u3000", "中文 全角"},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(flatten_lines(text), want) << ::testing::PrintToString(text);
  }
}

TEST(InstallerFailureDetail, SourceOrderAndFlattening) {
  const struct {
    std::string_view summary, standard_error, standard_output, want;
  } cases[] = {
      {"from summary", "from stderr", "from stdout", "from summary"},
      {"", "from stderr", "from stdout", "from stderr"},
      {"", "", "from stdout", "from stdout"},
      {"", "", "", kNoDetail},
      {"", "line one\n\n\nline two\n\n\nline three", "", "line one line two line three"},
      {"", "\n \n", "", kNoDetail},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(installer_failure_detail("dravik", c.summary, c.standard_error, c.standard_output),
              c.want)
        << c.summary << "|" << c.standard_error << "|" << c.standard_output;
  }
}

TEST(InstallerFailureDetail, CutAfterTheSixHundredthCharacter) {
  // 601 copies of a three-byte character give 600, so the limit counts characters, not bytes.
  EXPECT_EQ(installer_failure_detail("openclaw", "", repeated("中", 601), ""), repeated("中", 600));
  EXPECT_EQ(installer_failure_detail("openclaw", "", repeated("x", 600), ""), repeated("x", 600));
  // "ab\n" × 300 flattens to 899 characters. The first 600 end with a space, so nothing is trimmed
  // after the cut.
  EXPECT_EQ(installer_failure_detail("openclaw", "", repeated("ab\n", 300), ""),
            repeated("ab ", 200));
  EXPECT_EQ(installer_failure_detail("codex", "", "", repeated("é", 700)), repeated("é", 600));
}

TEST(InstallerFailureDetail, CodexExplanations) {
  const std::string long_words = repeated("字", 650);
  // For codex, a case-insensitive "current build:" followed by blanks and digits (leading zeros
  // allowed) becomes unsupported_windows_build_text when the number is below 19041. A number too
  // big for 32 bits leaves the text unchanged. Text after the first "Add-AppxPackage failed:", up
  // to the next such marker, is flattened and cut. A marker with no words after it gives
  // kAppxWithoutWords.
  const struct {
    std::string_view what;
    std::string summary;
    std::string want;
  } cases[] = {
      {"build refusal of the Store script",
       "Codex Store package requires Windows 10 2004 / build 19041 or later; current build: 18363",
       unsupported_windows_build_text(18363)},
      {"marker in any letter case, no blank", "CURRENT BUILD:19040 reported",
       unsupported_windows_build_text(19040)},
      {"leading zeros", "current build:\t0000017763", unsupported_windows_build_text(17763)},
      {"build 19041 is not caught by the first test",
       "Codex Store package requires Windows 10 2004 / build 19041 or later; current build: 19041",
       kUnsupportedVersion},
      {"too large for 32 bits", "current build: 4294967296", "current build: 4294967296"},
      {"no digits", "current build: unknown; see build 19041", kUnsupportedVersion},
      {"version words are case-sensitive", "needs windows 10 2004", "needs windows 10 2004"},
      {"Store words between the first and second marker",
       "Add-AppxPackage failed: Deployment failed with HRESULT: 0x80073CF3\nActivityId: 1f2e\n"
       "Add-AppxPackage failed: second",
       "Deployment failed with HRESULT: 0x80073CF3 ActivityId: 1f2e"},
      {"marker without colon", "Add-AppxPackage failed without words", kAppxWithoutWords},
      {"marker with nothing after it", "Add-AppxPackage failed:   ", kAppxWithoutWords},
      {"Store words cut", "Add-AppxPackage failed: " + long_words, repeated("字", 600)},
      {"anything else", "App package not found: /p/codex.msix",
       "App package not found: /p/codex.msix"},
      {"nothing", "", kNoDetail},
  };
  // Build 19041 itself and an unreadable number still end at kUnsupportedVersion through the other
  // version test. The same version words in lower case pass through unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(installer_failure_detail("codex", c.summary, "", ""), c.want) << c.what;
  }
}

TEST(InstallerFailureDetail, OnlyCodexGetsExplanations) {
  for (const char* line : {"current build: 18363", "needs Windows 10 2004",
                           "Add-AppxPackage failed: x"}) {
    // The id must match exactly: "Codex" gets every line back unchanged, just like hermes_agent.
    EXPECT_EQ(installer_failure_detail("Codex", "", line, ""), line);
    EXPECT_EQ(installer_failure_detail("hermes_agent", "", line, ""), line);
  }
}

}  // namespace
}  // namespace tovimera
