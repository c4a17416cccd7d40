// Takes screenshots of the page with a full status, for looking at by hand:
//   node screenshot.mjs OUT_DIR
// writes the views at 980x680 and at 700 px wide with a signed-in enterprise
// administrator, the enterprise dropdown (also beside the icon rail) and
// account popover open, the page without a desktop runtime, the stacked top
// bar at 660 px, the market cards with tasks in progress, the custom-API and
// guide dialogs; then the account modes, the payment panel in both modes, a
// manifest check and the update notices, also in the narrow window's icon rail.
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";

import { launchPageBrowser, waitForCommands } from "./support/harness.mjs";
import { appUpdate, fullStatus, marketTask } from "./fixtures/status.mjs";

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

const logoDataUrl = "data:image/png;base64," +
  readFileSync(new URL("../../ui/assets/tovimera-logo.png", import.meta.url)).toString("base64");
function receipt(overrides) {
  return {
    order_id: "R20250101-0001", status: "pending", credited_quota: 0, effective_at: 0, quota_remaining: 5000000,
    expected_quota: 1000000, paid_amount: null, paid_currency: null, payment_url: null, payment_params: null,
    ...overrides,
  };
}
const rechargeFixtures = {
  qr: { value: fullStatus({ last_recharge: receipt({ payment_params: [["qr_image", logoDataUrl]] }) }) },
  external: { value: fullStatus({ last_recharge: receipt({ payment_url: "https://pay.example.com/order/1" }) }) },
};
const manifestCheck = {
  accepted: false, manifest_version: "0.1.40", released_at: "2025-01-01T00:00:00Z", rollout_policy: "staged",
  min_shell_version: null, signature_valid: false, signature_error: "signature does not verify",
  rejection_reason: "manifest signature rejected",
  modules: [
    { name: "proxy-core", version: "0.9.2", required: true, url: "http://127.0.0.1/modules/proxy-core.exe",
      artifact_path: "/home/user/updates/proxy-core.exe", artifact_verified: true },
    { name: "switch-core", version: "1.4.0", required: false, url: "http://127.0.0.1/modules/switch-core.exe",
      artifact_path: null, artifact_verified: false },
  ],
};
const shots = [
  { name: "market-980", width: 980, view: "market" },
  { name: "account-980", width: 980, view: "account" },
  { name: "settings-980", width: 980, view: "settings" },
  { name: "install-980", width: 980, view: "install" },
  { name: "enterprise-980", width: 980, view: "market", enterprise: true },
  { name: "enterprise-700", width: 700, view: "market", enterprise: true },
  { name: "enterprise-700", width: 700, view: "market", enterprise: true },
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
  { name: "help-980", width: 980, view: "help" },
  { name: "account-change-980", width: 980, view: "account", run: () => setAccountMode("change") },
  { name: "recharge-qr-980", width: 980, view: "account", answers: { recharge: rechargeFixtures.qr },
    run: () => createRechargeOrder(100) },
  { name: "recharge-external-980", width: 980, view: "account", answers: { recharge: rechargeFixtures.external },
    run: () => createRechargeOrder(50) },
  { name: "recharge-qr-660", width: 660, view: "account", answers: { recharge: rechargeFixtures.qr },
    run: () => createRechargeOrder(100) },
  { name: "settings-manifest-980", width: 980, view: "settings", answers: { check_update_manifest: { value: manifestCheck } },
    run: () => {
      document.getElementById("manifestPath").value = "/home/user/updates/manifest.json";
      return checkManifest();
    }, scrollTo: "#manifestResult" },
  { name: "update-980", width: 980, view: "market", answers: { check_app_update: { value: appUpdate() } } },
  { name: "update-mandatory-980", width: 980, view: "account",
    answers: { check_app_update: { value: appUpdate({ mandatory: true }) } } },
  { name: "update-700", width: 700, view: "market", answers: { check_app_update: { value: appUpdate() } } },
];

const pages = await launchPageBrowser();
try {
  for (const shot of shots) {
    const view = await pages.open({ fixtures: shot.noRuntime ? null : { ...fixtures, ...shot.answers },
      width: shot.width, height: 680 });
    if (!shot.noRuntime) await waitForCommands(view, 4);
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
