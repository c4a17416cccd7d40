// Opens the packaged page in Debian's Chromium: the ui/ folder is served from
// a loopback server, the browser resolves no other host, and every request
// that is not for the page's own files is refused and remembered.
import { after, before } from "node:test";
import { existsSync, readFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

import { installBridgeStub } from "./bridge_stub.mjs";

const UI_DIR = fileURLToPath(new URL("../../../ui/", import.meta.url));
const CONTENT_TYPES = { ".html": "text/html; charset=utf-8", ".png": "image/png" };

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
    // `clock` (a start time) installs fake timers that page.clock then drives.
    async open({ fixtures = {}, width = 980, height = 680, storage = null, clock = null } = {}) {
      const context = await browser.newContext({ viewport: { width, height } });
      if (clock !== null) await context.clock.install({ time: clock });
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
      return {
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
          await page.waitForFunction((n) => window.__stub.heldCount(n) > 0, name);
          return page.evaluate((n) => window.__stub.release(n), name);
        },
        emit: (event, payload) => page.evaluate(([e, p]) => window.__stub.emit(e, p), [event, payload]),
        text: (selector) => page.locator(selector).textContent(),
        className: (selector) => page.locator(selector).getAttribute("class"),
        close: () => context.close(),
      };
    },
  };
}

// One browser and one server per test file; each test opens its own context.
export function usePageBrowser() {
  let pages = null;
  before(async () => {
    pages = await launchPageBrowser();
  });
  after(async () => {
    await pages?.close();
  });
  return { open: (options) => pages.open(options) };
}

// Waits until the stub has recorded at least `count` commands.
export async function waitForCommands(view, count) {
  await view.page.waitForFunction((n) => window.__stub.calls.length >= n, count);
  return view.commands();
}

// Lets the page's pending promises and timers of `ms` run.
export function settle(view, ms = 50) {
  return view.page.waitForTimeout(ms);
}
