/*
 * Turns an installer's output into one line a user can read. The first non-empty of summary,
 * standard error and standard output is flattened to a single line. For codex three recognisers
 * are tried in order (a reported build number, a mention of the required version, an
 * Add-AppxPackage failure), and the first that matches supplies the text. Otherwise the flattened
 * line is cut with leading_scalar_values to kDetailLimit.
 */
#include "market/installer_failure_detail.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "common/ascii_case.h"
#include "common/text.h"
#include "market/windows_build_check.h"

namespace tovimera {
namespace {

constexpr size_t kDetailLimit = 600;
// 19041 is the first accepted build, matching the script's "-lt 19041" check.
constexpr uint32_t kLastUnsupportedBuild = 19040;
constexpr std::string_view kBuildMarker = "current build:";
constexpr std::string_view kAppxFailure = "Add-AppxPackage failed";
constexpr std::string_view kAppxFailureWithColon = "Add-AppxPackage failed:";
constexpr std::string_view kUnsupportedVersion =
    "当前 Windows 版本不支持 Codex，需升级到 Windows 10 2004 / build 19041 或更高版本后再安装";
constexpr std::string_view kAppxFailureWithoutWords = "Windows Appx 部署失败，请查看诊断日志";
constexpr std::string_view kNoDetail = "安装程序退出但没有返回详细错误，请查看诊断日志";

std::string limited(std::string_view text) {
  return std::string(leading_scalar_values(text, kDetailLimit));
}

// The build named after "current build:", when its digits fit 32 bits.
std::optional<uint32_t> reported_build(std::string_view line) {
  // Only a lowercased copy is searched, so "Current Build:" matches too; the found offset is then
  // applied to the original line. "current build: 18363" gives 18363; no digits, or digits beyond
  // 32 bits, give none.
  const size_t marker = ascii_lowercase(line).find(kBuildMarker);
  if (marker == std::string::npos) return std::nullopt;
  const std::string_view rest = trim_white_space(line.substr(marker + kBuildMarker.size()));
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  uint32_t build = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + digits, build);
  if (digits == 0 || error != std::errc()) return std::nullopt;
  return build;
}

// The Store's own words: the text between the first marker and the next.
std::string appx_failure_words(std::string_view line) {
  // Because the lines were flattened, the ActivityId and log lines that follow the first marker
  // stay in the piece until any second marker. "Add-AppxPackage failed: X ... Add-AppxPackage
  // failed: Y" keeps "X ...".
  const size_t first = line.find(kAppxFailureWithColon);
  if (first == std::string::npos) return std::string(kAppxFailureWithoutWords);
  std::string_view piece = line.substr(first + kAppxFailureWithColon.size());
  piece = piece.substr(0, piece.find(kAppxFailureWithColon));
  piece = trim_white_space(piece);
  if (piece.empty()) return std::string(kAppxFailureWithoutWords);
  return limited(piece);
}

std::optional<std::string> codex_detail(std::string_view line) {
  // The script's own too-old message names "Windows 10 2004" and "build 19041" too, so if its
  // build number cannot be read, the second check still gives the unsupported-version text.
  if (std::optional<uint32_t> build = reported_build(line); build && *build <= kLastUnsupportedBuild) {
    return unsupported_windows_build_text(*build);
  }
  if (line.find("Windows 10 2004") != std::string_view::npos ||
      line.find("build 19041") != std::string_view::npos) {
    return std::string(kUnsupportedVersion);
  }
  if (line.find(kAppxFailure) != std::string_view::npos) return appx_failure_words(line);
  return std::nullopt;
}

}  // namespace

// Lines are split on '\n' only; "  a\n\n b \n" gives "a b".
std::string flatten_lines(std::string_view text) {
  std::string flat;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = trim_white_space(text.substr(0, end));
    if (!line.empty()) {
      if (!flat.empty()) flat += ' ';
      flat += line;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return flat;
}

std::string installer_failure_detail(std::string_view app_id, std::string_view summary,
                                     std::string_view standard_error,
                                     std::string_view standard_output) {
  // Emptiness is judged before flattening, so a summary of only blanks still wins over the streams
  // and ends as kNoDetail.
  std::string_view raw = summary;
  if (raw.empty()) raw = standard_error;
  if (raw.empty()) raw = standard_output;
  const std::string line = flatten_lines(raw);
  if (app_id == "codex") {
    if (std::optional<std::string> detail = codex_detail(line)) return std::move(*detail);
  }
  if (line.empty()) return std::string(kNoDetail);
  return limited(line);
}

}  // namespace tovimera
