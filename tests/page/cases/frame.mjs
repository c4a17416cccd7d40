// The frame: the page without a runtime, what it loads, navigation, the
// account popover, the modal shells, the narrow-window rules, slow-UI
// warnings and external links.
import assert from "node:assert/strict";
import { test } from "node:test";

import { usePageBrowser, waitForCommands, waitInPage } from "../support/harness.mjs";
import { signedOutStatus } from "../fixtures/status.mjs";

const pages = usePageBrowser();
const quietStart = { market_tasks: { value: [] }, get_status: { value: signedOutStatus() }, check_app_update: { error: "offline" } };

export default function frameTests() {
  test("without the desktop runtime the page says so and attempts no command", async () => {
    const view = await pages.open({ fixtures: null });
    try {
      const { page } = view;
      assert.equal(await view.text("#message"),
        "未检测到托米拉桌面运行时。请不要用浏览器直接打开本页面，请从已安装的托米拉应用启动。");
      assert.equal(await view.className("#message"), "message danger");
      assert.equal(await view.text("#accountResult"),
        "未检测到托米拉桌面运行时。账号、短信、充值等操作只能在已安装的托米拉应用中使用。");
      assert.equal(await view.className("#accountResult"), "account-result fail");
      assert.equal(await page.locator("#enterpriseAdminButton").isHidden(), true);
      assert.equal(await page.locator("#enterpriseAdminDropdown").isHidden(), true);

      // A command asked for anyway is refused in the page.
      assert.equal(await page.evaluate(() => call("get_status", {}, "x")), null);
      assert.equal(await view.text("#accountResult"), "未检测到托米拉桌面运行时，请退出后从安装好的托米拉应用重新打开。");
      assert.equal(await view.text("#message"), "未检测到托米拉桌面运行时，请退出后从安装好的托米拉应用重新打开。");
      assert.equal(await view.className("#message"), "message danger");
      await page.evaluate(() => scheduleStatusRefresh("x", 0));
      assert.equal(await page.evaluate(() => pendingStatusRefresh), false);

      await page.evaluate(() => openEnterprisePortal(12));
      assert.equal(await view.text("#message"), "无法打开企业管理窗口，请重启托米拉");
      assert.deepEqual(view.requests.sort(), ["/assets/tovimera-logo.png", "/index.html"]);
      assert.deepEqual(view.refused, []);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });

  test("the document is Chinese, titled 托米拉, shows its own 284x284 logo and loads nothing from outside", async () => {
    const view = await pages.open({ fixtures: quietStart });
    try {
      const { page } = view;
      assert.equal(await page.title(), "托米拉");
      assert.equal(await page.getAttribute("html", "lang"), "zh-CN");
      const logo = page.locator(".brand img");
      await waitInPage(page, "the logo to load", () => document.querySelector(".brand img").complete);
      assert.deepEqual(await logo.evaluate((img) => [img.naturalWidth, img.naturalHeight]), [284, 284]);
      assert.equal(await page.locator(".brand-text strong").textContent(), "托米拉");
      assert.equal(await page.locator(".brand-text span").textContent(), "TOVIMERA");

      // Whatever a host value or a later script tries, the policy keeps the
      // page to its own files and data: images.
      const outcome = await page.evaluate(async () => {
        window.violations = [];
        document.addEventListener("securitypolicyviolation", (e) => window.violations.push(e.violatedDirective));
        const load = (src) => new Promise((resolve) => {
          const img = new Image();
          img.onload = () => resolve("loaded");
          img.onerror = () => resolve("blocked");
          img.src = src;
        });
        const tiny = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";
        const results = [await load(tiny), await load("https://cdn.example.com/x.png"), await load("http://127.0.0.1:9/x.png")];
        let fetched = "sent";
        try { await fetch("https://api.example.com/"); } catch (error) { fetched = "blocked"; }
        const script = document.createElement("script");
        script.src = "https://cdn.example.com/x.js";
        const scriptLoad = await new Promise((resolve) => {
          script.onload = () => resolve("loaded");
          script.onerror = () => resolve("blocked");
          document.head.append(script);
        });
        return { results, fetched, scriptLoad };
      });
      assert.deepEqual(outcome, { results: ["loaded", "blocked", "blocked"], fetched: "blocked", scriptLoad: "blocked" });
      // The policy's reports arrive as events of their own.
      const directives = ["img-src", "connect-src", "script-src-elem"];
      await waitInPage(page, "policy violation reports for " + directives.join(", "),
        (names) => names.every((name) => window.violations.includes(name)), directives);
      assert.deepEqual(view.refused, []);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });

  test("every data-page element switches the view, title and navigation mark", async () => {
    const view = await pages.open({ fixtures: quietStart });
    try {
      const { page } = view;
      await waitForCommands(view, 2);
      const expected = [
        ["install", "安装管理", "下载、校验、安装引导和环境配置进度可见"],
        ["account", "账号与充值", "手机号密码登录，短信仅用于注册和密码操作"],
        ["settings", "系统设置", "服务链路、签名更新、安全提示与本地日志"],
        ["logs", "日志中心", "本地日志与后台任务状态集中查看"],
        ["help", "帮助与反馈", "安装失败、无法启动、额度异常时按步骤排查"],
        ["market", "软件市场", "应用安装、账号额度、系统配置由托米拉统一托管"],
      ];
      const shown = async () => page.evaluate(() => ({
        panels: [...document.querySelectorAll("[data-page-panel].active")].map((p) => p.dataset.pagePanel),
        visible: [...document.querySelectorAll("[data-page-panel]")].filter((p) => p.offsetParent !== null).length,
        nav: [...document.querySelectorAll(".nav-item.active")].map((n) => n.dataset.page),
        current: document.querySelector("[aria-current=page]")?.dataset.page,
        title: document.getElementById("topbarTitle").textContent,
        subtitle: document.getElementById("topbarSubtitle").textContent,
      }));
      for (const [name, title, subtitle] of expected) {
        await page.click(`.nav-item[data-page=${name}]`);
        assert.deepEqual(await shown(), { panels: [name], visible: 1, nav: [name], current: name, title, subtitle }, name);
      }
      await page.click(".nav-item[data-page=logs]");
      await page.click(".brand");
      assert.deepEqual((await shown()).panels, ["market"]);
      await page.click("#marketActions [data-page=install]");
      assert.deepEqual((await shown()).panels, ["install"]);

      // A view name that does not exist shows the market.
      await page.evaluate(() => setActivePage("nonsense"));
      assert.deepEqual(await shown(), { panels: ["market"], visible: 1, nav: ["market"], current: "market",
        title: "软件市场", subtitle: "应用安装、账号额度、系统配置由托米拉统一托管" });
      await page.evaluate(() => setActivePage());
      assert.equal((await shown()).title, "软件市场");
    } finally {
      await view.close();
    }
  });

  test("the account popover opens from its button and closes outside, by its × and on its way to the account view", async () => {
    const view = await pages.open({ fixtures: quietStart });
    try {
      const { page } = view;
      const popover = page.locator("#accountPopover");
      const expanded = () => page.getAttribute("#accountMenuButton", "aria-expanded");
      assert.equal(await popover.isHidden(), true);
      await page.click("#accountMenuButton");
      assert.equal(await popover.isVisible(), true);
      assert.equal(await expanded(), "true");
      assert.equal(await view.text("#accountPopoverTitle"), "账号中心");
      await page.click("#accountPopoverName");
      assert.equal(await popover.isVisible(), true, "a click inside keeps it open");
      await page.click("#accountMenuButton");
      assert.equal(await popover.isHidden(), true, "the button toggles");

      await page.click("#accountMenuButton");
      await page.click("#topbarTitle");
      assert.equal(await popover.isHidden(), true, "a click outside closes");
      assert.equal(await expanded(), "false");

      await page.click("#accountMenuButton");
      await page.click("#accountPopoverClose");
      assert.equal(await popover.isHidden(), true);

      await page.click("#accountMenuButton");
      await page.click("#accountPopover [data-page=account]");
      assert.equal(await popover.isHidden(), true);
      assert.equal(await view.text("#topbarTitle"), "账号与充值");
    } finally {
      await view.close();
    }
  });

  test("the three modal shells start hidden and close by their × with a modal-close event", async () => {
    const view = await pages.open({ fixtures: quietStart });
    try {
      const { page } = view;
      for (const id of ["redeemModal", "customApiModal", "appGuideModal"]) {
        assert.equal(await page.locator("#" + id).isHidden(), true, id);
        await page.evaluate((modal) => {
          window.closedModals = [];
          document.getElementById(modal).addEventListener("modal-close", () => window.closedModals.push(modal));
          openModal(modal);
        }, id);
        assert.equal(await page.locator("#" + id).isVisible(), true, id);
        await page.click(`#${id} [data-modal-close]`);
        assert.equal(await page.locator("#" + id).isHidden(), true, id);
        assert.deepEqual(await page.evaluate(() => window.closedModals), [id]);
      }
    } finally {
      await view.close();
    }
  });

  test("narrow windows: icons-only sidebar at 920 px, stacked guide at 720 px, stacked top bar and buttons at 680 px", async () => {
    const layout = async (width) => {
      const view = await pages.open({ fixtures: quietStart, width, height: 680 });
      try {
        await view.page.evaluate(() => openModal("appGuideModal"));
        return await view.page.evaluate(() => {
          const style = (selector) => getComputedStyle(document.querySelector(selector));
          const columns = (selector) => style(selector).gridTemplateColumns.split(" ").length;
          return {
            sidebar: Math.round(document.querySelector(".sidebar").getBoundingClientRect().width),
            resizer: style("#appResizer").display,
            labels: style(".nav-label").display !== "none",
            twoCol: columns(".two-col"),
            guide: columns(".guide-sections"),
            topbar: style(".topbar").flexDirection,
            buttons: style("#marketActions").display === "grid" ? columns("#marketActions") : "flex",
            documentScrolls: document.scrollingElement.scrollHeight > innerHeight,
          };
        });
      } finally {
        await view.close();
      }
    };
    assert.deepEqual(await layout(980), { sidebar: 190, resizer: "block", labels: true, twoCol: 2, guide: 2,
      topbar: "row", buttons: "flex", documentScrolls: false });
    assert.deepEqual(await layout(921), { sidebar: 190, resizer: "block", labels: true, twoCol: 2, guide: 2,
      topbar: "row", buttons: "flex", documentScrolls: false });
    assert.deepEqual(await layout(920), { sidebar: 72, resizer: "none", labels: false, twoCol: 1, guide: 2,
      topbar: "row", buttons: "flex", documentScrolls: false });
    assert.deepEqual(await layout(720), { sidebar: 72, resizer: "none", labels: false, twoCol: 1, guide: 1,
      topbar: "row", buttons: "flex", documentScrolls: false });
    assert.deepEqual(await layout(680), { sidebar: 72, resizer: "none", labels: false, twoCol: 1, guide: 1,
      topbar: "column", buttons: 1, documentScrolls: false });
  });

  test("slow page switches, renders and calls are warned about from 180 ms on", async () => {
    const view = await pages.open({ fixtures: quietStart });
    try {
      const { page } = view;
      await waitForCommands(view, 3);
      // Page time stands still while the three are reported.
      await page.evaluate(() => {
        const now = performance.now();
        reportSlowUi("renderStatus", now - 179.4, { services: 4 });
        reportSlowUi("label one", now - 179.5);
        reportSlowUi("label two", now - 400, { page: "help" });
      });
      await view.waitForWarning("[tovimera-ui-slow] label two");
      const reported = view.warnings.filter((w) => /^\[tovimera-ui-slow\] (renderStatus|label)/.test(w));
      assert.deepEqual(reported, [
        "[tovimera-ui-slow] label one 180ms {}",
        "[tovimera-ui-slow] label two 400ms {page: help}",
      ]);

      // A slow host answer is reported under the command's name.
      await view.setAnswer("get_status", { value: signedOutStatus(), delayMs: 250 });
      await page.evaluate(() => {
        window.refreshing = call("get_status", {}, "状态已刷新");
      });
      await view.clock(250);
      await page.evaluate(() => window.refreshing);
      assert.equal(await view.waitForWarning("[tovimera-ui-slow] ipc"), "[tovimera-ui-slow] ipc get_status 250ms {}");
    } finally {
      await view.close();
    }
  });

  test("external addresses go to the shell's opener, else to a new browser window", async () => {
    const view = await pages.open({ fixtures: quietStart });
    try {
      const { page } = view;
      await page.evaluate(() => {
        window.windowOpens = [];
        window.open = (...args) => window.windowOpens.push(args);
      });
      await page.evaluate(() => { openExternalUrl(""); openExternalUrl("https://pay.example.com/order?id=1"); });
      assert.deepEqual(await page.evaluate(() => window.__stub.opened), ["https://pay.example.com/order?id=1"]);
      assert.deepEqual(await page.evaluate(() => window.windowOpens), []);

      await view.setAnswer("shell.open", { error: "external link not allowed" });
      await page.evaluate(() => openExternalUrl("https://pay.example.com/2"));
      await waitInPage(page, "the browser window after the refused opener", () => window.windowOpens.length > 0);
      assert.deepEqual(await page.evaluate(() => window.windowOpens),
        [["https://pay.example.com/2", "_blank", "noopener,noreferrer"]]);
      assert.deepEqual(view.refused, []);
    } finally {
      await view.close();
    }
  });
}
