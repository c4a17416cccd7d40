/*
 * Turns one app's profile refresh into a single status line for the end of an install or update.
 * Each supported app id selects a refresher call and its three line texts. refresh_line then picks
 * the success, signed-out or failure form from the call's result. A null refresher or an
 * unsupported id gives no line, and in that case no refresher call is made.
 */
#include "market/market_profile_refresher.h"

namespace tovimera {
namespace {

// The three lines of one app's profile.
struct RefreshLines {
  std::string_view written;     // followed by what was written
  std::string_view signed_out;  // the whole line
  std::string_view failed;      // followed by the error text
};

constexpr RefreshLines kCodexLines = {"已安装并写入 Codex 配置：",
                                      "已安装；登录后会自动写入 Codex 配置",
                                      "已安装；Codex 配置刷新失败："};
constexpr RefreshLines kOpenClawLines = {"已安装并写入 OpenClaw 配置：",
                                         "已安装；登录后会自动写入 OpenClaw 配置",
                                         "已安装；OpenClaw 配置刷新失败："};
constexpr RefreshLines kMarketLines = {
    "已安装并写入托米拉配置：", "已安装；登录后会自动写入托米拉配置", "已安装；配置刷新失败："};

// For example, a successful Codex write whose model is "m1" gives the written prefix followed by
// "m1". An error containing "please login first" gives the signed-out line alone. Any other error
// gives the failed prefix followed by the error text.
template <typename Written, typename Describe>
std::string refresh_line(const RefreshLines& lines, const Result<Written>& outcome,
                         Describe describe) {
  if (outcome) return std::string(lines.written) + describe(*outcome);
  // The sign-in check is a plain substring test: the orchestrator's text may
  // carry more words around it.
  if (outcome.error().find("please login first") != std::string::npos) {
    return std::string(lines.signed_out);
  }
  return std::string(lines.failed) + outcome.error();
}

}  // namespace

std::optional<std::string> refresh_profile_after_install(MarketProfileRefresher* refresher,
                                                         std::string_view app_id) {
  if (refresher == nullptr) return std::nullopt;
  // Ids are compared exactly, so a differently cased id gets no line.
  if (app_id == "codex") {
    return refresh_line(kCodexLines, refresher->apply_current_codex_profile(),
                        [](const SwitchCoreResult& written) { return written.model; });
  }
  if (app_id == "openclaw") {
    return refresh_line(kOpenClawLines, refresher->apply_current_openclaw_profile(),
                        [](const OpenClawProfileApplyResult& written) { return written.model; });
  }
  // These three ids share the generic lines, and each is passed to apply_current_market_profile.
  // Success is described as "<display name> / <model>".
  if (app_id == "claude_code" || app_id == "hermes_agent" || app_id == "dravik") {
    return refresh_line(kMarketLines, refresher->apply_current_market_profile(app_id),
                        [](const MarketProfileApplyResult& written) {
                          return written.display_name + " / " + written.model;
                        });
  }
  // Any other id produces no line without calling the refresher.
  return std::nullopt;
}

}  // namespace tovimera
