// The market cards' actions beyond tasks: managed apply and repair, repair of
// every app, launch, the Dravik binding, the custom-API dialog and the guides.
import assert from "node:assert/strict";
import { test } from "node:test";

import { usePageBrowser, waitInPage } from "../support/harness.mjs";
import { startedMarket } from "../support/market.mjs";
import { bundle, openClawProfile, signedInStatus, signedOutStatus } from "../fixtures/status.mjs";

const pages = usePageBrowser();

const CODEX_RESULT = {
  provider_id: "tovimera", plan: "free", model: "gpt-5-codex", base_url: "http://127.0.0.1:9999/v1",
  codex_home: "/h/codex", config_path: "/h/codex/config.toml", auth_path: "/h/codex/auth.json",
  codex_app_home: null, codex_app_config_path: null, codex_app_auth_path: null, codex_app_backup_path: null,
  codex_app_bridge_written: false, codex_app_bridge_skipped: null, cc_switch_home: "", cc_switch_settings_path: "",
  cc_switch_config_path: "", cc_switch_database_path: "", cc_switch_database_written: false, cc_switch_default_home: null,
  cc_switch_default_bridge_written: false, cc_switch_default_bridge_skipped: null, cc_switch_default_database_path: null,
  cc_switch_default_database_written: false, cc_switch_default_provider_merged: false,
  cc_switch_default_current_preserved: false, session_token_present: true, native_frontend_visible: false,
};
const CODEX_SUMMARY = "已写入 Codex 配置：tovimera / gpt-5-codex；按 token 计费；token 已隐藏";
const OPENCLAW_SUMMARY = "已写入 OpenClaw 配置：tovimera / gpt-5-codex；按 token 计费；token 已隐藏";

// A managed market profile as the host writes it; the two optional command
// texts are left out of the object when absent.
function marketProfile(appId, displayName, overrides = {}) {
  return {
    app_id: appId, display_name: displayName, profile: "free", model: "tovimera", base_url: "http://127.0.0.1:9999",
    config_dir: "/h/" + appId, files: ["/h/" + appId + "/settings.json"], env_keys: [], command_ready: false,
    session_token_present: true, api_key_visible: false, ...overrides,
  };
}

const appsResult = (view) => view.text("#appsResult");

// Clicks in the page and reads a line at once. The working texts last until
// the host answers; the tests give those answers a delay in page time, which
// passes only when they move the clock on.
const clickAndRead = (page, selector, lineId) => page.evaluate(([s, id]) => {
  document.querySelector(s).click();
  return document.getElementById(id).textContent;
}, [selector, lineId]);
const messageLine = async (view) => [await view.text("#message"), await view.className("#message")];

export default function marketActionTests() {
  test("apply and repair per app: working text, what was written, the status refresh, and failures", async () => {
    const claude = marketProfile("claude_code", "Claude Code", { managed_command: "claude", command_ready: true,
      command_hint: "Claude Code 命令已准备；如当前 CMD 仍找不到 claude，请重新打开命令行窗口。" });
    const hermes = marketProfile("hermes_agent", "Hermes Agent", { files: [], command_hint: "请先安装 Hermes Agent" });
    const dravik = marketProfile("dravik", "Dravik", { files: ["/h/dravik/a.json", "/h/dravik/b.json"] });
    const cases = [
      ["codex", "apply", "apply_current_codex_profile", {}, { value: CODEX_RESULT },
        "正在配置 Codex 的 tovimera 配置...", CODEX_SUMMARY, "Codex 配置已完成"],
      ["codex", "repair", "apply_current_codex_profile", {}, { value: CODEX_RESULT },
        "正在修复配置 Codex 的 tovimera 配置...", CODEX_SUMMARY, "Codex 修复配置已完成"],
      ["openclaw", "repair", "apply_current_openclaw_profile", {}, { value: openClawProfile() },
        "正在修复配置 OpenClaw 的 tovimera 配置...", OPENCLAW_SUMMARY, "OpenClaw 修复配置已完成"],
      ["claude_code", "apply", "apply_current_market_profile", { appId: "claude_code" }, { value: claude },
        "正在配置 Claude Code 的 tovimera 网关环境...",
        "Claude Code 配置已写入：/h/claude_code/settings.json；模型 tovimera，token 已隐藏；托管命令：claude；" +
        "Claude Code 命令已准备；如当前 CMD 仍找不到 claude，请重新打开命令行窗口。", "Claude Code 配置已完成"],
      ["hermes_agent", "repair", "apply_current_market_profile", { appId: "hermes_agent" }, { value: hermes },
        "正在修复配置 Hermes Agent 的 tovimera 网关环境...",
        "Hermes Agent 配置已写入：/h/hermes_agent；模型 tovimera，token 已隐藏；请先安装 Hermes Agent", "Hermes Agent 修复配置已完成"],
      ["dravik", "apply", "apply_current_market_profile", { appId: "dravik" }, { value: dravik },
        "正在配置 Dravik 的 tovimera 网关环境...",
        "Dravik 配置已写入：/h/dravik/a.json，/h/dravik/b.json；模型 tovimera，token 已隐藏", "Dravik 配置已完成"],
      ["codex", "apply", "apply_current_codex_profile", {}, { error: "please login first" },
        "正在配置 Codex 的 tovimera 配置...", "Codex 配置失败：please login first", null],
      ["dravik", "repair", "apply_current_market_profile", { appId: "dravik" }, { error: "unsupported profile" },
        "正在修复配置 Dravik 的 tovimera 网关环境...", "Dravik 修复配置失败：unsupported profile", null],
    ];
    const view = await startedMarket(pages);
    try {
      const { page } = view;
      for (const [appId, action, command, args, answer, working, result, done] of cases) {
        const name = appId + " " + action + (done ? "" : " failing");
        const before = (await view.commands()).length;
        await view.setAnswer(command, { ...answer, delayMs: 120 });
        const shownWorking = await clickAndRead(page, "[data-app-id=" + appId + "] [data-market-action=" + action + "]",
          "appsResult");
        assert.equal(shownWorking, working, name);
        await view.clock(120);
        await view.waitForText("#appsResult", result);
        // Success ends with the status refresh, which shows the same text again.
        if (done) await view.waitForText("#message", done);
        await view.idle();
        const sent = (await view.calls()).slice(before).map((c) => [c.cmd, c.args]);
        if (done) {
          assert.deepEqual(sent, [[command, args], ["get_status", {}]], name);
          assert.deepEqual(await messageLine(view), [done, "message"], name);
        } else {
          const error = answer.error;
          assert.deepEqual(sent, [[command, args]], name);
          assert.deepEqual(await messageLine(view), ["操作失败：" + error, "message danger"], name);
        }
      }
    } finally {
      await view.close();
    }
  });

  test("repair all: every app in turn, a failing Codex does not stop the others, then one refresh", async () => {
    const claude = marketProfile("claude_code", "Claude Code", { managed_command: "claude" });
    const hermes = marketProfile("hermes_agent", "Hermes Agent", { files: ["/h/hermes/.env", "/h/hermes/config.yaml"] });
    const dravik = marketProfile("dravik", "Dravik", { files: [] });
    const marketSequence = (middle) => ({ sequence: [{ value: claude }, middle, { value: dravik }] });
    const cases = [
      ["Codex fails", { error: "please login first", delayMs: 150 }, marketSequence({ value: hermes }), [
        "Codex：跳过/失败：please login first",
        "OpenClaw：" + OPENCLAW_SUMMARY,
        "Claude Code：配置已写入 /h/claude_code/settings.json；模型 tovimera；token 已隐藏",
        "Hermes Agent：配置已写入 /h/hermes/.env，/h/hermes/config.yaml；模型 tovimera；token 已隐藏",
        "Dravik：配置已写入 /h/dravik；模型 tovimera；token 已隐藏",
      ]],
      ["Hermes Agent fails", { value: CODEX_RESULT, delayMs: 150 }, marketSequence({ error: "hermes home is not writable" }), [
        "Codex：" + CODEX_SUMMARY,
        "OpenClaw：" + OPENCLAW_SUMMARY,
        "Claude Code：配置已写入 /h/claude_code/settings.json；模型 tovimera；token 已隐藏",
        "Hermes Agent：跳过/失败：hermes home is not writable",
        "Dravik：配置已写入 /h/dravik；模型 tovimera；token 已隐藏",
      ]],
    ];
    for (const [name, codexAnswer, marketAnswer, lines] of cases) {
      const view = await startedMarket(pages, {
        apply_current_codex_profile: codexAnswer,
        apply_current_openclaw_profile: { value: openClawProfile() },
        apply_current_market_profile: marketAnswer,
      });
      try {
        const { page } = view;
        assert.equal(await clickAndRead(page, "#repairConfig", "appsResult"), "正在一键修复所有已安装应用的托米拉 API 配置...", name);
        await view.clock(150);
        await view.waitForText("#message", "配置已修复并刷新状态");
        assert.deepEqual(await view.laterCommands(), [
          ["apply_current_codex_profile", {}],
          ["apply_current_openclaw_profile", {}],
          ["apply_current_market_profile", { appId: "claude_code" }],
          ["apply_current_market_profile", { appId: "hermes_agent" }],
          ["apply_current_market_profile", { appId: "dravik" }],
          ["get_status", {}],
        ], name);
        assert.equal(await appsResult(view), lines.join("\n"), name);
      } finally {
        await view.close();
      }
    }
  });

  test("repair all when signed out, and when no status was rendered yet", async () => {
    const signedOut = await startedMarket(pages, { get_status: { value: signedOutStatus() } });
    try {
      await signedOut.page.click("#repairConfig");
      await signedOut.idle();
      assert.deepEqual(await signedOut.laterCommands(), []);
      assert.equal(await appsResult(signedOut), "请先登录，登录后才能一键修复配置");
      assert.equal(await signedOut.text("#message"), "请先登录，登录后才能一键修复配置");
    } finally {
      await signedOut.close();
    }

    const noStatus = await startedMarket(pages, { get_status: { error: "orchestrator lock poisoned" } });
    try {
      const { page } = noStatus;
      assert.equal(await page.evaluate(() => latestStatus), null);
      await noStatus.setAnswer("get_status", { value: signedInStatus() });
      await noStatus.setAnswer("apply_current_codex_profile", { value: CODEX_RESULT });
      await noStatus.setAnswer("apply_current_openclaw_profile", { value: openClawProfile() });
      await noStatus.setAnswer("apply_current_market_profile", { value: marketProfile("x", "X") });
      await page.click("#repairConfig");
      await noStatus.waitForText("#message", "配置已修复并刷新状态");
      const sent = (await noStatus.laterCommands()).map(([cmd]) => cmd);
      assert.deepEqual(sent, ["get_status", "apply_current_codex_profile", "apply_current_openclaw_profile",
        "apply_current_market_profile", "apply_current_market_profile", "apply_current_market_profile", "get_status"]);

      // A status that cannot be fetched stops it with the failure shown.
      await noStatus.page.evaluate(() => {
        latestStatus = null;
      });
      await noStatus.setAnswer("get_status", { error: "orchestrator lock poisoned" });
      await page.click("#repairConfig");
      await noStatus.waitForText("#message", "操作失败：orchestrator lock poisoned");
      assert.equal((await noStatus.laterCommands()).length, sent.length + 1);
      assert.deepEqual(await messageLine(noStatus), ["操作失败：orchestrator lock poisoned", "message danger"]);
    } finally {
      await noStatus.close();
    }
  });

  test("launch: OpenClaw through its own command, the others through launch_market_app", async () => {
    const exe = "/h/openclaw/openclaw";
    const status = signedInStatus({
      openclaw_bundle: bundle("openclaw", { deployed: true, executable_path: exe, launch_ready: true }),
      market_bundles: [bundle("hermes_agent", { enabled: true, launch_ready: true })],
    });
    const running = { ...status, state: "Running" };
    const cases = [
      ["openclaw", "launch_openclaw", {}, { value: running }, "正在启动 OpenClaw...",
        "OpenClaw 启动请求已发出", ["OpenClaw 已启动", "message"]],
      ["openclaw", "launch_openclaw", {}, { error: "openclaw is not installed" }, "正在启动 OpenClaw...",
        "OpenClaw 启动失败：openclaw is not installed", ["操作失败：openclaw is not installed", "message danger"]],
      ["codex", "launch_market_app", { appId: "codex" }, { value: running }, "正在打开 Codex...",
        "Codex 打开请求已发出", ["Codex 已打开", "message"]],
      ["hermes_agent", "launch_market_app", { appId: "hermes_agent" }, { error: "no launch command" }, "正在打开 Hermes Agent...",
        "Hermes Agent 打开失败：no launch command", ["操作失败：no launch command", "message danger"]],
    ];
    const view = await startedMarket(pages, { get_status: { value: status } });
    try {
      const { page } = view;
      for (const [appId, command, args, answer, working, result, message] of cases) {
        await page.evaluate(() => renderStatus({ ...latestStatus, state: "Stopped" }));
        await view.setAnswer(command, { ...answer, delayMs: 100 });
        assert.equal(await clickAndRead(page, "[data-app-id=" + appId + "] [data-market-action=launch]", "appsResult"), working,
          appId);
        await view.clock(100);
        await view.waitForText("#appsResult", result);
        assert.deepEqual((await view.laterCommands()).at(-1), [command, args], appId);
        assert.deepEqual(await messageLine(view), message, appId);
        assert.equal(await view.text("#statePill"), answer.value ? "Running" : "Stopped", appId + ": the answer is rendered");
      }
    } finally {
      await view.close();
    }
  });

  test("Dravik: the binding button and the refused custom API both lead to the account view", async () => {
    const binding = "Dravik 已强制绑定托米拉账号体系：请先登录托米拉，再回到软件市场点击“一键配置托米拉 API”。";
    const refusal = "Dravik 已强制绑定托米拉账号体系，不支持自定义 API；请登录托米拉后使用“一键配置托米拉 API”。";
    const view = await startedMarket(pages);
    try {
      const { page } = view;
      const activeView = () => page.evaluate(() => document.querySelector(".panel.active").dataset.pagePanel);
      await page.click("[data-app-id=dravik] [data-market-action=bind]");
      assert.equal(await activeView(), "account");
      assert.deepEqual(await messageLine(view), [binding, "message"]);
      assert.equal(await view.text("#accountResult"), binding);

      await page.evaluate(() => setActivePage("market"));
      await page.evaluate(() => openCustomApiModal("dravik"));
      assert.equal(await activeView(), "account");
      assert.deepEqual([await view.text("#message"), await view.text("#appsResult"), await view.text("#accountResult")],
        [refusal, refusal, refusal]);
      assert.equal(await page.evaluate(() => [document.getElementById("customApiModal").hidden, customApiTargetApp]).then(String),
        "true,");

      await page.evaluate(() => openCustomApiModal("codex"));
      assert.deepEqual([await view.text("#message"), await view.text("#appsResult")], ["该应用暂不支持自定义 API", "该应用暂不支持自定义 API"]);
      assert.equal(await page.evaluate(() => document.getElementById("customApiModal").hidden), true);
      assert.deepEqual(await view.laterCommands(), []);
    } finally {
      await view.close();
    }
  });

  // Reads the dialog's fields, in the order they are shown.
  const dialogFields = (page) => page.evaluate(() => ({
    open: !document.getElementById("customApiModal").hidden,
    title: document.getElementById("customApiModalTitle").textContent,
    tip: document.getElementById("customApiTip").textContent,
    values: ["customApiProtocol", "customApiProviderId", "customApiModel", "customApiBaseUrl", "customApiKey"]
      .map((id) => document.getElementById(id).value),
    target: customApiTargetApp,
  }));

  test("the custom-API dialog opens prefilled per app, with an empty key, and closing clears its app", async () => {
    const view = await startedMarket(pages);
    try {
      const { page } = view;
      const cases = [
        ["openclaw", "OpenClaw 自定义 API", ["openai", "custom-provider", "gpt-4o", "https://api.example.com/v1", ""], "额度"],
        ["claude_code", "Claude Code 自定义 API",
          ["anthropic", "custom-claude", "claude-3-5-sonnet-latest", "https://api.anthropic.com", ""], "settings"],
        ["hermes_agent", "Hermes Agent 自定义 API", ["openai", "custom-provider", "gpt-4o", "https://api.example.com/v1", ""],
          "config.yaml"],
      ];
      for (const [appId, title, values, tipWord] of cases) {
        await page.click("[data-app-id=" + appId + "] [data-market-action=custom]");
        const shown = await dialogFields(page);
        assert.deepEqual([shown.open, shown.title, shown.values, shown.target], [true, title, values, appId], appId);
        assert.ok(shown.tip.includes(tipWord), appId + ": " + shown.tip);
        await page.fill("#customApiKey", "sk-typed");
        await page.selectOption("#customApiProtocol", "anthropic");
        // × on the first round, 取消 after.
        await page.click(appId === "openclaw" ? "#customApiModal .modal-head [data-modal-close]"
          : "#customApiModal .button-row [data-modal-close]");
        const closed = await dialogFields(page);
        assert.deepEqual([closed.open, closed.target], [false, null], appId);
      }
      await page.click("[data-app-id=openclaw] [data-market-action=custom]");
      assert.deepEqual((await dialogFields(page)).values, ["openai", "custom-provider", "gpt-4o", "https://api.example.com/v1", ""]);
      assert.deepEqual(await view.laterCommands(), []);
    } finally {
      await view.close();
    }
  });

  test("the custom-API checks, in order: one refusal per row and nothing sent", async () => {
    const view = await startedMarket(pages);
    try {
      const { page } = view;
      const fill = async ({ provider = "my-provider", model = "m-1", base = "https://h/v1", key = "sk-1" }) => {
        await page.fill("#customApiProviderId", provider);
        await page.fill("#customApiModel", model);
        await page.fill("#customApiBaseUrl", base);
        await page.fill("#customApiKey", key);
      };
      const rows = [
        [{ key: "", model: "", base: "", provider: "tovimera" }, "请填写 API Key"],
        [{ key: "   ", model: "" }, "请填写 API Key"],
        [{ model: "  ", base: "" }, "请填写默认模型"],
        [{ base: " \t " }, "请填写 API 基础 URL"],
        [{ base: "ftp://h/v1", provider: "tovimera" }, "API 基础 URL 必须以 http:// 或 https:// 开头"],
        [{ base: "api.example.com/v1" }, "API 基础 URL 必须以 http:// 或 https:// 开头"],
        [{ base: "https:/h" }, "API 基础 URL 必须以 http:// 或 https:// 开头"],
        [{ base: "HTTPS://h/v1", provider: "TOVIMERA" }, "tovimera 是托米拉托管配置专用名称，请换一个提供商 ID"],
        [{ base: "Http://h", provider: "  ToViMeRa  " }, "tovimera 是托米拉托管配置专用名称，请换一个提供商 ID"],
      ];
      await page.click("[data-app-id=claude_code] [data-market-action=custom]");
      for (const [fields, refusal] of rows) {
        await fill(fields);
        await page.click("#customApiSave");
        assert.deepEqual([await view.text("#customApiResult"), await view.className("#customApiResult")],
          [refusal, "custom-api-result fail"], JSON.stringify(fields));
      }
      // After closing, the dialog serves no app.
      await page.click("#customApiModal .modal-head [data-modal-close]");
      await page.evaluate(() => saveCustomApi());
      assert.equal(await view.text("#customApiResult"), "请选择要配置的应用");
      assert.deepEqual(await view.laterCommands(), []);
    } finally {
      await view.close();
    }
  });

  test("saving a custom API: the OpenClaw mode mapping, the market command, success and failure texts", async () => {
    const openclawResult = {
      provider_id: "my-claw", model: "claude-x", base_url: "https://h/v1", openclaw_home: "/h/.openclaw",
      config_path: "/h/.openclaw/openclaw.json", models_path: "/h/.openclaw/agents/main/agent/models.json", api_key_visible: false,
    };
    const marketResult = {
      app_id: "hermes_agent", display_name: "Hermes Agent", provider_id: "my-provider", model: "m-1", base_url: "https://h/v1",
      config_dir: "/h/hermes", files: ["/h/hermes/.env", "/h/hermes/config.yaml"], env_keys: ["OPENAI_API_KEY"],
      api_key_visible: false,
    };
    const cases = [
      ["openclaw", "anthropic", { value: openclawResult }, ["apply_custom_openclaw_profile", { providerId: "my-claw",
        model: "claude-x", baseUrl: "https://h/v1", apiKey: "sk-1", apiMode: "anthropic-messages" }],
      ["OpenClaw 自定义 API 已写入：/h/.openclaw/openclaw.json，/h/.openclaw/agents/main/agent/models.json；Provider my-claw；" +
        "模型 claude-x；API Key 已隐藏", "custom-api-result ok"], "OpenClaw"],
      ["openclaw", "openai", { value: openclawResult }, ["apply_custom_openclaw_profile", { providerId: "my-claw",
        model: "claude-x", baseUrl: "https://h/v1", apiKey: "sk-1", apiMode: "openai-completions" }], null, "OpenClaw"],
      ["hermes_agent", "openai", { value: marketResult }, ["apply_custom_market_profile", { appId: "hermes_agent",
        providerId: "my-claw", model: "claude-x", baseUrl: "https://h/v1", apiKey: "sk-1", protocol: "openai" }],
      ["Hermes Agent 自定义 API 已写入：/h/hermes/.env，/h/hermes/config.yaml；Provider my-provider；模型 m-1；API Key 已隐藏",
        "custom-api-result ok"], "Hermes Agent"],
      ["claude_code", "anthropic", { error: "base url rejected" }, ["apply_custom_market_profile", { appId: "claude_code",
        providerId: "my-claw", model: "claude-x", baseUrl: "https://h/v1", apiKey: "sk-1", protocol: "anthropic" }],
      ["Claude Code 自定义 API 写入失败：base url rejected", "custom-api-result fail"], "Claude Code"],
    ];
    const view = await startedMarket(pages);
    try {
      const { page } = view;
      for (const [appId, protocol, answer, request, result, name] of cases) {
        await page.click("[data-app-id=" + appId + "] [data-market-action=custom]");
        await page.selectOption("#customApiProtocol", protocol);
        await page.fill("#customApiProviderId", "  my-claw ");
        await page.fill("#customApiModel", " claude-x ");
        await page.fill("#customApiBaseUrl", " https://h/v1 ");
        await page.fill("#customApiKey", " sk-1 ");
        const before = (await view.commands()).length;
        await view.setAnswer(request[0], { ...answer, delayMs: 100 });
        assert.equal(await clickAndRead(page, "#customApiSave", "customApiResult"), "正在写入自定义 API 配置...");
        await view.clock(100);
        await waitInPage(page, "the custom API result", () => !document.getElementById("customApiResult").textContent.startsWith("正在"));
        if (!answer.error) {
          await view.waitForText("#message", name + " 自定义 API 已保存");
        }
        await view.idle();
        const sent = (await view.calls()).slice(before).map((c) => [c.cmd, c.args]);
        const label = appId + " " + protocol;
        if (result) {
          assert.deepEqual([await view.text("#customApiResult"), await view.className("#customApiResult")], result, label);
        }
        if (answer.error) {
          assert.deepEqual(sent, [request], label);
          assert.deepEqual(await messageLine(view), ["操作失败：" + answer.error, "message danger"], label);
        } else {
          assert.deepEqual(sent, [request, ["get_status", {}]], label);
          assert.equal(await appsResult(view), name + " 已切换为用户自定义 API，不再消耗托米拉额度。", label);
          assert.deepEqual(await messageLine(view), [name + " 自定义 API 已保存", "message"], label);
        }
        // The dialog stays open with its app until the user closes it.
        assert.deepEqual([(await dialogFields(page)).open, (await dialogFields(page)).target], [true, appId], label);
        await page.click("#customApiModal .modal-head [data-modal-close]");
      }
    } finally {
      await view.close();
    }
  });

  test("usage guides: title, hero, four sections and the closing note; closing empties the dialog", async () => {
    const view = await startedMarket(pages);
    try {
      const { page } = view;
      const read = () => page.evaluate(() => ({
        open: !document.getElementById("appGuideModal").hidden,
        title: document.getElementById("appGuideModalTitle").textContent,
        badge: document.querySelector("#appGuideHero .guide-badge")?.textContent ?? null,
        heroTitle: document.querySelector("#appGuideHero h3")?.textContent ?? null,
        subtitle: document.querySelector("#appGuideHero p")?.textContent ?? "",
        sections: [...document.querySelectorAll("#appGuideSections .guide-section")].map((section) =>
          [section.querySelector("h3").textContent, section.querySelectorAll("li").length]),
        text: document.getElementById("appGuideSections").textContent,
        note: document.getElementById("appGuideNote").textContent,
      }));
      const cases = [
        ["codex", "Codex 桌面端使用说明", "必装 · 桌面编码助手", []],
        ["openclaw", "OpenClaw 使用说明", "可选 · 本地 AI 工具客户端", []],
        ["claude_code", "Claude Code 使用说明", "可选 · CLI 开发代理", ["claude"]],
        ["hermes_agent", "Hermes Agent 使用说明", "可选 · Agent 执行环境", ["hermes ", "hermes-agent", "hermes-acp"]],
        ["dravik", "Dravik 使用说明", "可选 · 账号绑定应用", []],
      ];
      for (const [appId, title, badge, commands] of cases) {
        await page.click("[data-app-id=" + appId + "] [data-market-action=guide]");
        const shown = await read();
        assert.deepEqual([shown.open, shown.title, shown.badge, shown.heroTitle], [true, title, badge, title], appId);
        assert.ok(shown.subtitle.length > 0, appId);
        assert.deepEqual(shown.sections.map(([name]) => name), ["适合做什么", "安装步骤", "启动和验证", "常见问题"], appId);
        assert.ok(shown.sections.every(([, items]) => items >= 3 && items <= 4), appId);
        for (const command of commands) assert.ok(shown.text.includes(command), appId + ": " + command);
        assert.ok(shown.note.includes("自定义 API"), appId);
        assert.equal(await appsResult(view), title + " 已打开", appId);
        await page.click(appId === "codex" ? "#appGuideModal .modal-head [data-modal-close]" : "#appGuideModal .guide-foot button");
        assert.deepEqual(await read(), { open: false, title, badge: null, heroTitle: null, subtitle: "", sections: [], text: "",
          note: "" }, appId);
      }
      await page.evaluate(() => openAppGuide("no_such_app"));
      assert.equal(await appsResult(view), "未找到该产品的使用说明");
      assert.equal((await read()).open, false);
    } finally {
      await view.close();
    }
  });
}
