// Long texts without a break (a path in a task's error, a long account name)
// wrap where they are shown instead of pushing the page sideways.
import assert from "node:assert/strict";
import { test } from "node:test";

import { usePageBrowser } from "../support/harness.mjs";
import { MARKET_TASK_EVENT, startedMarket } from "../support/market.mjs";
import { marketTask, signedInStatus } from "../fixtures/status.mjs";

const pages = usePageBrowser();

const longPath = "/home/user/" + "very/long/path/".repeat(19) + "codex-installer.unknown";

export default function longTextTests() {
  test("a 300-character path in a failed task scrolls no view sideways at 980 px", async () => {
    assert.ok(longPath.length >= 300);
    const error = "installer extension is unsupported: " + longPath;
    const view = await startedMarket(pages, { get_status: { value: signedInStatus({}, { phone_masked: longPath }) } });
    try {
      const { page } = view;
      await view.emit(MARKET_TASK_EVENT, marketTask("codex", { display_name: longPath, phase: "failed", progress: 30,
        message: "安装任务失败：" + error, error }));
      assert.equal(await view.text("#authPill"), "已登录 · " + longPath);
      assert.equal(await view.text("#installFlowTask"), "最近任务：" + longPath + " · 失败");
      // The message bar and the hero's login pill keep one line and cut the
      // text; the whole of it is their title.
      assert.equal(await page.getAttribute("#message", "title"), "安装任务失败：" + error);
      assert.equal(await page.getAttribute("#authPill", "title"), "已登录 · " + longPath);
      // Each view in turn: the page and its scrolling content stay within the
      // window, and every other line shows in full inside its box.
      const sideways = () => page.evaluate(() => {
        const wider = (element) => element.scrollWidth > element.clientWidth;
        const boxes = ["#installFlowTask", "#marketTaskList li", "#logsMarketTaskList li"]
          .flatMap((selector) => [...document.querySelectorAll(selector)])
          .filter((element) => element.offsetParent !== null && wider(element))
          .map((element) => element.id || element.parentElement.id);
        return { page: wider(document.scrollingElement), content: wider(document.getElementById("content")), boxes };
      });
      for (const name of ["market", "install", "logs"]) {
        await page.evaluate((panel) => setActivePage(panel), name);
        assert.deepEqual(await sideways(), { page: false, content: false, boxes: [] }, name);
      }
    } finally {
      await view.close();
    }
  });
}
