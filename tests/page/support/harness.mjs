// Opens the packaged page in Debian's Chromium: the ui/ folder is served from
// a loopback server, the browser resolves no other host, and every request
// that is not for the page's own files is refused and remembered.
//
// The tests share one browser per run and give each test a context of its
// own. Every context runs the page on Playwright's clock, paused: the page's
// timers (the delayed status refresh, the automatic Codex install, the
// recharge polling) fire only when a test moves page time with `view.clock`,
// so no test waits on them and none races them.
import { after } from "node:test";
import { existsSync, readFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

import { installBridgeStub } from "./bridge_stub.mjs";

const UI_DIR = fileURLToPath(new URL("../../../ui/", import.meta.url));
const CONTENT_TYPES = { ".html": "text/html; charset=utf-8", ".png": "image/png" };

// Page time at the start of every test.
const PAGE_START_TIME = Date.parse("2025-03-01T08:00:00Z");

// How long a wait may last before it is taken for a hang. Only a hang gets
// there: every wait is for a state the page reaches by itself once the test
// has acted, however slow the machine.
const HANG_MS = 30_000;

function chromiumPath() {
  const configured = process.env.TOVIMERA_CHROMIUM;
  if (configured && existsSync(configured)) return configured;
  for (const candidate of ["/usr/bin/chromium", "/usr/bin/chromium-browser"]) {
    if (existsSync(candidate)) return candidate;
  }
  throw new Error("Chromium not found (set TOVIMERA_CHROMIUM or run scripts/setup)");
}

function startServer() {
  const server = http.createServer((request, response) => {
    const pathname = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const file = path.normalize(path.join(UI_DIR, pathname));
    if (!file.startsWith(UI_DIR) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": CONTENT_TYPES[path.extname(file)] || "application/octet-stream" });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
}

// Ends a wait that did not end by itself, saying what it waited for.
function hangError(what, cause) {
  return new Error("no " + what + " within " + HANG_MS / 1000 + " s" + (cause ? " (" + cause.message.split("\n")[0] + ")" : ""));
}

// Polls `check` in Node until it gives a truthy value, and returns that value.
export async function until(what, check) {
  const deadline = Date.now() + HANG_MS;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw hangError(what);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// Waits until `predicate(arg)` holds in the page.
export async function waitInPage(page, what, predicate, arg) {
  try {
    await page.waitForFunction(predicate, arg, { timeout: HANG_MS });
  } catch (error) {
    throw hangError(what, error);
  }
}

// Starts the loopback server and Chromium; `open` shows the page in a new
// context, `close` ends both.
export async function launchPageBrowser() {
  const server = await startServer();
  const origin = "http://127.0.0.1:" + server.address().port;
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    args: ["--no-proxy-server", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"],
  });
  return {
    close: async () => {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
    // Opens index.html. `fixtures` are the stub's answers (null: no desktop
    // runtime at all); `storage` is put into localStorage before the page runs;
    // `realClock` leaves the page on the real clock (for measuring it).
    async open({ fixtures = {}, width = 980, height = 680, storage = null, realClock = false } = {}) {
      const context = await browser.newContext({ viewport: { width, height } });
      context.setDefaultTimeout(HANG_MS);
      if (!realClock) {
        await context.clock.install({ time: PAGE_START_TIME });
        await context.clock.pauseAt(PAGE_START_TIME);
      }
      const requests = [];
      const refused = [];
      await context.route("**/*", (route) => {
        const url = route.request().url();
        if (url.startsWith(origin + "/")) {
          requests.push(url.slice(origin.length));
          return route.continue();
        }
        refused.push(url);
        return route.abort();
      });
      const page = await context.newPage();
      const warnings = [];
      const errors = [];
      page.on("console", (message) => {
        if (message.type() === "warning") warnings.push(message.text());
      });
      page.on("pageerror", (error) => errors.push(error.message));
      if (storage) {
        await page.addInitScript((items) => {
          if (sessionStorage.getItem("storage-seeded")) return;
          sessionStorage.setItem("storage-seeded", "1");
          for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
        }, storage);
      }
      if (fixtures) await page.addInitScript(installBridgeStub, fixtures);
      await page.goto(origin + "/index.html");
      const view = {
        page,
        requests,
        refused,
        warnings,
        errors,
        commands: () => page.evaluate(() => window.__stub.commands()),
        calls: () => page.evaluate(() => window.__stub.calls),
        setAnswer: (name, answer) => page.evaluate(([n, a]) => window.__stub.setAnswer(n, a), [name, answer]),
        // Waits until an answer of `name` is held, then lets it go.
        release: async (name) => {
          await waitInPage(page, "held answer of " + name, (n) => window.__stub.heldCount(n) > 0, name);
          return page.evaluate((n) => window.__stub.release(n), name);
        },
        emit: (event, payload) => page.evaluate(([e, p]) => window.__stub.emit(e, p), [event, payload]),
        text: (selector) => page.locator(selector).textContent(),
        className: (selector) => page.locator(selector).getAttribute("class"),
        // Moves page time on by `ms`, firing the timers that fall due.
        clock: (ms) => page.clock.runFor(ms),
        // Waits until every command the page sent has its answer, held
        // answers aside, and the page has taken the answers in.
        idle: () => waitInPage(page, "answer to every command sent", () => window.__stub.unanswered() === 0),
        // Waits until the element's text is `text`.
        waitForText: (selector, text) => waitInPage(page, "text " + JSON.stringify(text) + " in " + selector,
          ([s, t]) => document.querySelector(s)?.textContent === t, [selector, text]),
        // Waits for a console warning that starts with `start`; returns it.
        waitForWarning: (start) => until("console warning " + JSON.stringify(start),
          () => warnings.find((warning) => warning.startsWith(start))),
        close: () => context.close(),
      };
      return view;
    },
  };
}

let shared = null;

// One browser and one server for the whole run (the first test starts them,
// the end of the run closes them); each test opens its own context.
export function usePageBrowser() {
  after(async () => {
    const pages = shared;
    shared = null;
    if (pages) await (await pages).close();
  });
  return {
    open: async (options) => {
      shared ??= launchPageBrowser();
      return (await shared).open(options);
    },
  };
}

// Waits until the stub has recorded at least `count` commands and the page
// has every answer that is not held; returns the command names.
export async function waitForCommands(view, count) {
  await waitInPage(view.page, count + " commands", (n) => window.__stub.calls.length >= n, count);
  await view.idle();
  return view.commands();
}
