// renderStatus of a full status (three market bundles, four services, five
// tasks) in the page in Chromium, on the real clock: 5 renders to warm up,
// then 50, each timed with the layout that follows it. Prints the figures,
// then "page ratio R" (the median render with layout / the page's 180 ms
// slow-UI threshold) last.
import { launchPageBrowser, waitForCommands } from "../../tests/page/support/harness.mjs";
import { fullStatus, marketTask } from "../../tests/page/fixtures/status.mjs";

const SLOW_UI_MS = 180;
const WARM_UP = 5;
const RUNS = 50;

const status = fullStatus();
const pages = await launchPageBrowser();
try {
  const view = await pages.open({ realClock: true, fixtures: {
    market_tasks: { value: ["codex", "openclaw", "claude_code", "hermes_agent", "dravik"].map((id, i) =>
      marketTask(id, { updated_at: 1700000000 + i })) },
    get_status: { value: status },
    auto_maintain_profiles: { value: status },
    check_app_update: { error: "offline" },
  } });
  await waitForCommands(view, 4);
  const samples = await view.page.evaluate(([record, warmUp, runs]) => {
    const times = [];
    for (let i = 0; i < warmUp + runs; i += 1) {
      const copy = JSON.parse(JSON.stringify(record));
      copy.quota_remaining = 1000 + i;
      const startedAt = performance.now();
      renderStatus(copy);
      const rendered = performance.now();
      void document.body.offsetHeight;
      if (i >= warmUp) times.push([rendered - startedAt, performance.now() - startedAt]);
    }
    return times;
  }, [status, WARM_UP, RUNS]);
  await view.close();
  const column = (index) => samples.map((sample) => sample[index]).sort((a, b) => a - b);
  const median = (values) => values[Math.floor(values.length / 2)];
  const [render, withLayout] = [column(0), column(1)];
  console.log(`renderStatus median ${median(render).toFixed(2)} ms, worst ${render.at(-1).toFixed(2)} ms; ` +
    `with layout median ${median(withLayout).toFixed(2)} ms, worst ${withLayout.at(-1).toFixed(2)} ms (${RUNS} renders)`);
  console.log(`page ratio ${(median(withLayout) / SLOW_UI_MS).toFixed(3)}`);
} finally {
  await pages.close();
}
