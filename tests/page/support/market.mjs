// Helpers of the market tests: a started page with quiet fixtures, and
// readers that turn the cards, the install flow and the task centre into
// plain values to compare.
import { waitForCommands } from "./harness.mjs";
import { signedInStatus, signedOutStatus } from "../fixtures/status.mjs";

export const MARKET_TASK_EVENT = "tovimera://market-task";

// The silent maintenance at start answers with the start-up status unless a
// test gives it its own answer.
export function marketFixtures(overrides = {}) {
  const status = overrides.get_status || { value: signedInStatus() };
  return {
    market_tasks: { value: [] },
    get_status: status,
    auto_maintain_profiles: status,
    check_app_update: { error: "offline" },
    ...overrides,
  };
}

// Opens the page and waits until its start-up commands have answered.
export async function startedMarket(pages, overrides = {}, options = {}) {
  const fixtures = marketFixtures(overrides);
  const status = fixtures.get_status.value;
  const view = await pages.open({ fixtures, ...options });
  await waitForCommands(view, status && status.authenticated ? 4 : 3);
  view.startCommands = (await view.commands()).length;
  view.laterCommands = async () => (await view.calls()).slice(view.startCommands).map((c) => [c.cmd, c.args]);
  return view;
}

export { signedInStatus, signedOutStatus };

// Defines window.readCards, readFlow and readTaskCentre in the page. The
// install button reads "+label" when enabled and "-label" when disabled;
// `enabled` lists the card's usable actions in button order. A flow step
// reads its text, then "*" when live and "!" when failed.
export async function installReaders(view) {
  await view.page.evaluate(() => {
    window.readCards = () => Object.fromEntries([...document.querySelectorAll("#marketGrid .market-card")].map((card) => [
      card.dataset.appId, {
        state: card.querySelector(".market-state").textContent,
        install: (cardButton(card, "install").disabled ? "-" : "+") + cardButton(card, "install").textContent,
        enabled: [...card.querySelectorAll(".market-actions [data-market-action]")]
          .filter((b) => !b.disabled).map((b) => b.dataset.marketAction).join(" "),
        labels: [...card.querySelectorAll(".market-actions [data-market-action]")].map((b) => b.textContent).join("|"),
        flags: card.dataset.marketInstalled + "/" + card.dataset.marketUpdate,
        hidden: card.hidden,
        bar: card.querySelector(".market-bar").style.width,
        text: card.querySelector(".market-progress-text").textContent,
        hasTask: card.classList.contains("has-task"),
      }]));
    window.readFlow = () => [...document.querySelectorAll("#installFlow [data-install-step]")]
      .map((step) => step.querySelector(".install-step-state").textContent +
        (step.classList.contains("live") ? "*" : "") + (step.classList.contains("fail") ? "!" : ""));
    window.readTaskCentre = () => ["marketTaskList", "logsMarketTaskList"].map((id) =>
      [...document.querySelectorAll("#" + id + " li")].map((li) => li.textContent));
  });
}
