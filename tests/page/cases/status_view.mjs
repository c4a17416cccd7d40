// renderStatus over a table of status records, checked by what each element
// shows and its class; host values that look like markup stay text.
import assert from "node:assert/strict";
import { test } from "node:test";

import { usePageBrowser, waitForCommands, waitInPage } from "../support/harness.mjs";
import {
  account, bundle, codexHistory, fullStatus, openClawProfile, proxyCore, service, signedInStatus, signedOutStatus,
} from "../fixtures/status.mjs";

const pages = usePageBrowser();
const fixtures = { market_tasks: { value: [] }, get_status: { value: signedOutStatus() }, check_app_update: { error: "offline" } };

// Renders each status in one page and reads back what the views show.
async function renderAll(statuses) {
  const view = await pages.open({ fixtures });
  try {
    await waitForCommands(view, 3);
    const shown = await view.page.evaluate((list) => list.map((status) => {
      renderStatus(status);
      const el = (id) => document.getElementById(id);
      const text = (id) => el(id).textContent;
      const pill = (id) => [text(id), el(id).className];
      const chain = (id) => [el(id).querySelector("strong")?.textContent ?? null,
        el(id).querySelector("span")?.textContent ?? null];
      return {
        metrics: [text("stateMetric"), text("profileMetric"), text("quotaMetric")],
        names: [text("accountMenuName"), text("accountPopoverName"), text("accountInlineName")],
        plan: text("accountMenuPlan"),
        mirrors: [text("accountQuotaMirror"), text("accountPlanMirror")],
        enterprise: el("enterpriseCard").hidden ? null : {
          name: text("enterpriseCardName"),
          code: text("enterpriseCardCode"),
          role: text("enterpriseCardRole"),
          department: el("enterpriseCardDepartmentRow").hidden ? null : text("enterpriseCardDepartment"),
        },
        auth: pill("authPill"),
        state: pill("statePill"),
        maintenance: pill("maintenancePill"),
        logPath: text("logPath"),
        message: [text("message"), el("message").className],
        proxy: chain("proxyStatus"),
        codex: chain("bundleStatus"),
        openclaw: chain("openclawStatus"),
        history: chain("historyStatus"),
        services: [...el("services").querySelectorAll("li")].map((row) => [
          row.querySelector("strong").textContent, row.querySelector("small").textContent,
          row.querySelector(".badge").textContent, row.querySelector(".badge").className]),
        enterpriseButton: !el("enterpriseAdminButton").hidden,
      };
    }), statuses);
    assert.deepEqual(view.errors, []);
    return shown;
  } finally {
    await view.close();
  }
}

const PLACEHOLDER_SERVICES = [
  ["proxy-core", "未启动", "已停止", "badge"],
  ["switch-core", "未启动", "已停止", "badge"],
  ["codex-bundle", "未启动", "已停止", "badge"],
  ["openclaw-bundle", "可选，未启用", "已停止", "badge"],
];

export default function statusViewTests() {
  test("signed out, signed in, with an enterprise context and its roles", async () => {
    const enterpriseContext = (role, department, enterprise = { id: 12, code: "ACME", name: "艾克美科技" }) =>
      ({ enterprise, department, role });
    const withContext = (context, extra = {}) => signedInStatus({}, { enterprise_context: context, ...extra });
    const cases = [
      ["signed out", signedOutStatus({ quota_remaining: 0 }), {
        metrics: ["Stopped", "Token", "0"], names: ["未登录", "未登录", "未登录"], plan: "点击登录/注册",
        mirrors: ["0", "登录后同步"], enterprise: null, auth: ["未登录", "pill"], state: ["Stopped", "pill"],
        maintenance: ["登录后自动维护配置", "pill"], services: PLACEHOLDER_SERVICES, enterpriseButton: false,
      }],
      ["signed in with a phone", signedInStatus({ quota_remaining: -25 }), {
        metrics: ["Stopped", "Token", "-25"], names: ["138****8000", "138****8000", "138****8000"],
        plan: "Token 余额 -25", mirrors: ["-25", "统一 Token 计费"], enterprise: null,
        auth: ["已登录 · 138****8000", "pill ok"], maintenance: ["自动维护配置已开启", "pill ok"],
      }],
      ["signed in without a phone, no quota key", (() => {
        const status = signedInStatus({}, { phone_masked: null });
        delete status.quota_remaining;
        return status;
      })(), {
        metrics: ["Stopped", "Token", "0"], names: ["已登录", "已登录", "已登录"], plan: "Token 余额 0",
        auth: ["已登录", "pill ok"],
      }],
      ["super admin with a department", withContext(enterpriseContext("super_admin", { id: 3, name: "研发部" })), {
        enterprise: { name: "艾克美科技", code: "ACME", role: "企业管理员", department: "研发部" },
      }],
      ["role in capitals, no department", withContext(enterpriseContext("DEPT_ADMIN", null)), {
        enterprise: { name: "艾克美科技", code: "ACME", role: "部门管理员", department: null },
      }],
      ["member, empty department name", withContext(enterpriseContext("member", { id: 4, name: "" })), {
        enterprise: { name: "艾克美科技", code: "ACME", role: "成员", department: null },
      }],
      ["unknown role shown unchanged, empty names", withContext(enterpriseContext("Auditor", null,
        { id: 5, code: "", name: "" })), {
        enterprise: { name: "—", code: "—", role: "Auditor", department: null },
      }],
      ["no role", withContext(enterpriseContext("", null)), {
        enterprise: { name: "艾克美科技", code: "ACME", role: "成员", department: null },
      }],
      ["context without an enterprise", withContext({ enterprise: null, department: null, role: "member" }), {
        enterprise: null,
      }],
    ];
    const shown = await renderAll(cases.map(([, status]) => status));
    cases.forEach(([name, , expected], i) => {
      for (const [key, value] of Object.entries(expected)) assert.deepEqual(shown[i][key], value, name + ": " + key);
    });
  });

  test("state names, the environment and the log path", async () => {
    const cases = [
      ["running", signedOutStatus({ state: "Running" }), { metrics: ["Running", "Token", "0"], state: ["Running", "pill ok"] }],
      ["starting", signedOutStatus({ state: "Starting" }), { state: ["Starting", "pill"] }],
      ["error variant", signedOutStatus({ state: { Error: "proxy core exited" } }),
        { metrics: ["Error", "Token", "0"], state: ["Error", "pill"] }],
      ["empty object", signedOutStatus({ state: {} }), { state: ["Unknown", "pill"] }],
      ["null state", signedOutStatus({ state: null }), { state: ["Unknown", "pill"] }],
      ["unsupported with grace", signedOutStatus({ environment: {
        supported: false, message: "检测到不兼容的安全软件", shutdown_grace_seconds: 45, risks: [] } }),
      { message: ["检测到不兼容的安全软件（45 秒）", "message danger"] }],
      ["unsupported without grace", signedOutStatus({ environment: {
        supported: false, message: "环境不受支持", shutdown_grace_seconds: 0, risks: [] } }),
      { message: ["环境不受支持（30 秒）", "message danger"] }],
      // A supported environment returns the bar to normal but keeps its text.
      ["supported after unsupported", signedOutStatus({ environment: {
        supported: true, message: "ok", shutdown_grace_seconds: 0, risks: [] } }),
      { message: ["环境不受支持（30 秒）", "message"] }],
      ["no log path", signedOutStatus({ log_path: "" }), { logPath: "暂无日志路径" }],
      ["log path", signedOutStatus({ log_path: "/h/.local/share/TOVIMERA/logs/orchestrator.log" }),
        { logPath: "/h/.local/share/TOVIMERA/logs/orchestrator.log" }],
    ];
    const shown = await renderAll(cases.map(([, status]) => status));
    cases.forEach(([name, , expected], i) => {
      for (const [key, value] of Object.entries(expected)) assert.deepEqual(shown[i][key], value, name + ": " + key);
    });
  });

  test("service chain lines for every case of the proxy core, Codex bundle, OpenClaw and history", async () => {
    const proxy = (o) => signedOutStatus({ proxy_core: proxyCore(o) });
    const codex = (o) => signedOutStatus({ codex_bundle: bundle("codex", o) });
    const claw = (o, profile = null) => signedOutStatus({ openclaw_bundle: bundle("openclaw", o), openclaw_profile: profile });
    const exe = "/apps/bin/app.exe";
    const src = "/srv/bundles/app.msi";
    const cases = [
      ["proxy absent", signedOutStatus(), "proxy", ["Proxy core 等待同步", null]],
      ["proxy fallback wins", proxy({ fallback: true, verified: true }), "proxy",
        ["Proxy core 0.9.1 · 开发 fallback", "/home/user/.tovimera/proxy-core/proxy-core"]],
      ["proxy verified", proxy({ verified: true }), "proxy", ["Proxy core 0.9.1 · 已校验", "/home/user/.tovimera/proxy-core/proxy-core"]],
      ["proxy unverified from source", proxy({ verified: false, executable_path: null, source_path: src, version: "" }), "proxy",
        ["Proxy core - · 未校验", src]],
      ["proxy nothing installed", proxy({ verified: false, executable_path: null }), "proxy", ["Proxy core 0.9.1 · 未校验", "未安装"]],

      ["codex absent", signedOutStatus({ codex_bundle: null }), "codex", ["Codex bundle 等待同步", null]],
      ["codex launch ready", codex({ launch_ready: true, prepared: true, verified: true, fallback: true, executable_path: exe }),
        "codex", ["Codex bundle 1.2.3 · 必选 · 已安装可启动", exe]],
      ["codex prepared and verified", codex({ prepared: true, verified: true, fallback: true, source_path: src }),
        "codex", ["Codex bundle 1.2.3 · 必选 · 安装器已准备", src]],
      ["codex prepared only, fallback", codex({ prepared: true, fallback: true }), "codex",
        ["Codex bundle 1.2.3 · 必选 · 开发 fallback", "未安装"]],
      ["codex verified", codex({ verified: true, executable_path: exe, source_path: src }), "codex",
        ["Codex bundle 1.2.3 · 必选 · 已校验", exe]],
      ["codex optional unverified", codex({ required: false, version: "" }), "codex", ["Codex bundle - · 可选 · 未校验", "未安装"]],

      ["openclaw absent", signedOutStatus(), "openclaw", ["OpenClaw 可选，未启用", null]],
      ["openclaw detected and verified", claw({ deployed: true, executable_path: exe, verified: true, enabled: false }),
        "openclaw", ["OpenClaw 1.2.3 · 可选 · 已安装并校验", exe]],
      ["openclaw detected", claw({ deployed: true, executable_path: exe }), "openclaw", ["OpenClaw 1.2.3 · 可选 · 已安装", exe]],
      ["openclaw deployed without executable, disabled", claw({ deployed: true, enabled: false, message: "未启用 OpenClaw" }),
        "openclaw", ["OpenClaw 1.2.3 · 可选 · 未启用", "未启用 OpenClaw"]],
      ["openclaw prepared", claw({ prepared: true, verified: true, source_path: src }), "openclaw",
        ["OpenClaw 1.2.3 · 可选 · 安装器已准备", src]],
      ["openclaw fallback", claw({ fallback: true }), "openclaw", ["OpenClaw 1.2.3 · 可选 · 等待配置", "未安装"]],
      ["openclaw unverified with profile", claw({ version: "" }, openClawProfile()), "openclaw",
        ["OpenClaw - · 可选 · 未校验", "未安装；配置 tovimera/gpt-5-codex，token 已隐藏"]],

      ["history absent", signedOutStatus(), "history", ["Codex 历史记录等待同步", null]],
      ["history full", signedOutStatus({ codex_history: codexHistory() }), "history",
        ["Codex 历史记录 · 12 个会话文件", "活动 9，归档 3，索引 12，缺失 Provider 2"]],
      ["history with absent numbers", signedOutStatus({ codex_history: { codex_home: "/h/.codex" } }), "history",
        ["Codex 历史记录 · 0 个会话文件", "活动 0，归档 0，索引 0，缺失 Provider 0"]],
    ];
    const shown = await renderAll(cases.map(([, status]) => status));
    cases.forEach(([name, , key, expected], i) => assert.deepEqual(shown[i][key], expected, name));
  });

  test("managed services: placeholders for an empty list, else one row per service", async () => {
    const [empty, full] = await renderAll([
      signedOutStatus(),
      signedOutStatus({ managed_services: [
        service("proxy-core", { running: true, pid: 4242, command: "proxy-core -c policy.json" }),
        service("switch-core", { running: true, pid: null, command: "switch-core serve" }),
        service("codex-bundle", { command: "Codex.exe" }),
        service("openclaw-bundle"),
      ] }),
    ]);
    assert.deepEqual(empty.services, PLACEHOLDER_SERVICES);
    assert.deepEqual(full.services, [
      ["proxy-core", "PID 4242", "运行中", "badge running"],
      ["switch-core", "switch-core serve", "运行中", "badge running"],
      ["codex-bundle", "Codex.exe", "已停止", "badge"],
      ["openclaw-bundle", "未启动", "已停止", "badge"],
    ]);
  });

  test("host values that look like markup are shown as text and never run", async () => {
    const attack = '<img src=x onerror="window.__pwned=1">';
    const status = fullStatus({
      log_path: "/home/" + attack + "/orchestrator.log",
      proxy_core: proxyCore({ executable_path: "/opt/" + attack, version: attack }),
      // Installed and verified, so no automatic install runs while the test looks.
      codex_bundle: bundle("codex", { source_path: attack, version: "<b>1</b>", installed: true, verified: true }),
      openclaw_bundle: bundle("openclaw", { message: attack, enabled: true }),
      openclaw_profile: openClawProfile({ provider_id: attack, model: "<svg onload=alert(1)>" }),
      managed_services: [service(attack, { command: attack })],
      environment: { supported: false, message: attack, shutdown_grace_seconds: 5, risks: [] },
    });
    status.account = account({
      phone_masked: attack,
      enterprise_context: { enterprise: { id: 1, code: attack, name: attack }, department: { id: 2, name: attack }, role: attack },
    });
    const view = await pages.open({ fixtures: { ...fixtures, get_status: { value: status } } });
    try {
      const { page } = view;
      await waitForCommands(view, 3);
      await waitInPage(page, "the account name", () => document.getElementById("accountMenuName").textContent.includes("<img"));
      const seen = await page.evaluate(() => ({
        pwned: window.__pwned === 1,
        markup: document.querySelectorAll("main img, main svg:not(.market-icon > svg), main b, header img, aside .nav img").length,
        texts: ["accountMenuName", "accountInlineName", "enterpriseCardName", "enterpriseCardCode", "enterpriseCardRole",
          "enterpriseCardDepartment", "logPath", "authPill"].map((id) => document.getElementById(id).textContent),
        proxy: document.getElementById("proxyStatus").textContent,
        codex: document.getElementById("bundleStatus").textContent,
        openclaw: document.getElementById("openclawStatus").textContent,
        service: document.querySelector("#services li").textContent,
      }));
      assert.equal(seen.pwned, false);
      assert.equal(seen.markup, 0);
      assert.deepEqual(seen.texts, [attack, attack, attack, attack, attack, attack,
        "/home/" + attack + "/orchestrator.log", "已登录 · " + attack]);
      assert.equal(seen.proxy, "Proxy core " + attack + " · 已校验/opt/" + attack);
      assert.equal(seen.codex, "Codex bundle <b>1</b> · 必选 · 已校验" + attack);
      assert.equal(seen.openclaw, "OpenClaw 1.2.3 · 可选 · 未校验" + attack + "；配置 " + attack + "/<svg onload=alert(1)>，token 已隐藏");
      assert.equal(seen.service, attack + attack + "已停止");
      assert.equal(await view.text("#message"), "状态已同步");
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });
}
