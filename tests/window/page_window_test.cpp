// The real page in the real shell: its content-security policy keeps outside
// addresses out while the injected bridge still answers commands and
// delivers events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sandbox.h"
#include "window/window_harness.h"

namespace tovimera::testing {
namespace {

// Only phase, progress and message vary. Absent values are JSON null, and the keys keep this
// order.
Json market_task(std::string_view phase, int progress, std::string_view message) {
  return Json{{"app_id", "codex"},          {"action", "install"},     {"display_name", "Codex"},
              {"phase", phase},             {"progress", progress},    {"downloaded_bytes", 0},
              {"total_bytes", nullptr},     {"message", message},      {"install_command", nullptr},
              {"installer_pid", nullptr},   {"error", nullptr},        {"updated_at", 1700000000}};
}

// Codex is there and usable, so the page starts no install of its own.
Json signed_in_status() {
  // The tests read state, phone_masked, quota_remaining and the proxy-core pid from this reply
  // into the pills, the account menu and the services list.
  return Json::parse(R"JSON({
    "state": "Running", "quota_remaining": 5000000, "authenticated": true,
    "account": {"user_id": "u-1", "phone_masked": "138****8000", "account_kind": "personal",
                "enterprise_id": null, "api_credential_level": 1, "session_token_present": true,
                "session_expires_at": 1893456000, "enterprise_context": null,
                "available_identities": [{"type": "individual"}]},
    "last_recharge": null, "environment": null, "proxy_core": null,
    "codex_bundle": {"app_id": "codex", "display_name": "Codex", "bundle_kind": "store", "required": true,
                     "enabled": true, "version": "1.0.0", "prepared": true, "deployed": true,
                     "launch_ready": true, "installed": true, "verified": true},
    "openclaw_bundle": null, "market_bundles": [], "openclaw_profile": null, "codex_history": null,
    "managed_services": [{"name": "proxy-core", "running": true, "pid": 4242, "command": "proxy-core"}],
    "log_path": "/tmp/orchestrator.log"})JSON");
}

class PageWindowTest : public ShellWindowTest {
 protected:
  PageWindowTest() {
    // Each canned answer is keyed by command name; check_app_update answers with an error, yet the
    // start-up test still expects the status to render.
    answers_.emplace("market_tasks", Json::array({market_task("downloading", 40, "正在下载")}));
    answers_.emplace("get_status", signed_in_status());
    answers_.emplace("auto_maintain_profiles", signed_in_status());
    answers_.emplace("check_app_update", Error{"offline"});
  }

  std::string text_of(const std::string& selector) {
    // The selector is embedded as a JSON string literal, so quotes in it cannot break the script.
    // The result is JSON text, so expected values carry their own quotes.
    return page_script_text(view(), "return document.querySelector(" + Json(selector).dump() +
                                        ").textContent;");
  }

  std::vector<std::string> command_names() const {
    std::vector<std::string> names;
    // The names come out in the order requests_ recorded them, which the start-up test compares
    // exactly.
    for (const CommandRequest& request : requests_) names.push_back(request.name);
    return names;
  }
};

TEST_F(PageWindowTest, StartUpCommandsAreAnsweredAndTheStatusRendered) {
  // Waits for the four commands the page sends on load; the streamed count shows how far it got on
  // timeout.
  ASSERT_TRUE(spin_until([&] { return requests_.size() >= 4; })) << requests_.size();
  EXPECT_EQ(command_names(), (std::vector<std::string>{"market_tasks", "get_status",
                                                       "auto_maintain_profiles", "check_app_update"}));
  EXPECT_EQ(requests_[0].window_label, "main");
  EXPECT_EQ(text_of("#message"), R"("状态已同步")");
  EXPECT_EQ(text_of("#authPill"), R"("已登录 · 138****8000")");
  EXPECT_EQ(text_of("#statePill"), R"("Running")");
  EXPECT_EQ(text_of("#accountMenuPlan"), R"("Token 余额 5000000")");
  EXPECT_EQ(text_of("#services .row small"), R"("PID 4242")");
  EXPECT_EQ(text_of("#marketTaskList .row small"), R"("下载中 · 正在下载")");
}

TEST_F(PageWindowTest, MarketTaskEventsReachTheTaskCentre) {
  ASSERT_TRUE(spin_until([&] { return requests_.size() >= 4; }));
  ASSERT_TRUE(
      shell_->emit_all("tovimera://market-task", market_task("installed", 100, "安装完成 <b>ok</b>")).ok());
  EXPECT_TRUE(spin_until([&] {
    // The <b> tags appear literally in the row's text, and the zero count of b elements below
    // confirms no element was created.
    return text_of("#logsMarketTaskList .row small") == R"("已安装 · 安装完成 <b>ok</b>")";
  })) << text_of("#logsMarketTaskList");
  EXPECT_EQ(text_of("#marketTaskList .badge"), R"("100%")");
  EXPECT_EQ(page_script_text(view(), "return document.querySelectorAll('#marketTaskList b').length;"), "0");
}

TEST_F(PageWindowTest, ThePolicyRefusesOutsideAddresses) {
  // A loopback port of another origin, and a frame that the navigation guard
  // would otherwise hand to the opener: both stop at the policy.
  Result<std::string> outcome = run_page_script(view(), R"JS(
      const violations = [];
      let bothReported;
      const reported = new Promise(resolve => { bothReported = resolve; });
      document.addEventListener("securitypolicyviolation", e => {
        violations.push(e.violatedDirective);
        if (violations.length === 2) bothReported();
      });
      const loaded = await new Promise(resolve => {
        const img = new Image();
        img.onload = () => resolve("loaded");
        img.onerror = () => resolve("blocked");
        img.src = "http://127.0.0.1:9/x.png";
      });
      const frame = document.createElement("iframe");
      frame.src = "https://pay.example.com/frame";
      document.body.appendChild(frame);
      await reported;
      return [loaded, violations];)JS");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  // Expects img-src for the loopback image and frame-src for the frame. An empty launched() list
  // shows the frame never reached the navigation guard or the opener.
  EXPECT_EQ(*outcome, R"(["blocked",["img-src","frame-src"]])");
  EXPECT_TRUE(launched().empty());
  EXPECT_STREQ(webkit_web_view_get_uri(view()), "tovimera://app/index.html");
}

}  // namespace
}  // namespace tovimera::testing
