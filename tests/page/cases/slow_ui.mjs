// The slow-UI warning of a status render, with renders made slow or fast on
// purpose: page time stands still, and a stand-in for one of the render's
// steps moves the page's clock on by a chosen cost while it draws. (How fast
// the page really renders is measured by bench/page.)
import assert from "node:assert/strict";
import { test } from "node:test";

import { usePageBrowser, waitForCommands } from "../support/harness.mjs";
import { fullStatus, signedOutStatus } from "../fixtures/status.mjs";

const pages = usePageBrowser();

// Makes every later renderStatus take `cost` ms of page time.
function renderCosts(view, cost) {
  return view.page.evaluate((ms) => {
    const pageNow = performance.now.bind(performance);
    let spent = 0;
    performance.now = () => pageNow() + spent;
    const drawServices = renderServices;
    renderServices = (...args) => {
      spent += ms;
      return drawServices(...args);
    };
  }, cost);
}

export default function slowUiTests() {
  test("a status render of 180 ms or more is warned about with its counts, a faster one is not", async () => {
    const status = fullStatus();
    const cases = [
      [179, null],
      [180, "[tovimera-ui-slow] renderStatus 180ms {market_bundles: 3, services: 4}"],
      [250, "[tovimera-ui-slow] renderStatus 250ms {market_bundles: 3, services: 4}"],
    ];
    for (const [cost, warning] of cases) {
      const view = await pages.open({ fixtures: {
        market_tasks: { value: [] },
        get_status: { value: signedOutStatus() },
        check_app_update: { error: "offline" },
      } });
      try {
        await waitForCommands(view, 3);
        await renderCosts(view, cost);
        // Through the command wrapper, as the page renders every status; then a
        // warning of the page's own that is never slow, to know that everything
        // before it has arrived.
        await view.setAnswer("get_status", { value: status });
        await view.page.evaluate(() => call("get_status", {}, "状态已刷新"));
        await view.page.evaluate(() => reportSlowUi("marker", performance.now() - 1000));
        await view.waitForWarning("[tovimera-ui-slow] marker");
        assert.deepEqual(view.warnings.filter((w) => w.startsWith("[tovimera-ui-slow] renderStatus")), warning ? [warning] : [],
          "render cost " + cost);
        assert.equal(await view.text("#quotaMetric"), String(status.quota_remaining));
        assert.equal(await view.text("#message"), "状态已刷新");
      } finally {
        await view.close();
      }
    }
  });
}
