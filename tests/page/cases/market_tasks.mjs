// Market tasks on the cards, in the install flow and in the task centre, and
// starting install, update and uninstall tasks from the cards.
import assert from "node:assert/strict";
import { test } from "node:test";

import { usePageBrowser, waitInPage } from "../support/harness.mjs";
import { MARKET_TASK_EVENT, installReaders, startedMarket } from "../support/market.mjs";
import { bundle, marketTask, signedInStatus } from "../fixtures/status.mjs";

const pages = usePageBrowser();

const codexTask = (phase, progress, message, extra = {}) =>
  marketTask("codex", { display_name: "Codex", phase, progress, message, ...extra });

export default function marketTaskTests() {
  test("an install moves the bar, the button labels and the install flow step by step", async () => {
    const view = await startedMarket(pages);
    try {
      const { page } = view;
      await installReaders(view);
      const before = (await page.evaluate(() => readCards())).codex;
      assert.deepEqual([before.install, before.enabled, before.bar, before.text, before.hasTask],
        ["+重新校验 Codex", "install update launch apply repair uninstall", "", "等待后台任务", false]);
      assert.deepEqual(await page.evaluate(() => readFlow()), ["等待", "等待", "等待", "等待", "等待"]);

      const busy = "apply";
      const steps = [
        [codexTask("queued", 0, "等待下载"), "-0%", busy, "排队中 · 0% · 等待下载", ["0%*", "等待", "等待", "等待", "等待"]],
        [codexTask("checking_local", 5, "查找本地包"), "-5%", busy, "检查本地包 · 5% · 查找本地包",
          ["检查本地*", "等待", "等待", "等待", "等待"]],
        [codexTask("downloading", 10, "正在下载"), "-10%", busy, "下载中 · 10% · 正在下载", ["10%*", "等待", "等待", "等待", "等待"]],
        [codexTask("downloading", 50, "正在下载"), "-50%", busy, "下载中 · 50% · 正在下载", ["50%*", "等待", "等待", "等待", "等待"]],
        [codexTask("downloading", 90, "正在下载"), "-90%", busy, "下载中 · 90% · 正在下载", ["90%*", "等待", "等待", "等待", "等待"]],
        [codexTask("verifying", 95, "正在校验"), "-95%", busy, "校验中 · 95% · 正在校验", ["完成", "95%*", "等待", "等待", "等待"]],
        [codexTask("ready_to_install", 100, "准备安装"), "-100%", busy, "准备安装 · 100% · 准备安装",
          ["完成", "通过", "准备安装*", "等待", "等待"]],
        [codexTask("opening_installer", 100, "正在打开安装器"), "-100%", busy, "打开安装器 · 100% · 正在打开安装器",
          ["完成", "通过", "打开安装器*", "等待", "等待"]],
        // Launch and repair stay disabled until the status says otherwise.
        [codexTask("installer_started", 100, "安装引导已打开，请按提示完成"), "+安装引导已打开", "install update apply uninstall",
          "安装引导已打开 · 100% · 安装引导已打开，请按提示完成", ["完成", "通过", "已打开", "等待安装完成*", "等待"]],
        [codexTask("installed", 100, "安装完成"), "+已安装", "install update apply uninstall", "已安装 · 100% · 安装完成",
          ["完成", "通过", "已打开", "已写入", "完成"]],
      ];
      for (const [task, install, enabled, text, flow] of steps) {
        await view.emit(MARKET_TASK_EVENT, task);
        // The installer runs for a while before the install is done.
        if (task.phase === "installer_started") await view.clock(500);
        const card = (await page.evaluate(() => readCards())).codex;
        const name = task.phase + " " + task.progress;
        assert.deepEqual([card.install, card.enabled, card.bar, card.text, card.hasTask],
          [install, enabled, task.progress + "%", text, true], name);
        // Only the install button changes its label.
        assert.deepEqual(card.labels.split("|").slice(1), ["更新", "打开软件", "一键配置托米拉 API", "修复配置", "卸载"], name);
        assert.deepEqual(await page.evaluate(() => readFlow()), flow, name);
      }
      assert.equal(await view.text("#installFlowTask"), "最近任务：Codex · 已安装");
      assert.equal(await view.text("#message"), "安装完成");
      assert.deepEqual(await page.evaluate(() => readTaskCentre()), [["Codex已安装 · 安装完成100%"], ["Codex已安装 · 安装完成100%"]]);

      // installer_started and installed asked for one refresh, 900 ms after the first.
      await view.clock(399);
      assert.deepEqual(await view.laterCommands(), [], "no refresh before 900 ms");
      await view.clock(1);
      await view.waitForText("#message", "状态已刷新");
      await view.clock(2000);
      assert.deepEqual(await view.laterCommands(), [["get_status", {}]]);
      const after = (await page.evaluate(() => readCards())).codex;
      assert.deepEqual([after.install, after.enabled], ["+重新校验 Codex", "install update launch apply repair uninstall"]);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });

  test("a task that finishes while the status refresh is on its way gets a refresh of its own", async () => {
    const installed = bundle("openclaw", { deployed: true, executable_path: "/h/openclaw/openclaw", installed: true,
      verified: true, launch_ready: true });
    const view = await startedMarket(pages);
    try {
      const { page } = view;
      await installReaders(view);
      await view.setAnswer("get_status", { value: signedInStatus(), hold: true });
      await view.emit(MARKET_TASK_EVENT, codexTask("installed", 100, "安装完成"));
      await view.clock(900);
      assert.deepEqual(await view.laterCommands(), [["get_status", {}]]);
      // OpenClaw finishes after the status was asked for, so the answer
      // cannot hold it yet.
      await view.emit(MARKET_TASK_EVENT, marketTask("openclaw", { display_name: "OpenClaw", phase: "installed", progress: 100,
        message: "OpenClaw 安装完成" }));
      await view.release("get_status");
      await view.waitForText("#message", "状态已刷新");
      await view.setAnswer("get_status", { value: signedInStatus({ openclaw_bundle: installed }) });
      await view.clock(899);
      assert.equal((await view.laterCommands()).length, 1, "the next refresh keeps its delay");
      await view.clock(1);
      await view.idle();
      assert.deepEqual(await view.laterCommands(), [["get_status", {}], ["get_status", {}]]);
      assert.equal((await page.evaluate(() => readCards())).openclaw.state, "状态：已安装");
      await view.clock(5000);
      assert.equal((await view.laterCommands()).length, 2, "no refresh after that");
    } finally {
      await view.close();
    }
  });

  test("a failed task: the retry label, step five failed and the failure in the message bar", async () => {
    const cases = [
      [codexTask("failed", 30, "下载失败：连接被重置"), "下载失败：连接被重置"],
      [codexTask("failed", 30, ""), "安装任务失败"],
    ];
    for (const [task, message] of cases) {
      const view = await startedMarket(pages);
      try {
        await installReaders(view);
        await view.emit(MARKET_TASK_EVENT, codexTask("downloading", 30, "正在下载"));
        await view.emit(MARKET_TASK_EVENT, task);
        const card = (await view.page.evaluate(() => readCards())).codex;
        assert.deepEqual([card.install, card.enabled, card.text], ["+重试安装", "install update apply uninstall",
          "失败 · 30% · " + task.message]);
        assert.deepEqual(await view.page.evaluate(() => readFlow()), ["完成", "通过", "等待", "等待", "失败!"]);
        assert.deepEqual([await view.text("#message"), await view.className("#message")], [message, "message danger"]);
        await view.clock(1000);
        assert.deepEqual(await view.laterCommands(), [], "a failure asks for no refresh");
      } finally {
        await view.close();
      }
    }
  });

  test("an update task labels the update button only; a status render while it runs keeps it busy", async () => {
    const exe = "/home/user/.local/share/TOVIMERA/bundles/openclaw/openclaw";
    const status = signedInStatus({ openclaw_bundle: bundle("openclaw", { deployed: true, executable_path: exe, installed: true,
      verified: true, launch_ready: true }) });
    const view = await startedMarket(pages, { get_status: { value: status } });
    try {
      const { page } = view;
      await installReaders(view);
      const openclaw = async () => (await page.evaluate(() => readCards())).openclaw;
      const idle = await openclaw();
      assert.deepEqual([idle.labels, idle.enabled], [
        "重新校验 OpenClaw|更新|打开软件|一键配置托米拉 API|使用自定义 API|修复配置|卸载",
        "install update launch apply custom repair uninstall"]);

      const update = (phase, progress, message) =>
        marketTask("openclaw", { display_name: "OpenClaw", action: "update", phase, progress, message });
      await view.emit(MARKET_TASK_EVENT, update("downloading", 30, "正在下载新版本"));
      const running = await openclaw();
      assert.deepEqual([running.labels, running.enabled], [
        "重新校验 OpenClaw|30%|打开软件|一键配置托米拉 API|使用自定义 API|修复配置|卸载", "apply custom"]);

      await page.evaluate(() => renderStatus(latestStatus));
      const rendered = await openclaw();
      assert.deepEqual([rendered.labels, rendered.enabled, rendered.state], [running.labels, running.enabled, "状态：已安装"]);

      await view.emit(MARKET_TASK_EVENT, update("installed", 100, "更新完成"));
      const done = await openclaw();
      assert.deepEqual([done.labels, done.enabled], [
        "重新校验 OpenClaw|已安装|打开软件|一键配置托米拉 API|使用自定义 API|修复配置|卸载", "install update apply custom uninstall"]);
    } finally {
      await view.close();
    }
  });

  test("uninstall labels, and the install button for a task whose action has no button", async () => {
    const view = await startedMarket(pages, { get_status: { value: signedInStatus({
      market_bundles: [bundle("claude_code", { enabled: true, installed: true, launch_ready: true })] }) } });
    try {
      await installReaders(view);
      const task = (phase, message, action = "uninstall") =>
        marketTask("claude_code", { display_name: "Claude Code", action, phase, progress: 60, message });
      const cases = [
        [task("uninstalling", "正在卸载"), "重新校验 Claude Code", "60%", "apply custom"],
        [task("uninstalled", "未发现 Claude Code 安装，已清理缓存"), "重新校验 Claude Code", "未安装", "install update apply custom uninstall"],
        [task("uninstalled", "已卸载 Claude Code"), "重新校验 Claude Code", "已卸载", "install update apply custom uninstall"],
        [task("not_installed", "未安装"), "重新校验 Claude Code", "未安装", "install update apply custom uninstall"],
        [task("downloading", "正在下载", "repair"), "60%", "未安装", "apply custom"],
        [task("mystery_phase", "无", "repair"), "60%", "未安装", "install update apply custom uninstall"],
      ];
      for (const [record, install, uninstall, enabled] of cases) {
        await view.emit(MARKET_TASK_EVENT, record);
        const card = (await view.page.evaluate(() => readCards())).claude_code;
        const labels = card.labels.split("|");
        assert.deepEqual([labels[0], labels[6], card.enabled], [install, uninstall, enabled], record.phase + " " + record.message);
      }
      assert.equal((await view.page.evaluate(() => readCards())).claude_code.text, "mystery_phase · 60% · 无");
    } finally {
      await view.close();
    }
  });

  test("a task of an app without a card is stored and listed but changes no card", async () => {
    const view = await startedMarket(pages);
    try {
      const { page } = view;
      await installReaders(view);
      await view.emit(MARKET_TASK_EVENT, codexTask("downloading", 20, "正在下载", { updated_at: 100 }));
      const cardsBefore = await page.evaluate(() => document.getElementById("marketGrid").innerHTML);
      const flowBefore = await page.evaluate(() => document.querySelector("#installFlow").parentElement.innerHTML);
      await page.evaluate(() => setMessage("不变"));

      for (const phase of ["downloading", "installed", "failed"]) {
        await view.emit(MARKET_TASK_EVENT, marketTask("future_app", { display_name: "Future", phase, progress: 70,
          message: "远端任务", updated_at: 200 }));
      }
      assert.equal(await page.evaluate(() => document.getElementById("marketGrid").innerHTML), cardsBefore);
      assert.equal(await page.evaluate(() => document.querySelector("#installFlow").parentElement.innerHTML), flowBefore);
      assert.equal(await view.text("#message"), "不变");
      assert.deepEqual((await page.evaluate(() => readTaskCentre()))[0], ["Future失败 · 远端任务70%", "Codex下载中 · 正在下载20%"]);
      assert.equal(await page.evaluate(() => marketTasks.get("future_app").phase), "failed");
      await view.clock(1000);
      assert.deepEqual(await view.laterCommands(), [], "no status refresh for an app without a card");
    } finally {
      await view.close();
    }
  });

  test("tasks from start-up draw the cards before the first status, and the status keeps running tasks busy", async () => {
    const view = await startedMarket(pages, { market_tasks: { value: [
      marketTask("hermes_agent", { display_name: "Hermes Agent", phase: "verifying", progress: 80, message: "校验中" }),
    ] }, get_status: { value: signedInStatus({ market_bundles: [bundle("hermes_agent", { enabled: true })] }) } });
    try {
      await installReaders(view);
      const card = (await view.page.evaluate(() => readCards())).hermes_agent;
      assert.deepEqual([card.install, card.enabled, card.text, card.state],
        ["-80%", "apply custom", "校验中 · 80% · 校验中", "状态：等待组件清单"]);
      assert.deepEqual(await view.page.evaluate(() => readFlow()), ["完成", "80%*", "等待", "等待", "等待"]);
    } finally {
      await view.close();
    }
  });

  test("starting tasks from the cards: accepted, already running, failing, and the uninstall confirmation", async () => {
    const queued = (appId, action) => ({ value: { accepted: true, task: marketTask(appId, { action, phase: "queued",
      progress: 0, message: "排队中" }) } });
    const view = await startedMarket(pages, {
      get_status: { value: signedInStatus({ market_bundles: [bundle("claude_code", { enabled: true, installed: true })] }) },
      market_start_install: queued("claude_code", "install"),
      market_start_update: { value: { accepted: false, task: marketTask("claude_code", { action: "install",
        phase: "downloading", progress: 45, message: "正在下载" }) } },
    });
    try {
      const { page } = view;
      await installReaders(view);
      const click = (appId, action) => page.click("[data-app-id=" + appId + "] [data-market-action=" + action + "]");
      const shown = async () => [await view.text("#appsResult"), await view.text("#message"), await view.className("#message")];

      await click("claude_code", "install");
      await waitInPage(page, "the started message", () => document.getElementById("message").textContent.includes("已启动"));
      assert.deepEqual(await shown(), ["Claude Code 已加入后台安装任务，下载进度会在应用市场显示；下载完成后会打开安装引导。",
        "Claude Code 后台安装任务已启动", "message"]);
      assert.deepEqual((await view.laterCommands()).at(-1), ["market_start_install", { appId: "claude_code" }]);
      assert.equal((await page.evaluate(() => readCards())).claude_code.install, "-0%");

      // The running task comes back with the refusal and is drawn. (A failed
      // task frees the buttons without asking for a status refresh.)
      await page.evaluate(() => renderMarketTask({ app_id: "claude_code", action: "install", phase: "failed", progress: 100,
        message: "", updated_at: 1 }));
      await click("claude_code", "update");
      await waitInPage(page, "the already-running message",
        () => document.getElementById("message").textContent.includes("已有后台任务"));
      assert.deepEqual(await shown(), ["Claude Code 已加入后台更新任务，下载进度会在应用市场显示；下载完成后会打开安装引导。",
        "Claude Code 已有后台任务正在运行", "message"]);
      assert.equal((await page.evaluate(() => readCards())).claude_code.install, "-45%");

      await view.setAnswer("market_start_install", { error: "unknown market app: codex" });
      await page.evaluate(() => startMarketTask("codex", "install"));
      assert.deepEqual(await shown(), ["Codex 安装任务启动失败：unknown market app: codex", "操作失败：unknown market app: codex",
        "message danger"]);

      // A declined confirmation sends nothing and changes no line.
      const sent = (await view.commands()).length;
      const dialogs = [];
      page.once("dialog", (dialog) => {
        dialogs.push([dialog.type(), dialog.message()]);
        dialog.dismiss();
      });
      await page.evaluate(() => startMarketTask("openclaw", "uninstall"));
      assert.deepEqual(dialogs, [["confirm",
        "确认卸载 OpenClaw？托米拉会同时清理托管缓存；如果用户自己重新安装，仍需通过托米拉重新配置。"]]);
      assert.equal((await view.commands()).length, sent);
      assert.deepEqual(await shown(), ["Codex 安装任务启动失败：unknown market app: codex", "操作失败：unknown market app: codex",
        "message danger"]);

      await view.setAnswer("market_start_uninstall", queued("claude_code", "uninstall"));
      page.once("dialog", (dialog) => dialog.accept());
      await page.evaluate(() => renderMarketTask({ app_id: "claude_code", action: "install", phase: "failed", progress: 100,
        message: "", updated_at: 2 }));
      await click("claude_code", "uninstall");
      await waitInPage(page, "the uninstall-started message",
        () => document.getElementById("message").textContent.includes("卸载任务已启动"));
      assert.deepEqual(await shown(), ["Claude Code 已加入后台卸载任务，完成后会刷新状态。", "Claude Code 后台卸载任务已启动", "message"]);
      assert.deepEqual((await view.laterCommands()).filter(([cmd]) => cmd.startsWith("market_start")), [
        ["market_start_install", { appId: "claude_code" }],
        ["market_start_update", { appId: "claude_code" }],
        ["market_start_install", { appId: "codex" }],
        ["market_start_uninstall", { appId: "claude_code" }],
      ]);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });

  test("a task message that looks like markup is shown as text everywhere", async () => {
    const attack = '<img src=x onerror="window.__pwned=1">';
    const view = await startedMarket(pages);
    try {
      const { page } = view;
      await installReaders(view);
      await view.emit(MARKET_TASK_EVENT, marketTask("openclaw", { display_name: attack, phase: "installed", progress: 100,
        message: attack }));
      await view.emit(MARKET_TASK_EVENT, marketTask(attack, { display_name: attack, message: attack }));
      const seen = await page.evaluate(() => ({
        pwned: window.__pwned === 1,
        images: document.querySelectorAll("main img, #message img").length,
      }));
      assert.deepEqual(seen, { pwned: false, images: 0 });
      assert.equal((await page.evaluate(() => readCards())).openclaw.text, "已安装 · 100% · " + attack);
      assert.equal(await view.text("#message"), attack);
      assert.equal(await view.text("#installFlowTask"), "最近任务：" + attack + " · 已安装");
      const rows = (await page.evaluate(() => readTaskCentre()))[0];
      assert.ok(rows.includes(attack + "已安装 · " + attack + "100%"), rows.join("\n"));
      assert.ok(rows.includes(attack + "下载中 · " + attack + "40%"), rows.join("\n"));
    } finally {
      await view.close();
    }
  });
}
