// Rendering a full status stays well under the page's 180 ms warning, the
// layout that follows included.
import assert from "node:assert/strict";
import { test } from "node:test";

import { settle, usePageBrowser, waitForCommands } from "./support/harness.mjs";
import { fullStatus, marketTask } from "./fixtures/status.mjs";

const pages = usePageBrowser();

test("renderStatus of a full status takes less than 180 ms", async () => {
  const status = fullStatus();
  const view = await pages.open({ fixtures: {
    market_tasks: { value: ["codex", "openclaw", "claude_code", "hermes_agent", "dravik"].map((id, i) =>
      marketTask(id, { updated_at: 1700000000 + i })) },
    get_status: { value: status },
    auto_maintain_profiles: { value: status },
    check_app_update: { error: "offline" },
  } });
  try {
    await waitForCommands(view, 4);
    await settle(view);
    const times = await view.page.evaluate((record) => {
      const samples = [];
      for (let i = 0; i < 25; i += 1) {
        const copy = JSON.parse(JSON.stringify(record));
        copy.quota_remaining = 1000 + i;
        const startedAt = performance.now();
        renderStatus(copy);
        const rendered = performance.now();
        void document.body.offsetHeight;
        samples.push([rendered - startedAt, performance.now() - startedAt]);
      }
      return samples;
    }, status);
    const worst = (index) => Math.max(...times.map((sample) => sample[index]));
    const median = (index) => times.map((sample) => sample[index]).sort((a, b) => a - b)[Math.floor(times.length / 2)];
    console.log(`renderStatus: median ${median(0).toFixed(2)} ms, worst ${worst(0).toFixed(2)} ms; ` +
      `with layout: median ${median(1).toFixed(2)} ms, worst ${worst(1).toFixed(2)} ms`);
    // The median: a single sample can stall on a busy machine (a collection,
    // a descheduled renderer) without the page being slow.
    assert.ok(median(0) < 180, "renderStatus took " + median(0) + " ms");
    assert.ok(median(1) < 180, "renderStatus with layout took " + median(1) + " ms");
    assert.equal(await view.text("#quotaMetric"), "1024");
    // Only the render is measured here: a busy machine may still slow the
    // stub's answers at load.
    assert.deepEqual(view.warnings.filter((w) => w.startsWith("[tovimera-ui-slow] renderStatus")), []);
  } finally {
    await view.close();
  }
});
