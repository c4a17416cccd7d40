// Texts the page writes when an answer or a task event comes in (the message
// bar, the result lines, a card's state) keep their place and height, so the
// buttons below them stay under the pointer while the user goes on clicking.
import assert from "node:assert/strict";
import { test } from "node:test";

import { usePageBrowser } from "../support/harness.mjs";
import { MARKET_TASK_EVENT, installReaders, startedMarket } from "../support/market.mjs";
import { bundle, codexProfileResult, marketTask, openClawProfile, signedInStatus } from "../fixtures/status.mjs";

const pages = usePageBrowser();

const HOME = "/home/user/.local/share/TOVIMERA";
const OPENCLAW = bundle("openclaw", { display_name: "OpenClaw", deployed: true, executable_path: HOME + "/bundles/openclaw/openclaw",
  prepared: true, installed: true, verified: true, launch_ready: true });
const UNINSTALLED = "openclaw Windows uninstaller executed; removed managed bundle cache " + HOME + "/bundles/openclaw";
const CODEX_WRITTEN = codexProfileResult({ codex_app_bridge_written: true, codex_app_home: "/home/user/.codex-app",
  codex_app_backup_path: "/home/user/.codex-app/config.toml.tovimera-backup", cc_switch_home: "/home/user/.cc-switch",
  cc_switch_database_written: true });
const CODEX_TEXT = "已写入 Codex 配置：tovimera / gpt-5-codex；按 token 计费；token 已隐藏；Codex App 目录已同步：/home/user/.codex-app；" +
  "原 Codex 配置已备份：/home/user/.codex-app/config.toml.tovimera-backup；cc-switch 托管目录：/home/user/.cc-switch；cc-switch 数据库已写入";
const OPENCLAW_TEXT = "已写入 OpenClaw 配置：tovimera / gpt-5-codex；按 token 计费；token 已隐藏";
const ORDER_TEXT = "支付订单已创建：R20250301-0001，预计到账 1000000。请在悬浮支付窗口完成付款，托米拉会自动轮询到账。";

function marketProfile(appId) {
  return {
    app_id: appId, display_name: appId, profile: "free", model: "tovimera", base_url: "http://127.0.0.1:9999",
    config_dir: HOME + "/profiles/" + appId, files: [HOME + "/profiles/" + appId + "/settings.json", HOME + "/profiles/" + appId + "/.env"],
    env_keys: [], command_ready: false, session_token_present: true, api_key_visible: false,
  };
}

// Where each element sits in the scrolled content and how tall it is, keyed
// by id, by card and action for a card's buttons, else by its text. Widths
// are left out: a card button's label (卸载, 60%, 已卸载) is meant to change.
function readBoxes(selector) {
  const content = document.getElementById("content");
  const origin = content.getBoundingClientRect();
  return Object.fromEntries([...document.querySelectorAll(selector)].map((element) => {
    const box = element.getBoundingClientRect();
    const card = element.closest("[data-app-id]");
    const key = element.id || (card ? card.dataset.appId + " " + element.dataset.marketAction : element.textContent);
    return [key, [box.left - origin.left, box.top - origin.top + content.scrollTop, box.height]];
  }));
}

// The elements whose place or height changed, each with both readings; an
// element that came or went counts as changed.
function moved(before, after) {
  const keys = new Set([...Object.keys(before), ...Object.keys(after)]);
  return [...keys].filter((key) => JSON.stringify(before[key]) !== JSON.stringify(after[key]))
    .map((key) => key + ": " + JSON.stringify(before[key]) + " -> " + JSON.stringify(after[key]));
}

const MARKET_BOXES = "#message, #appsResult, #marketGrid button";

// Each case opens the view at 980x680, reads the boxes, then after each step
// finds them where they were; `titles` are the whole texts on hover and
// `reachable` looks for the rest of what was cut.
const cases = [
  {
    name: "an uninstall from its card: the start line, its progress and a long final message",
    view: "market",
    boxes: MARKET_BOXES,
    answers: { market_start_uninstall: { value: { accepted: true, task: marketTask("openclaw", { display_name: "OpenClaw",
      action: "uninstall", phase: "queued", progress: 0, message: "排队中" }) } } },
    steps: [
      async (view) => {
        view.page.once("dialog", (dialog) => dialog.accept());
        await view.page.click("[data-app-id=openclaw] [data-market-action=uninstall]");
        await view.waitForText("#message", "OpenClaw 后台卸载任务已启动");
      },
      (view) => view.emit(MARKET_TASK_EVENT, marketTask("openclaw", { display_name: "OpenClaw", action: "uninstall",
        phase: "uninstalling", progress: 60, message: "正在卸载" })),
      async (view) => {
        await view.emit(MARKET_TASK_EVENT, marketTask("openclaw", { display_name: "OpenClaw", action: "uninstall",
          phase: "uninstalled", progress: 100, message: UNINSTALLED }));
        await view.waitForText("#message", UNINSTALLED);
      },
    ],
    titles: { "#message": UNINSTALLED },
    async reachable(view) {
      await installReaders(view);
      const row = "OpenClaw已卸载 · " + UNINSTALLED + "100%";
      assert.deepEqual(await view.page.evaluate(() => readTaskCentre()), [[row], [row]]);
    },
  },
  {
    name: "repair all: five lines in the result line above the cards",
    view: "market",
    boxes: MARKET_BOXES,
    answers: {
      apply_current_codex_profile: { value: CODEX_WRITTEN },
      apply_current_openclaw_profile: { value: openClawProfile() },
      apply_current_market_profile: { sequence: ["claude_code", "hermes_agent", "dravik"].map((id) => ({ value: marketProfile(id) })) },
    },
    steps: [
      async (view) => {
        await view.page.click("#repairConfig");
        await view.waitForText("#message", "配置已修复并刷新状态");
      },
    ],
    async reachable(view) {
      const lines = (await view.page.getAttribute("#appsResult", "title")).split("\n");
      assert.deepEqual(lines.slice(0, 2), ["Codex：" + CODEX_TEXT, "OpenClaw：" + OPENCLAW_TEXT]);
      assert.equal(lines.length, 5);
      // The lines that do not fit are scrolled to inside the line.
      const scrolled = await view.page.evaluate(() => {
        const line = document.getElementById("appsResult");
        line.scrollTop = line.scrollHeight;
        return line.scrollTop > 0 && line.scrollTop + line.clientHeight >= line.scrollHeight - 1;
      });
      assert.equal(scrolled, true);
    },
  },
  {
    name: "a status refresh that lengthens a card's state",
    view: "market",
    boxes: MARKET_BOXES,
    status: signedInStatus({ openclaw_bundle: bundle("openclaw", { display_name: "OpenClaw", enabled: false }) }),
    steps: [
      async (view) => {
        await view.setAnswer("get_status", { value: signedInStatus({ openclaw_bundle: bundle("openclaw", { display_name: "OpenClaw" }) }) });
        await view.page.click("#status");
        await view.waitForText("[data-app-id=openclaw] .market-state", "状态：可从官方组件源安装");
      },
    ],
    titles: { "[data-app-id=openclaw] .market-state": "状态：可从官方组件源安装" },
  },
  {
    name: "a recharge order: the working line and the order's answer above the amounts",
    view: "account",
    boxes: "#accountResult, .recharge-card button",
    answers: { recharge: { value: signedInStatus({ last_recharge: {
      order_id: "R20250301-0001", status: "pending", credited_quota: 0, effective_at: 0, quota_remaining: 5000000,
      expected_quota: 1000000, paid_amount: null, paid_currency: null, payment_url: "https://pay.example.com/order/1",
      payment_params: null } }), hold: true } },
    steps: [
      async (view) => {
        await view.page.click('.recharge-chips button:text-is("¥50")');
        await view.waitForText("#accountResult", "正在创建支付订单...");
      },
      async (view) => {
        await view.release("recharge");
        await view.waitForText("#accountResult", ORDER_TEXT);
      },
    ],
    titles: { "#accountResult": ORDER_TEXT },
  },
  {
    name: "refreshing the managed configuration: a long result above the manifest buttons",
    view: "settings",
    boxes: "#configResult, .manifest-form button",
    answers: { apply_current_codex_profile: { value: CODEX_WRITTEN }, apply_current_openclaw_profile: { value: openClawProfile() } },
    steps: [
      async (view) => {
        await view.page.click("#applyProfile");
        await view.waitForText("#configResult", CODEX_TEXT + "；" + OPENCLAW_TEXT);
      },
    ],
    titles: { "#configResult": CODEX_TEXT + "；" + OPENCLAW_TEXT },
  },
];

export default function lateTextTests() {
  for (const { name, view: panel, boxes, status, answers = {}, steps, titles = {}, reachable } of cases) {
    test("at 980x680 the buttons stay put under late texts: " + name, async () => {
      const started = status || signedInStatus({ openclaw_bundle: OPENCLAW,
        market_bundles: ["claude_code", "hermes_agent", "dravik"].map((id) => bundle(id, { source_path: "/srv/" + id })) });
      const view = await startedMarket(pages, { get_status: { value: started }, ...answers }, { width: 980, height: 680 });
      try {
        await view.page.evaluate((name) => setActivePage(name), panel);
        const before = await view.page.evaluate(readBoxes, boxes);
        assert.ok(Object.keys(before).length > 2, Object.keys(before).join(" "));
        for (const [index, step] of steps.entries()) {
          await step(view);
          assert.deepEqual(moved(before, await view.page.evaluate(readBoxes, boxes)), [], "after step " + (index + 1));
        }
        // What a line cuts or scrolls away is whole on hover.
        for (const [selector, text] of Object.entries(titles)) {
          assert.equal(await view.page.getAttribute(selector, "title"), text, selector);
        }
        if (reachable) await reachable(view);
        assert.deepEqual(view.errors, []);
      } finally {
        await view.close();
      }
    });
  }
}
