// The market cards drawn from the status, search and filters, the head
// buttons and the automatic Codex install.
import assert from "node:assert/strict";
import { test } from "node:test";

import { usePageBrowser } from "../support/harness.mjs";
import { installReaders, startedMarket } from "../support/market.mjs";
import { bundle, installedCodex, marketTask, signedInStatus, signedOutStatus } from "../fixtures/status.mjs";

const pages = usePageBrowser();

const PREPARED = "状态：安装器已准备，请完成系统安装";

// Renders each status in turn and reads the cards back after each render.
async function cardsAfter(statuses) {
  const view = await startedMarket(pages, { market_start_install: { error: "not in this test" } });
  try {
    await installReaders(view);
    const shown = await view.page.evaluate((list) => list.map((status) => {
      renderStatus(status);
      return readCards();
    }), statuses);
    assert.deepEqual(view.errors, []);
    return shown;
  } finally {
    await view.close();
  }
}

// Each row: a status, then what chosen cards show (state, install button,
// usable actions, installed/update flags).
function checkCards(rows, shown) {
  rows.forEach(([name, , expected], i) => {
    for (const [appId, want] of Object.entries(expected)) {
      const got = shown[i][appId];
      assert.deepEqual([got.state, got.install, got.enabled, got.flags], want, name + ": " + appId);
    }
  });
}

export default function marketCardTests() {
  test("the Codex card from every kind of Codex record, signed in and out", async () => {
    const codex = (flags, signedIn = true) => (signedIn ? signedInStatus : signedOutStatus)({
      codex_bundle: flags === null ? null : bundle("codex", flags),
    });
    const rows = [
      ["no record, signed out", codex(null, false),
        { codex: ["状态：待检查", "+一键安装/校验", "install update apply", "false/false"] }],
      ["no record, signed in", codex(null),
        { codex: ["状态：待检查", "+一键安装/校验", "install update apply repair", "false/false"] }],
      ["launch-ready", codex({ prepared: true, installed: true, verified: true, launch_ready: true }),
        { codex: ["状态：已安装可启动", "+重新校验 Codex", "install update launch apply repair uninstall", "true/false"] }],
      ["launch-ready alone", codex({ launch_ready: true }),
        { codex: ["状态：已安装可启动", "+重新校验 Codex", "install update launch apply repair", "true/false"] }],
      ["prepared and verified", codex({ prepared: true, verified: true }),
        { codex: [PREPARED, "+打开安装引导", "install update apply repair uninstall", "false/true"] }],
      ["prepared, not verified", codex({ prepared: true }),
        { codex: ["状态：等待组件清单", "+一键安装/校验", "install update apply repair uninstall", "false/true"] }],
      ["verified only", codex({ verified: true }),
        { codex: ["状态：等待组件清单", "+一键安装/校验", "install update apply repair uninstall", "false/false"] }],
      ["installed only, signed out", codex({ installed: true }, false),
        { codex: ["状态：等待组件清单", "+一键安装/校验", "install update apply uninstall", "false/false"] }],
      ["nothing set", codex({}),
        { codex: ["状态：等待组件清单", "+一键安装/校验", "install update apply repair", "false/false"] }],
    ];
    checkCards(rows, await cardsAfter(rows.map(([, status]) => status)));
  });

  test("the OpenClaw card: not enabled, detected, prepared and the rest", async () => {
    const openclaw = (flags) => signedInStatus({ openclaw_bundle: flags === null ? null : bundle("openclaw", flags) });
    const exe = "/home/user/.local/share/TOVIMERA/bundles/openclaw/openclaw";
    const rows = [
      ["no record", openclaw(null),
        { openclaw: ["状态：未启用", "+安装 OpenClaw", "install update apply custom repair", "false/false"] }],
      ["not enabled", openclaw({ enabled: false }),
        { openclaw: ["状态：可选，未安装", "+安装 OpenClaw", "install update apply custom repair", "false/false"] }],
      ["not enabled but found on the PC", openclaw({ enabled: false, deployed: true, executable_path: exe }),
        { openclaw: ["状态：可选，未安装", "+重新校验 OpenClaw", "install update apply custom repair", "true/false"] }],
      ["detected and launch-ready", openclaw({ deployed: true, executable_path: exe, installed: true, verified: true,
        launch_ready: true }),
      { openclaw: ["状态：已安装", "+重新校验 OpenClaw", "install update launch apply custom repair uninstall", "true/false"] }],
      ["deployed without an executable", openclaw({ deployed: true }),
        { openclaw: ["状态：可从官方组件源安装", "+安装 OpenClaw", "install update apply custom repair uninstall", "false/false"] }],
      ["prepared and verified", openclaw({ prepared: true, verified: true }),
        { openclaw: [PREPARED, "+打开安装引导", "install update apply custom repair uninstall", "false/true"] }],
      ["prepared, not verified", openclaw({ prepared: true }),
        { openclaw: ["状态：可从官方组件源安装", "+安装 OpenClaw", "install update apply custom repair uninstall", "false/false"] }],
    ];
    checkCards(rows, await cardsAfter(rows.map(([, status]) => status)));
  });

  test("Claude Code, Hermes Agent and Dravik from their market bundle entries", async () => {
    const market = (entries, signedIn = true) =>
      (signedIn ? signedInStatus : signedOutStatus)({ market_bundles: entries });
    const unlisted = ["状态：待上架", "-待上架", "apply custom repair", "false/false"];
    const rows = [
      ["no entries", market([]), {
        claude_code: unlisted,
        hermes_agent: unlisted,
        dravik: ["状态：待上架", "-待上架", "apply bind repair", "false/false"],
      }],
      ["an entry with nothing set is not listed yet", market([bundle("claude_code", { enabled: false })]),
        { claude_code: unlisted }],
      ["a source file makes it listed", market([bundle("claude_code", { enabled: false, source_path: "/srv/cc.zip" })]),
        { claude_code: ["状态：等待组件清单", "+立即安装", "install update apply custom repair", "false/false"] }],
      ["enabled alone makes it listed", market([bundle("hermes_agent", { enabled: true })]),
        { hermes_agent: ["状态：等待组件清单", "+立即安装", "install update apply custom repair", "false/false"] }],
      ["ready", market([bundle("claude_code", { enabled: true, installed: true, launch_ready: true })]),
        { claude_code: ["状态：已安装", "+重新校验 Claude Code", "install update launch apply custom repair uninstall", "true/false"] }],
      ["prepared and verified", market([bundle("hermes_agent", { enabled: true, prepared: true, verified: true })]),
        { hermes_agent: [PREPARED, "+打开安装引导", "install update apply custom repair uninstall", "false/true"] }],
      ["installed but not ready, signed out", market([bundle("dravik", { installed: true })], false),
        { dravik: ["状态：等待组件清单", "+立即安装", "install update apply bind uninstall", "false/false"] }],
      ["each card reads its own entry", market([bundle("dravik", { enabled: true, launch_ready: true }),
        bundle("other_app", { enabled: true, launch_ready: true })]), {
        dravik: ["状态：已安装", "+重新校验 Dravik", "install update launch apply bind repair uninstall", "true/false"],
        claude_code: unlisted,
        hermes_agent: unlisted,
      }],
    ];
    checkCards(rows, await cardsAfter(rows.map(([, status]) => status)));
  });

  test("a later status gives finished-task labels back and the cards keep their copy", async () => {
    const view = await startedMarket(pages);
    try {
      await installReaders(view);
      const { page } = view;
      await view.emit("tovimera://market-task", marketTask("openclaw", { action: "update", phase: "failed", message: "坏了" }));
      await view.emit("tovimera://market-task", marketTask("dravik", { action: "uninstall", phase: "uninstalled", message: "已卸载" }));
      assert.equal((await page.evaluate(() => readCards())).openclaw.labels,
        "安装 OpenClaw|重试安装|打开软件|一键配置托米拉 API|使用自定义 API|修复配置|卸载");
      await page.evaluate(() => renderStatus(latestStatus));
      const cards = await page.evaluate(() => readCards());
      assert.equal(cards.openclaw.labels, "安装 OpenClaw|更新|打开软件|一键配置托米拉 API|使用自定义 API|修复配置|卸载");
      assert.equal(cards.dravik.labels, "待上架|更新|打开软件|一键配置托米拉 API|登录托米拉使用|修复配置|卸载");
      // The progress line stays with the last task.
      assert.equal(cards.openclaw.text, "失败 · 40% · 坏了");

      const copy = await page.evaluate(() => [...document.querySelectorAll(".market-card")].map((card) => [
        card.dataset.appId, card.dataset.marketCategory, card.querySelector("h3").textContent,
        card.querySelectorAll(".market-intro li").length, card.querySelector("[data-market-action=guide]").textContent,
        card.querySelector(".market-meta").textContent.startsWith("官方组件源"), Boolean(card.dataset.searchText),
        card.querySelector(".market-bar").id, card.querySelector(".market-progress-text").id]));
      assert.deepEqual(copy, [
        ["codex", "required", "Codex 桌面端", 3, "查看使用说明", true, true, "codexProgressBar", "codexProgressText"],
        ["openclaw", "optional", "OpenClaw", 3, "查看使用说明", true, true, "openclawProgressBar", "openclawProgressText"],
        ["claude_code", "optional", "Claude Code", 3, "查看使用说明", true, true, "claude_codeProgressBar", "claude_codeProgressText"],
        ["hermes_agent", "optional", "Hermes Agent", 3, "查看使用说明", true, true, "hermes_agentProgressBar",
          "hermes_agentProgressText"],
        ["dravik", "optional", "Dravik", 3, "查看使用说明", true, true, "dravikProgressBar", "dravikProgressText"],
      ]);
      assert.equal(await page.evaluate(() => document.getElementById("codexProgressText").textContent), "等待后台任务");
      assert.equal(await view.text("#componentMetric"), "5");
    } finally {
      await view.close();
    }
  });

  test("filter tabs and the search box", async () => {
    const status = signedInStatus({
      codex_bundle: installedCodex(),
      openclaw_bundle: bundle("openclaw", { prepared: true, verified: true }),
      market_bundles: [bundle("claude_code", { enabled: true }), bundle("dravik", { enabled: true, launch_ready: true })],
    });
    const view = await startedMarket(pages, { get_status: { value: status } });
    try {
      const { page } = view;
      const visible = () => page.evaluate(() => ({
        cards: [...document.querySelectorAll(".market-card")].filter((c) => !c.hidden).map((c) => c.dataset.appId).join(" "),
        tab: document.querySelector(".market-filter.active").dataset.marketFilter,
        selected: document.querySelector(".market-filters [aria-selected=true]").dataset.marketFilter,
        empty: !document.getElementById("marketEmpty").hidden,
      }));
      const tabs = [
        ["all", "codex openclaw claude_code hermes_agent dravik"],
        ["required", "codex"],
        ["optional", "openclaw claude_code hermes_agent dravik"],
        ["installed", "codex dravik"],
        ["update", "openclaw"],
      ];
      for (const [tab, cards] of tabs) {
        await page.click("[data-market-filter=" + tab + "]");
        assert.deepEqual(await visible(), { cards, tab, selected: tab, empty: false }, tab);
      }

      // Filters hold across a status render.
      await page.evaluate(() => renderStatus(latestStatus));
      assert.equal((await visible()).cards, "openclaw");

      // A query only narrows the chosen tab when it is blank after trimming.
      await page.fill("#storeSearch", "   ");
      assert.deepEqual(await visible(), { cards: "openclaw", tab: "update", selected: "update", empty: false });

      // A real query goes back to all and shows the market view from elsewhere.
      await page.evaluate(() => setActivePage("settings"));
      await page.fill("#storeSearch", "  HERMES-ACP ");
      assert.deepEqual(await visible(), { cards: "hermes_agent", tab: "all", selected: "all", empty: false });
      assert.equal(await page.evaluate(() => document.querySelector(".panel.active").dataset.pagePanel), "market");

      const searches = [
        ["anthropic", "openclaw claude_code"],
        ["待上架", "hermes_agent"],
        ["codex", "codex"],
        ["托米拉", "codex openclaw claude_code hermes_agent dravik"],
        ["no such app", ""],
        ["", "codex openclaw claude_code hermes_agent dravik"],
      ];
      for (const [query, cards] of searches) {
        await page.fill("#storeSearch", query);
        const shown = await visible();
        assert.equal(shown.cards, cards, query);
        assert.equal(shown.empty, cards === "", query);
      }
      // Clearing the query leaves the current view alone.
      await page.evaluate(() => setActivePage("logs"));
      await page.fill("#storeSearch", "");
      assert.equal(await page.evaluate(() => document.querySelector(".panel.active").dataset.pagePanel), "logs");
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });

  test("the head buttons run start, stop and a status refresh with their texts", async () => {
    const view = await startedMarket(pages, {
      start: { value: signedInStatus({ state: "Running" }) },
      stop: { value: signedInStatus({ state: "Stopped" }) },
    });
    try {
      const { page } = view;
      const cases = [
        ["#start", "start", "托管运行环境已启动", "Running"],
        ["#stop", "stop", "托管服务已停止", "Stopped"],
        ["#status", "get_status", "状态已刷新", "Stopped"],
      ];
      for (const [button, command, text, state] of cases) {
        await page.click(button);
        await view.waitForText("#message", text);
        assert.deepEqual((await view.laterCommands()).at(-1), [command, {}], button);
        assert.equal(await view.text("#statePill"), state, button);
      }
      await page.click("#marketActions [data-page=install]");
      assert.equal(await page.evaluate(() => document.querySelector(".panel.active").dataset.pagePanel), "install");
    } finally {
      await view.close();
    }
  });

  test("automatic Codex install: once per page, 600 ms after the first status without a usable Codex", async () => {
    const queued = marketTask("codex", { display_name: "Codex", phase: "queued", progress: 0, message: "排队中" });
    const cases = [
      ["no record, signed out", signedOutStatus({ codex_bundle: null }), true],
      ["installed, not verified", signedInStatus({ codex_bundle: installedCodex({ verified: false }) }), true],
      ["verified, not installed", signedInStatus({ codex_bundle: installedCodex({ installed: false }) }), true],
      ["installed and verified", signedInStatus({ codex_bundle: installedCodex({ launch_ready: false }) }), false],
    ];
    for (const [name, status, expected] of cases) {
      // The page starts with a usable Codex; the statuses under test come after.
      const view = await startedMarket(pages, { market_start_install: { value: { accepted: true, task: queued } } });
      try {
        const { page } = view;
        // Two renders before the task exists, as when two answers arrive close together.
        const result = await page.evaluate((s) => {
          renderStatus(s);
          renderStatus(s);
          return document.getElementById("appsResult").textContent;
        }, status);
        await view.clock(599);
        assert.deepEqual(await view.laterCommands(), [], name + ": nothing before 600 ms");
        await view.clock(1);
        if (!expected) {
          assert.deepEqual(await view.laterCommands(), [], name);
          assert.equal(result, "", name);
          continue;
        }
        assert.equal(result, "Codex 是托米拉必选组件，正在自动准备安装任务。", name);
        await view.waitForText("#message", "Codex 后台安装任务已启动");
        assert.deepEqual(await view.laterCommands(), [["market_start_install", { appId: "codex" }]], name);
        assert.equal(await view.text("#codexProgressText"), "排队中 · 0% · 排队中", name);
        // Later statuses without Codex never start another one.
        await page.evaluate(() => renderStatus({ ...latestStatus, codex_bundle: null }));
        await view.clock(5000);
        assert.equal((await view.commands()).filter((c) => c === "market_start_install").length, 1, name);
      } finally {
        await view.close();
      }
    }
  });

  test("without a desktop runtime the cards render but nothing is started", async () => {
    const view = await pages.open({ fixtures: null });
    try {
      const { page } = view;
      await page.evaluate((status) => renderStatus(status), signedOutStatus({ codex_bundle: null }));
      await view.clock(5000);
      assert.equal(await view.text("#appsResult"), "");
      await page.click("[data-app-id=codex] [data-market-action=install]");
      await view.waitForText("#message", "操作失败：未检测到托米拉桌面运行时");
      assert.equal(await view.text("#appsResult"), "Codex 安装任务启动失败：未检测到托米拉桌面运行时");
      assert.equal(await view.text("#message"), "操作失败：未检测到托米拉桌面运行时");
      await page.click("#repairConfig");
      assert.equal(await view.text("#appsResult"), "未检测到托米拉桌面运行时");
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });
}
