// The sidebar's width: restored from storage within 148..360, changed by keys
// and by dragging the separator, never dragged in a narrow window.
import assert from "node:assert/strict";
import { test } from "node:test";

import { usePageBrowser } from "../support/harness.mjs";
import { signedOutStatus } from "../fixtures/status.mjs";

const pages = usePageBrowser();
const fixtures = { market_tasks: { value: [] }, get_status: { value: signedOutStatus() }, check_app_update: { error: "offline" } };

async function widthState(view) {
  return view.page.evaluate(() => ({
    variable: document.documentElement.style.getPropertyValue("--sidebar-width"),
    drawn: Math.round(document.querySelector(".sidebar").getBoundingClientRect().width),
    now: document.getElementById("appResizer").getAttribute("aria-valuenow"),
    stored: localStorage.getItem("tovimera.sidebarWidth"),
  }));
}

export default function sidebarTests() {
  test("a stored width is restored within 148..360 without being stored again", async () => {
    const cases = [
      { stored: "500", width: 360 },
      { stored: "abc", width: 190 },
      { stored: "0", width: 190 },
      { stored: "100", width: 148 },
      { stored: "212.6", width: 213 },
      { stored: "-40", width: 148 },
      { stored: null, width: 190 },
    ];
    for (const { stored, width } of cases) {
      const view = await pages.open({ fixtures, storage: stored === null ? null : { "tovimera.sidebarWidth": stored } });
      try {
        assert.deepEqual(await widthState(view), { variable: width + "px", drawn: width, now: String(width), stored },
          "stored " + stored);
        const resizer = view.page.locator("#appResizer");
        assert.equal(await resizer.getAttribute("role"), "separator");
        assert.equal(await resizer.getAttribute("tabindex"), "0");
        assert.equal(await resizer.getAttribute("aria-label"), "拖动调整导航栏宽度");
        assert.equal(await resizer.getAttribute("aria-valuemin"), "148");
        assert.equal(await resizer.getAttribute("aria-valuemax"), "360");
      } finally {
        await view.close();
      }
    }
  });

  test("keys on the focused separator change the width and store it at once", async () => {
    const view = await pages.open({ fixtures, storage: { "tovimera.sidebarWidth": "160" } });
    try {
      const { page } = view;
      await page.focus("#appResizer");
      const steps = [
        ["Shift+ArrowLeft", 148],
        ["ArrowRight", 158],
        ["Shift+ArrowRight", 188],
        ["ArrowLeft", 178],
        ["End", 360],
        ["ArrowRight", 360],
        ["Home", 148],
        ["ArrowLeft", 148],
      ];
      for (const [key, width] of steps) {
        await page.keyboard.press(key);
        assert.deepEqual(await widthState(view),
          { variable: width + "px", drawn: width, now: String(width), stored: String(width) }, key);
      }
      // Other keys leave the width alone and keep their normal meaning.
      await page.keyboard.press("a");
      assert.equal((await widthState(view)).now, "148");
    } finally {
      await view.close();
    }
  });

  test("dragging the separator follows the pointer and stores the final width on release", async () => {
    const view = await pages.open({ fixtures });
    try {
      const { page } = view;
      const box = await page.locator("#appResizer").boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + 40, y, { steps: 4 });
      const during = await widthState(view);
      assert.deepEqual(during, { variable: "230px", drawn: 230, now: "230", stored: null });
      assert.equal(await page.locator("#app").evaluate((app) => app.classList.contains("resizing")), true);
      await page.mouse.move(x + 400, y, { steps: 4 });
      assert.equal((await widthState(view)).now, "360");
      await page.mouse.move(x + 70, y, { steps: 2 });
      await page.mouse.up();
      assert.deepEqual(await widthState(view), { variable: "260px", drawn: 260, now: "260", stored: "260" });
      assert.equal(await page.locator("#app").evaluate((app) => app.classList.contains("resizing")), false);

      // A later move without a press changes nothing.
      await page.mouse.move(x - 60, y);
      assert.equal((await widthState(view)).now, "260");
    } finally {
      await view.close();
    }
  });

  test("at 920 px or less the separator is hidden and a press on it drags nothing", async () => {
    const view = await pages.open({ fixtures, width: 900, storage: { "tovimera.sidebarWidth": "250" } });
    try {
      const { page } = view;
      assert.equal(await page.locator("#appResizer").isHidden(), true);
      await page.evaluate(() => {
        const resizer = document.getElementById("appResizer");
        const send = (type, x) => resizer.dispatchEvent(new PointerEvent(type, {
          bubbles: true, pointerId: 1, clientX: x, clientY: 100, button: 0, isPrimary: true,
        }));
        send("pointerdown", 250);
        send("pointermove", 320);
        send("pointerup", 320);
      });
      const state = await widthState(view);
      assert.equal(state.now, "250");
      assert.equal(state.stored, "250");
      assert.equal(state.drawn, 72);
      assert.equal(await page.locator("#app").evaluate((app) => app.classList.contains("resizing")), false);
    } finally {
      await view.close();
    }
  });
}
