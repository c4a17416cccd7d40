// Takes screenshots of the page with a full status, for looking at by hand:
//   node screenshot.mjs OUT_DIR
// writes the views at 980x680 and at 700 px wide with a signed-in enterprise
// administrator, the enterprise dropdown and account popover open, the page
// without a desktop runtime, the stacked top bar at 660 px, the market cards
// with tasks in progress, and the custom-API and guide dialogs.
import { mkdirSync } from "node:fs";
import path from "node:path";

import { launchPageBrowser } from "./support/harness.mjs";
import { fullStatus, marketTask } from "./fixtures/status.mjs";

const outDir = process.argv[2];
if (!outDir) {
  console.error("usage: node screenshot.mjs OUT_DIR");
  process.exit(2);
}
mkdirSync(outDir, { recursive: true });

const status = fullStatus();
const fixtures = {
  market_tasks: { value: [
    marketTask("codex", { display_name: "Codex", phase: "installed", progress: 100, message: "安装完成", updated_at: 1700000100 }),
    marketTask("openclaw", { display_name: "OpenClaw", phase: "downloading", progress: 42, message: "正在从官方组件源下载", updated_at: 1700000200 }),
    marketTask("claude_code", { display_name: "Claude Code", action: "update", phase: "verifying", progress: 90, message: "正在校验 SHA-256", updated_at: 1700000300 }),
    marketTask("hermes_agent", { display_name: "Hermes Agent", phase: "failed", progress: 0, message: "下载失败：连接被重置", updated_at: 1700000150 }),
  ] },
  get_status: { value: status },
  auto_maintain_profiles: { value: status },
  check_app_update: { error: "offline" },
  list_enterprise_portal_windows: { value: [{ enterprise_id: 12, enterprise_code: "ACME", window_label: "enterprise-portal-acme", opened_at_unix_ms: 1 }] },
};

const shots = [
  { name: "market-980", width: 980, view: "market" },
  { name: "account-980", width: 980, view: "account" },
  { name: "settings-980", width: 980, view: "settings" },
  { name: "install-980", width: 980, view: "install" },
  { name: "enterprise-980", width: 980, view: "market", enterprise: true },
  { name: "popover-980", width: 980, view: "market", popover: true },
  { name: "market-700", width: 700, view: "market" },
  { name: "settings-700", width: 700, view: "settings" },
  { name: "account-700", width: 700, view: "account" },
  { name: "no-runtime-980", width: 980, view: "market", noRuntime: true },
  { name: "market-660", width: 660, view: "market" },
  { name: "market-tasks-980", width: 980, view: "market", scrollTo: "#marketGrid" },
  { name: "market-tasks-more-980", width: 980, view: "market", scrollTo: "[data-app-id=hermes_agent]" },
  { name: "market-tasks-700", width: 700, view: "market", scrollTo: "#marketGrid" },
  { name: "custom-api-980", width: 980, view: "market", run: () => openCustomApiModal("claude_code") },
  { name: "guide-980", width: 980, view: "market", run: () => openAppGuide("hermes_agent") },
  { name: "guide-700", width: 700, view: "market", run: () => openAppGuide("codex") },
];

const pages = await launchPageBrowser();
try {
  for (const shot of shots) {
    const view = await pages.open({ fixtures: shot.noRuntime ? null : fixtures, width: shot.width, height: 680 });
    if (!shot.noRuntime) await view.page.waitForFunction(() => window.__stub.calls.length >= 4);
    await view.page.waitForTimeout(100);
    await view.page.evaluate((name) => setActivePage(name), shot.view);
    if (shot.enterprise) {
      await view.page.click("#enterpriseAdminButton");
      await view.page.locator("#enterpriseAdminDropdown").waitFor({ state: "visible" });
    }
    if (shot.popover) await view.page.click("#accountMenuButton");
    if (shot.scrollTo) {
      await view.page.evaluate((selector) => {
        const content = document.getElementById("content");
        content.scrollTop = document.querySelector(selector).offsetTop - content.offsetTop - 12;
      }, shot.scrollTo);
    }
    if (shot.run) await view.page.evaluate(shot.run);
    const file = path.join(outDir, shot.name + ".png");
    await view.page.screenshot({ path: file });
    console.log(file);
    await view.close();
  }
} finally {
  await pages.close();
}
