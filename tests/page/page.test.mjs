// The page tests, run in one process so that they share one browser (each
// test still gets a context of its own). `node --test` finds this file only;
// `node --test cases/NAME.mjs` runs one group.
import "./cases/frame.mjs";
import "./cases/sidebar.mjs";
import "./cases/startup_and_call.mjs";
import "./cases/status_view.mjs";
import "./cases/slow_ui.mjs";
import "./cases/market_cards.mjs";
import "./cases/market_tasks.mjs";
import "./cases/market_actions.mjs";
import "./cases/account.mjs";
import "./cases/recharge.mjs";
import "./cases/enterprise.mjs";
import "./cases/settings_update.mjs";
