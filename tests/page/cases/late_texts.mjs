// What the page writes when an answer or a task event comes in (the message
// bar, the result lines, a card's state and button labels, the hero's status
// pills, the update notice) keeps its place and size and covers nothing, so
// the buttons stay under the pointer while the user goes on clicking.
import assert from "node:assert/strict";
import { test } from "node:test";

import { usePageBrowser, waitInPage } from "../support/harness.mjs";
import { MARKET_TASK_EVENT, installReaders, startedMarket } from "../support/market.mjs";
import {
  appUpdate, bundle, codexProfileResult, enterpriseAdmin, marketTask, openClawProfile, signedInStatus, signedOutStatus,
} from "../fixtures/status.mjs";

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

// The status of each case's start unless it has its own: OpenClaw installed
// (its install button reads 重新校验 OpenClaw), the other apps available.
function startStatus(overrides = {}, make = signedInStatus) {
  return make({ openclaw_bundle: OPENCLAW,
    market_bundles: ["claude_code", "hermes_agent", "dravik"].map((id) => bundle(id, { source_path: "/srv/" + id })),
    ...overrides });
}

function marketProfile(appId) {
  return {
    app_id: appId, display_name: appId, profile: "free", model: "tovimera", base_url: "http://127.0.0.1:9999",
    config_dir: HOME + "/profiles/" + appId, files: [HOME + "/profiles/" + appId + "/settings.json", HOME + "/profiles/" + appId + "/.env"],
    env_keys: [], command_ready: false, session_token_present: true, api_key_visible: false,
  };
}

// Where each element sits in the scrolled content and its size, keyed by id,
// by card and action for a card's buttons, else by its text. A button whose
// label changes (卸载, 60%, 已卸载) keeps its size too, so a click near its
// edge still lands on it.
function readBoxes(selector) {
  const content = document.getElementById("content");
  const origin = content.getBoundingClientRect();
  return Object.fromEntries([...document.querySelectorAll(selector)].map((element) => {
    const box = element.getBoundingClientRect();
    const card = element.closest("[data-app-id]");
    const key = element.id || (card ? card.dataset.appId + " " + element.dataset.marketAction : element.textContent);
    return [key, [box.left - origin.left, box.top - origin.top + content.scrollTop, box.width, box.height]];
  }));
}

// The elements of `selector` in sight whose middle is not theirs to click,
// with what is there instead; what lies under `opened` (a panel the user
// asked for) is left out.
function coveredButtons([selector, opened]) {
  return [...document.querySelectorAll(selector)].flatMap((element) => {
    const box = element.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    // In sight: inside the scrolling column that holds it.
    const column = (element.closest("#content, .sidebar") || document.documentElement).getBoundingClientRect();
    if (box.width === 0 || x < column.left || x >= column.right || y < column.top || y >= column.bottom) return [];
    const hit = document.elementFromPoint(x, y);
    if (element.contains(hit) || (opened && hit && hit.closest(opened))) return [];
    return [(element.id || element.textContent) + " under " + (hit && (hit.id || hit.className))];
  });
}

// The elements whose place or size changed, each with both readings; an
// element that came or went counts as changed.
function moved(before, after) {
  const keys = new Set([...Object.keys(before), ...Object.keys(after)]);
  return [...keys].filter((key) => JSON.stringify(before[key]) !== JSON.stringify(after[key]))
    .map((key) => key + ": " + JSON.stringify(before[key]) + " -> " + JSON.stringify(after[key]));
}

const MARKET_BOXES = "#marketActions button, #message, .market-filter, #appsResult, #marketGrid button";
const ACCOUNT_BOXES = "#accountResult, .account-form button, .recharge-card button";

// 刷新状态 answered with `status`, then `text` in `selector` once shown.
function refreshStep(status, selector, text) {
  return async (view) => {
    await view.setAnswer("get_status", { value: status });
    await view.page.click("#status");
    await view.waitForText(selector, text);
  };
}

// 刷新状态 answered with `status`, then the 企业管理 nav item shown or gone.
function enterpriseButtonStep(status, shown) {
  return async (view) => {
    await view.setAnswer("get_status", { value: status });
    await view.page.click("#status");
    await waitInPage(view.page, "the 企业管理 nav item " + (shown ? "shown" : "gone"),
      (shown) => document.getElementById("enterpriseAdminButton").hidden === !shown, shown);
  };
}

// The start's status signed in with an enterprise admin identity, which
// reveals 企业管理.
const ENTERPRISE_ADMIN = startStatus({}, (fields) => signedInStatus(fields,
  { available_identities: [{ type: "individual" }, enterpriseAdmin(12, "ACME", "艾克美科技")] }));
// The nav items that lead to a view; 企业管理 itself comes and goes.
const NAV_BOXES = ".nav-item[data-page]";

// The held answer of the start-up update check comes in and is shown.
async function updateFound(view) {
  await view.release("check_app_update");
  await waitInPage(view.page, "the update notice", () => !document.getElementById("appUpdateBanner").hidden);
}

// A task event for a card, then its button's label once the card shows it.
function taskStep(appId, fields, action, label) {
  return async (view) => {
    await view.emit(MARKET_TASK_EVENT, marketTask(appId, { display_name: appId, ...fields }));
    await view.waitForText("[data-app-id=" + appId + "] [data-market-action=" + action + "]", label);
  };
}

// Each case opens the view at its size (980x680 unless set), reads the boxes,
// then after each step finds them where they were and uncovered (`opened`
// names a panel the user asked for, which may cover them); `titles` are the
// whole texts on hover and `reachable` looks for the rest of what was cut.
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
      refreshStep(signedInStatus({ openclaw_bundle: bundle("openclaw", { display_name: "OpenClaw" }) }),
        "[data-app-id=openclaw] .market-state", "状态：可从官方组件源安装"),
    ],
    titles: { "[data-app-id=openclaw] .market-state": "状态：可从官方组件源安装" },
  },
  {
    name: "a recharge order: the working line and the order's answer above the amounts",
    view: "account",
    boxes: ACCOUNT_BOXES,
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
    opened: "#paymentPanel",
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
  {
    name: "an install's progress and end on the install button that read 重新校验 OpenClaw",
    view: "market",
    boxes: MARKET_BOXES,
    steps: [
      taskStep("openclaw", { phase: "downloading", progress: 60 }, "install", "60%"),
      taskStep("openclaw", { phase: "installer_started", progress: 100, message: "安装引导已打开" }, "install", "安装引导已打开"),
    ],
  },
  {
    name: "an update's progress on its button, ending with the installer opened",
    view: "market",
    boxes: MARKET_BOXES,
    steps: [
      taskStep("claude_code", { action: "update", phase: "downloading", progress: 60 }, "update", "60%"),
      taskStep("claude_code", { action: "update", phase: "installer_started", progress: 100, message: "安装引导已打开" },
        "update", "安装引导已打开"),
    ],
  },
  {
    name: "a status refresh that turns 重新校验 OpenClaw into 安装 OpenClaw",
    view: "market",
    boxes: MARKET_BOXES,
    steps: [
      refreshStep(startStatus({ openclaw_bundle: bundle("openclaw", { display_name: "OpenClaw" }) }),
        "[data-app-id=openclaw] [data-market-action=install]", "安装 OpenClaw"),
    ],
  },
  {
    name: "a stop that turns the hero's Running into Stopped",
    size: { width: 930, height: 680 },
    view: "market",
    boxes: MARKET_BOXES,
    status: startStatus({ state: "Running" }),
    answers: { stop: { value: startStatus({ state: "Stopped" }) } },
    steps: [
      async (view) => {
        await view.page.click("#stop");
        await view.waitForText("#statePill", "Stopped");
      },
    ],
  },
  {
    name: "a status refresh that finds the session ended",
    size: { width: 1200, height: 680 },
    view: "market",
    boxes: MARKET_BOXES,
    steps: [refreshStep(startStatus({}, signedOutStatus), "#authPill", "未登录")],
  },
  {
    name: "the start-up update check finds a new version",
    view: "market",
    boxes: MARKET_BOXES + ", .nav-item",
    answers: { check_app_update: { value: appUpdate(), hold: true } },
    steps: [updateFound],
  },
  {
    name: "the start-up update check finds a new version, shown in the narrow window's icon rail",
    size: { width: 700, height: 680 },
    view: "market",
    boxes: MARKET_BOXES + ", .nav-item",
    answers: { check_app_update: { value: appUpdate(), hold: true } },
    steps: [updateFound],
  },
  {
    name: "the start-up update check finds a mandatory update while the account view is open",
    view: "account",
    boxes: ACCOUNT_BOXES + ", .nav-item",
    answers: { check_app_update: { value: appUpdate({ mandatory: true }), hold: true } },
    steps: [updateFound],
  },
  {
    name: "a status refresh that reveals 企业管理 in the sidebar",
    view: "market",
    boxes: NAV_BOXES,
    steps: [enterpriseButtonStep(ENTERPRISE_ADMIN, true)],
  },
  {
    name: "a status refresh that reveals 企业管理 in the narrow window's icon rail",
    size: { width: 700, height: 680 },
    view: "market",
    boxes: NAV_BOXES,
    steps: [enterpriseButtonStep(ENTERPRISE_ADMIN, true)],
  },
  {
    name: "a status refresh that finds the session ended takes 企业管理 away",
    view: "market",
    boxes: NAV_BOXES,
    status: ENTERPRISE_ADMIN,
    steps: [enterpriseButtonStep(startStatus({}, signedOutStatus), false)],
  },
];

export default function lateTextTests() {
  for (const { name, size = { width: 980, height: 680 }, view: panel, boxes, status = startStatus(), answers = {}, steps,
    titles = {}, opened = null, reachable } of cases) {
    test("at " + size.width + "x" + size.height + " the buttons stay put under late writes: " + name, async () => {
      const view = await startedMarket(pages, { get_status: { value: status }, ...answers }, size);
      try {
        await view.page.evaluate((name) => setActivePage(name), panel);
        const before = await view.page.evaluate(readBoxes, boxes);
        assert.ok(Object.keys(before).length > 2, Object.keys(before).join(" "));
        for (const [index, step] of steps.entries()) {
          await step(view);
          assert.deepEqual(moved(before, await view.page.evaluate(readBoxes, boxes)), [], "after step " + (index + 1));
          // Nor does anything that came cover one, and the update notice's
          // buttons are clear to click.
          assert.deepEqual(await view.page.evaluate(coveredButtons, [boxes + ", #appUpdateBanner button", opened]), [],
            "after step " + (index + 1));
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
