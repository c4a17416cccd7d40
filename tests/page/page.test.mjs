// The page tests, in one process so that they share one browser. They run a
// few at a time, each in a context of its own: most of a test's time is spent
// waiting for the browser. `node --test` finds this file only; pick tests
// with `--test-name-pattern`.
import { describe } from "node:test";

import accountTests from "./cases/account.mjs";
import enterpriseTests from "./cases/enterprise.mjs";
import frameTests from "./cases/frame.mjs";
import lateTextTests from "./cases/late_texts.mjs";
import longTextTests from "./cases/long_texts.mjs";
import marketActionTests from "./cases/market_actions.mjs";
import marketCardTests from "./cases/market_cards.mjs";
import marketTaskTests from "./cases/market_tasks.mjs";
import rechargeTests from "./cases/recharge.mjs";
import settingsAndUpdateTests from "./cases/settings_update.mjs";
import sidebarTests from "./cases/sidebar.mjs";
import slowUiTests from "./cases/slow_ui.mjs";
import startupAndCallTests from "./cases/startup_and_call.mjs";
import statusViewTests from "./cases/status_view.mjs";

const TESTS_AT_ONCE = 8;

describe("page", { concurrency: TESTS_AT_ONCE }, () => {
  frameTests();
  sidebarTests();
  startupAndCallTests();
  statusViewTests();
  slowUiTests();
  marketCardTests();
  marketTaskTests();
  marketActionTests();
  accountTests();
  rechargeTests();
  enterpriseTests();
  settingsAndUpdateTests();
  longTextTests();
  lateTextTests();
});
