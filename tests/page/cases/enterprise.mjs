// The enterprise administration button, its dropdown and opening a portal.
import assert from "node:assert/strict";
import { test } from "node:test";

import { usePageBrowser, waitForCommands, waitInPage } from "../support/harness.mjs";
import { enterpriseAdmin, signedInStatus, signedOutStatus } from "../fixtures/status.mjs";

const pages = usePageBrowser();

function withIdentities(identities, overrides = {}) {
  return signedInStatus(overrides, { available_identities: identities });
}

async function started(status, extra = {}, startCommands = status.authenticated ? 4 : 3) {
  const view = await pages.open({ fixtures: {
    market_tasks: { value: [] },
    get_status: { value: status },
    auto_maintain_profiles: { value: status },
    check_app_update: { error: "offline" },
    ...extra,
  } });
  await waitForCommands(view, startCommands);
  return view;
}

const portalResult = (id, code, redacted) => ({
  enterprise_id: id, enterprise_code: code, window_label: "enterprise-portal-" + code.toLowerCase(),
  sso_token_prefix: redacted ? "abcd1234" : "", sso_url_redacted: redacted, expires_at_unix_ms: redacted ? 1893456000000 : 0,
});

export default function enterpriseTests() {
  test("the button shows only for a signed-in user with enterprise-admin identities", async () => {
    const cases = [
      ["signed out with a stale identity list", { ...signedOutStatus(), account: null }, false],
      ["signed out but an account record left", signedOutStatus({ authenticated: false,
        account: signedInStatus({}, { available_identities: [enterpriseAdmin(12, "ACME", "艾克美")] }).account }), false],
      ["signed in, individual only", withIdentities([{ type: "individual" }]), false],
      ["signed in, no identities", withIdentities([]), false],
      ["signed in, one admin identity", withIdentities([{ type: "individual" }, enterpriseAdmin(12, "ACME", "艾克美")]), true],
    ];
    for (const [name, status, shown] of cases) {
      const view = await started(status);
      try {
        assert.equal(await view.page.locator("#enterpriseAdminButton").isVisible(), shown, name);
        assert.equal(await view.page.locator("#enterpriseAdminDropdown").isHidden(), true, name);
        if (shown) assert.equal(await view.text("#enterpriseAdminButton .nav-label"), "企业管理");
      } finally {
        await view.close();
      }
    }
  });

  test("one identity: a click opens its portal and reports which", async () => {
    const view = await started(withIdentities([enterpriseAdmin(7, "ACME", "艾克美")]), {
      open_enterprise_portal: { sequence: [{ value: portalResult(7, "ACME", "http://127.0.0.1:9/sso?token=abcd****") },
        { value: portalResult(7, "ACME", "") }] },
    });
    try {
      const { page } = view;
      await page.click("#enterpriseAdminButton");
      await view.waitForText("#message", "已打开企业管理：ACME");
      assert.equal(await view.className("#message"), "message");
      const opened = (await view.calls()).filter((c) => c.cmd === "open_enterprise_portal").map((c) => c.args);
      assert.deepEqual(opened, [{ enterpriseId: 7 }]);
      assert.equal(await page.locator("#enterpriseAdminDropdown").isHidden(), true);

      await page.click("#enterpriseAdminButton");
      await view.waitForText("#message", "已切换到该企业的管理窗口");
      assert.deepEqual((await view.commands()).filter((c) => c === "list_enterprise_portal_windows"), []);
    } finally {
      await view.close();
    }
  });

  test("several identities: a dropdown sorted by id with open windows marked; labels are text", async () => {
    const attack = '<img src=x onerror="window.__pwned=1">';
    const view = await started(withIdentities([
      { type: "individual" },
      enterpriseAdmin(12, "ACME", "艾克美科技"),
      enterpriseAdmin(3, "BETA", ""),
      enterpriseAdmin(40, "", ""),
      enterpriseAdmin(25, "EVIL", attack),
      enterpriseAdmin("x", "NAN", "not a number"),
    ]), {
      list_enterprise_portal_windows: { value: [
        { enterprise_id: 12, enterprise_code: "ACME", window_label: "enterprise-portal-acme", opened_at_unix_ms: 1 },
        { enterprise_id: 99, enterprise_code: "GONE", window_label: "enterprise-portal-gone", opened_at_unix_ms: 2 },
      ] },
      open_enterprise_portal: { value: portalResult(3, "BETA", "http://127.0.0.1:9/sso?token=****") },
    });
    try {
      const { page } = view;
      const dropdown = page.locator("#enterpriseAdminDropdown");
      const items = () => page.evaluate(() => [...document.querySelectorAll("#enterpriseAdminDropdown button")].map((b) => [
        b.querySelector(".label").textContent, b.querySelector(".badge")?.textContent ?? null]));

      await page.click("#enterpriseAdminButton");
      await dropdown.waitFor({ state: "visible" });
      assert.deepEqual(await items(), [["BETA", null], ["艾克美科技", "已打开"], [attack, null], ["", null]]);
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.equal(await page.locator("#enterpriseAdminDropdown img").count(), 0);

      // A second click hides it; opening again rebuilds it from scratch.
      await page.click("#enterpriseAdminButton");
      assert.equal(await dropdown.isHidden(), true);
      await view.setAnswer("list_enterprise_portal_windows", { error: "windows unavailable" });
      await page.click("#enterpriseAdminButton");
      await dropdown.waitFor({ state: "visible" });
      assert.deepEqual(await items(), [["BETA", null], ["艾克美科技", null], [attack, null], ["", null]]);

      await page.click("#enterpriseAdminDropdown button >> nth=0");
      assert.equal(await dropdown.isHidden(), true);
      await view.waitForText("#message", "已打开企业管理：BETA");
      const commands = (await view.calls()).slice(4);
      assert.deepEqual(commands.map((c) => [c.cmd, c.args]), [
        ["list_enterprise_portal_windows", {}],
        ["list_enterprise_portal_windows", {}],
        ["open_enterprise_portal", { enterpriseId: 3 }],
      ]);

      // Signing out (a later status) hides the button and empties the dropdown.
      await page.click("#enterpriseAdminButton");
      await dropdown.waitFor({ state: "visible" });
      await page.evaluate((status) => renderStatus(status), signedOutStatus());
      assert.equal(await page.locator("#enterpriseAdminButton").isHidden(), true);
      assert.equal(await dropdown.isHidden(), true);
      assert.equal(await page.locator("#enterpriseAdminDropdown button").count(), 0);
    } finally {
      await view.close();
    }
  });

  test("portal failures: known codes in words, unknown codes after 打开失败： with a console warning", async () => {
    const cases = [
      ["not_authenticated", "请先登录托米拉账号"],
      ["not_an_enterprise_admin", "您不是该企业的管理员"],
      ["rate_limit_exceeded", "请求过于频繁，请稍后再试"],
      ["gateway_unreachable", "账号服务暂不可达，请检查网络"],
      ["webview_create_failed", "无法打开企业管理窗口，请重启托米拉"],
      ["sso_token_invalid", "会话已失效，请重试"],
      ["enterprise_access_denied", "无权访问该企业"],
      ["mystery_code", "打开失败：mystery_code"],
      ["toString", "打开失败：toString"],
      ["sso_token_invalid ", "打开失败：sso_token_invalid "],
    ];
    const view = await started(withIdentities([enterpriseAdmin(7, "ACME", "艾克美")]));
    try {
      const { page } = view;
      for (const [code, text] of cases) {
        await view.setAnswer("open_enterprise_portal", { error: code });
        view.warnings.length = 0;
        await page.evaluate(() => openEnterprisePortal(7));
        assert.deepEqual([await view.text("#message"), await view.className("#message")], [text, "message danger"], code);
        const unknown = text.startsWith("打开失败：");
        assert.deepEqual(view.warnings.filter((w) => w.startsWith("[enterprise-portal]")),
          unknown ? ["[enterprise-portal] unknown error_code: " + code] : [], code);
      }
      assert.ok((await page.evaluate(() => ENTERPRISE_OPEN_ERRORS.get("platform_admin_must_use_main_console"))).length > 0);
    } finally {
      await view.close();
    }
  });

  test("before the first status the button asks for the status itself, once at a time", async () => {
    const status = withIdentities([enterpriseAdmin(7, "ACME", "艾克美")]);
    const view = await started(status, { get_status: { sequence: [{ error: "not yet" }, { value: status, delayMs: 100 }] } }, 3);
    try {
      const { page } = view;
      assert.equal(await page.evaluate(() => latestStatus), null);
      assert.equal(await page.locator("#enterpriseAdminButton").isHidden(), true);
      await page.evaluate(() => { refreshEnterpriseButton(); refreshEnterpriseButton(); });
      await view.clock(100);
      await waitInPage(page, "the button's status fetch to end", () => !enterpriseButtonRefreshInFlight);
      assert.deepEqual((await view.commands()).slice(3), ["get_status"]);
      assert.equal(await page.locator("#enterpriseAdminButton").isVisible(), true);
      assert.equal(await page.evaluate(() => latestStatus.authenticated), true);
      // Fetched directly: no text in the message bar.
      assert.equal(await view.text("#message"), "操作失败：not yet");

      await view.setAnswer("get_status", { error: "orchestrator lock poisoned" });
      await page.evaluate(() => { latestStatus = null; refreshEnterpriseButton(); });
      await waitInPage(page, "the button's status fetch to end", () => !enterpriseButtonRefreshInFlight);
      assert.equal(await page.locator("#enterpriseAdminButton").isHidden(), true);
    } finally {
      await view.close();
    }
  });
}
