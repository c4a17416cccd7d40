// Recharge on fake timers: the amount rule, the receipt shapes and branches,
// the payment panel, the polling delays, arrival, failure and rate-limit
// texts, and what stops the polling.
import assert from "node:assert/strict";
import { test } from "node:test";

import { usePageBrowser, waitForCommands, waitInPage } from "../support/harness.mjs";
import { signedInStatus } from "../fixtures/status.mjs";

const pages = usePageBrowser();

const QR_PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
const QR_HINT = "订单 R1，预计到账 1000000。请用支付宝扫码支付，支付成功后点击下方按钮刷新额度。";
const QR_PROGRESS = "请用支付宝扫码付款；托米拉正在自动轮询到账，付款成功后你可以手动关闭此窗口。";
const EXTERNAL_PROGRESS = "支付页已交给系统浏览器打开；托米拉会低频自动查单，付款成功后也可以手动刷新额度。";
const IDLE_PROGRESS = "订单创建后会自动轮询到账状态；支付成功后可手动关闭此窗口。";
const WAITING = "订单 R1 等待支付宝到账确认。支付完成后通常 3-10 秒自动到账。";
const PAY_URL = "https://pay.example.com/order/R1";

function receipt(overrides = {}) {
  return {
    order_id: "R1",
    status: "pending",
    credited_quota: 0,
    effective_at: 0,
    quota_remaining: 5000000,
    expected_quota: 1000000,
    paid_amount: null,
    paid_currency: null,
    payment_url: null,
    payment_params: null,
    ...overrides,
  };
}

// The status a recharge or refresh answers with: quota 5,000,000 unless given.
function withReceipt(fields = {}, quota = 5000000) {
  return { value: signedInStatus({ quota_remaining: quota, last_recharge: receipt(fields) }) };
}

async function started(fixtures = {}) {
  const view = await pages.open({
    fixtures: {
      market_tasks: { value: [] },
      get_status: { value: signedInStatus() },
      auto_maintain_profiles: { value: signedInStatus() },
      check_app_update: { error: "offline" },
      refresh_recharge: withReceipt(),
      refresh_account: { value: signedInStatus() },
      ...fixtures,
    },
  });
  await waitForCommands(view, 4);
  return view;
}

// Runs page time forward.
function tick(view, ms) {
  return view.clock(ms);
}

async function order(view, answer, amount = 100) {
  await view.setAnswer("recharge", answer);
  await view.page.evaluate((a) => {
    createRechargeOrder(a);
  }, amount);
}

async function checks(view) {
  return (await view.calls()).filter((c) => c.cmd === "refresh_recharge");
}

function panel(view) {
  return view.page.evaluate(() => {
    const byId = (id) => document.getElementById(id);
    const image = document.querySelector("#paymentPanel img");
    return {
      open: !byId("paymentPanel").hidden,
      title: byId("paymentTitle").textContent,
      image: image ? image.getAttribute("src") : null,
      hint: byId("paymentHint").textContent,
      progress: byId("paymentProgress").textContent,
      reopen: !byId("paymentReopen").hidden,
    };
  });
}

function lines(view) {
  return view.page.evaluate(() => ({
    message: document.getElementById("message").textContent,
    result: document.getElementById("accountResult").textContent,
    tone: document.getElementById("accountResult").className,
  }));
}

export default function rechargeTests() {
  test("amounts: chips, the custom prompt, and 0, -1, abc refused before any order", async () => {
    const view = await started({ recharge: withReceipt({ status: "success", order_id: "R0" }) });
    try {
      const { page } = view;
      const recharges = async () => (await view.calls()).filter((c) => c.cmd === "recharge").map((c) => c.args);

      await page.evaluate(() => setActivePage("account"));
      for (const [chip, amount] of [["¥50", 50], ["¥100", 100], ["¥200", 200]]) {
        await page.click(`.recharge-chips button:text-is("${chip}")`);
        assert.deepEqual((await recharges()).at(-1), { amount }, chip);
      }
      // An order started from elsewhere brings the account view up.
      await page.evaluate(() => setActivePage("market"));
      await page.evaluate(() => {
        createRechargeOrder(50);
      });
      assert.equal(await view.text("#topbarTitle"), "账号与充值");

      let prompts = [];
      let reply = null;
      page.on("dialog", async (dialog) => {
        prompts.push([dialog.type(), dialog.message(), dialog.defaultValue()]);
        if (reply === null) await dialog.dismiss();
        else await dialog.accept(reply);
      });
      const before = (await recharges()).length;
      for (const typed of ["0", "-1", "abc", "", "12abc", "Infinity", "1e3"]) {
        reply = typed;
        await page.click("#rechargeCustom");
        assert.deepEqual(await lines(view), { message: "请输入大于 0 的充值金额", result: "请输入大于 0 的充值金额",
          tone: "account-result fail" }, JSON.stringify(typed));
      }
      assert.equal((await recharges()).length, before, "no order for a refused amount");
      assert.deepEqual(prompts[0], ["prompt", "请输入充值金额（人民币），支付成功后额度会自动到账", "100"]);

      // Cancel does nothing at all.
      await page.evaluate(() => setAccountResult("不变"));
      reply = null;
      await page.click("#rechargeCustom");
      assert.equal((await lines(view)).result, "不变");
      assert.equal((await recharges()).length, before);

      reply = " 12.5 ";
      await page.click("#rechargeCustom");
      assert.deepEqual((await recharges()).at(-1), { amount: 12.5 });
      assert.deepEqual(await lines(view), { message: "充值已同步", result: "充值已同步，额度已刷新。", tone: "account-result ok" });
      // A synced order is not followed.
      await tick(view, 60_000);
      assert.deepEqual(await checks(view), []);

      await order(view, { error: "please login first" }, 50);
      assert.deepEqual(await lines(view), { message: "操作失败：please login first", result: "操作失败：please login first",
        tone: "account-result fail" });
      assert.equal(prompts.length, 9);
    } finally {
      await view.close();
    }
  });

  test("receipt shapes: pairs, key/value objects and a plain object all find the QR values", async () => {
    const shapes = {
      pairs: (entries) => entries,
      objects: (entries) => entries.map(([key, value]) => ({ key, value })),
      object: (entries) => Object.fromEntries(entries),
    };
    const view = await started();
    try {
      for (const [shape, build] of Object.entries(shapes)) {
        // qr_image: the QR panel; the hint also in the account result.
        await order(view, withReceipt({ payment_params: build([["trade_no", "T1"], ["qr_image", QR_PNG]]) }));
        assert.deepEqual(await panel(view), { open: true, title: "支付宝扫码 · R1", image: QR_PNG, hint: QR_HINT,
          progress: QR_PROGRESS, reopen: false }, shape);
        assert.deepEqual(await lines(view), { message: QR_HINT, result: QR_HINT, tone: "account-result ok" }, shape);

        // qr_code alone: no panel, the code in the message bar.
        await order(view, withReceipt({ expected_quota: null, payment_params: build([["qr_code", "https://qr.alipay.com/x1"]]) }));
        assert.equal((await panel(view)).open, false, shape);
        assert.equal((await lines(view)).message, "支付订单已创建：R1。支付宝收款码：https://qr.alipay.com/x1", shape);
      }
      // The first value of a repeated key wins.
      await order(view, withReceipt({ payment_params: [["qr_code", "first"], ["qr_code", "second"]] }));
      assert.equal((await lines(view)).message, "支付订单已创建：R1，预计到账 1000000。支付宝收款码：first");
      assert.deepEqual(await view.page.evaluate(() => window.__stub.opened), []);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });

  test("payment address, pending and synced branches; a QR image beside an address opens no browser", async () => {
    const view = await started();
    try {
      const { page } = view;
      const opened = () => page.evaluate(() => window.__stub.opened.slice());

      await order(view, withReceipt({ payment_url: PAY_URL }));
      assert.deepEqual(await panel(view), { open: true, title: "支付确认 · R1", image: null,
        hint: "订单 R1，预计到账 1000000。请在系统浏览器打开的支付页面完成付款。", progress: EXTERNAL_PROGRESS, reopen: true });
      const externalText = "支付订单已创建：R1，预计到账 1000000。请在悬浮支付窗口完成付款，托米拉会自动轮询到账。";
      assert.deepEqual(await lines(view), { message: externalText, result: externalText, tone: "account-result ok" });
      assert.deepEqual(await opened(), [PAY_URL]);
      await page.click("#paymentReopen");
      assert.deepEqual(await opened(), [PAY_URL, PAY_URL]);

      await order(view, withReceipt({ payment_url: PAY_URL, payment_params: [["qr_image", QR_PNG]] }));
      assert.equal((await panel(view)).image, QR_PNG);
      await order(view, withReceipt({ payment_url: PAY_URL, payment_params: { qr_code: "code-1" } }));
      assert.equal((await panel(view)).open, false);
      assert.deepEqual(await opened(), [PAY_URL, PAY_URL], "neither QR form opens the browser");

      await order(view, withReceipt({ order_id: "R7" }));
      assert.deepEqual(await lines(view), { message: "支付订单已创建：R7，等待支付回调自动到账。",
        result: "支付订单已创建：R7，支付成功后自动到账。", tone: "account-result" });
      await tick(view, 5000);
      assert.deepEqual((await checks(view)).map((c) => c.args), [{ orderId: "R7" }]);

      await order(view, withReceipt({ order_id: "", status: "success" }));
      assert.deepEqual(await lines(view), { message: "充值已同步", result: "充值已同步，额度已刷新。", tone: "account-result ok" });
    } finally {
      await view.close();
    }
  });

  test("a QR image that is not a data: image counts as absent and is never loaded", async () => {
    const view = await started();
    try {
      const remote = "https://cdn.example.com/qr.png";
      const local = "/assets/qr.png";
      await order(view, withReceipt({ payment_params: [["qr_image", remote], ["qr_code", "code-9"]] }));
      assert.equal((await panel(view)).open, false);
      assert.equal((await lines(view)).message, "支付订单已创建：R1，预计到账 1000000。支付宝收款码：code-9");

      await order(view, withReceipt({ payment_url: PAY_URL, payment_params: [["qr_image", local]] }));
      assert.equal((await panel(view)).title, "支付确认 · R1");
      assert.equal((await panel(view)).image, null);

      await order(view, withReceipt({ payment_params: { qr_image: "javascript:alert(1)" } }));
      assert.equal((await lines(view)).message, "支付订单已创建：R1，等待支付回调自动到账。");

      await order(view, withReceipt({ payment_params: { qr_image: "DATA:image/png;base64,AAAA" } }));
      assert.equal((await panel(view)).image, "DATA:image/png;base64,AAAA");
      await waitInPage(view.page, "the QR image to be loaded or refused", () => document.querySelector("#paymentPanel img").complete);
      assert.ok(!view.requests.some((url) => url.includes("qr")), view.requests.join(","));
      assert.deepEqual(view.refused, []);
    } finally {
      await view.close();
    }
  });

  test("polling: first check after 5 s, then 8, 8, 18, 20 ... 30 s, the waiting text, and the order sent", async () => {
    const view = await started();
    try {
      await order(view, withReceipt({ payment_params: [["qr_image", QR_PNG]] }));
      const created = (await view.calls()).find((c) => c.cmd === "recharge").at;
      await tick(view, 4998);
      assert.equal((await checks(view)).length, 0, "nothing before 5 s");
      await tick(view, 2);
      assert.equal((await checks(view)).length, 1);
      await tick(view, 1);
      assert.deepEqual(await panel(view), { open: true, title: "支付宝扫码 · R1", image: QR_PNG, hint: QR_HINT,
        progress: WAITING, reopen: false });
      // Automatic checks leave the account result alone.
      assert.equal((await lines(view)).result, QR_HINT);

      await tick(view, 6 * 60_000);
      const times = (await checks(view)).map((c) => c.at);
      const gaps = times.map((at, i) => Math.round(((i ? at - times[i - 1] : at - created)) / 1000));
      assert.deepEqual(gaps.slice(0, 14), [5, 8, 8, 18, 20, 22, 24, 26, 28, 30, 30, 30, 30, 30]);
      assert.ok((await checks(view)).every((c) => c.args.orderId === "R1"));

      // Polling survives a view switch.
      await view.page.evaluate(() => setActivePage("settings"));
      const count = (await checks(view)).length;
      await tick(view, 30_001);
      assert.equal((await checks(view)).length, count + 1);
    } finally {
      await view.close();
    }
  });

  test("arrival by status, by credited quota and by a quota rise stops the polling", async () => {
    const cases = [
      ["status", withReceipt({ status: "success" }), "支付成功，已到账 0 token；当前余额 5,000,000 token。可手动关闭支付窗口。"],
      ["credited", withReceipt({ credited_quota: 1000000 }, 6000000),
        "支付成功，已到账 1,000,000 token；当前余额 6,000,000 token。可手动关闭支付窗口。"],
      ["quota rise", withReceipt({}, 5250000), "支付成功，已到账 250,000 token；当前余额 5,250,000 token。可手动关闭支付窗口。"],
    ];
    for (const [name, arrived, text] of cases) {
      const view = await started({ refresh_recharge: { sequence: [withReceipt(), arrived] } });
      try {
        await order(view, withReceipt({ payment_url: PAY_URL }));
        await tick(view, 5000 + 8000 + 10);
        assert.equal((await checks(view)).length, 2, name);
        assert.equal((await panel(view)).progress, text, name);
        assert.deepEqual((await lines(view)).result, text, name);
        assert.equal((await lines(view)).tone, "account-result ok", name);
        await tick(view, 120_000);
        assert.equal((await checks(view)).length, 2, name + ": no checks after arrival");
        assert.equal(await view.text("#quotaMetric"), String(arrived.value.quota_remaining), name);

        // With no order followed, 我已支付 refreshes the account instead.
        await view.page.click("#paymentPaid");
        assert.equal((await view.calls()).at(-1).cmd, "refresh_account", name);
        assert.equal((await lines(view)).message, "额度已从后台刷新", name);
      } finally {
        await view.close();
      }
    }
  });

  test("closing the panel, or a new order, stops the polling; an answer that comes after closing changes nothing", async () => {
    const view = await started({ refresh_recharge: { ...withReceipt(), delayMs: 2000 } });
    try {
      const { page } = view;
      await order(view, withReceipt({ payment_url: PAY_URL }));
      await tick(view, 5000);
      assert.equal((await checks(view)).length, 1);
      await page.click("#paymentClose");
      assert.deepEqual(await panel(view), { open: false, title: "支付确认 · R1", image: null,
        hint: "订单 R1，预计到账 1000000。请在系统浏览器打开的支付页面完成付款。", progress: IDLE_PROGRESS, reopen: true });
      await tick(view, 120_000);
      assert.equal((await checks(view)).length, 1, "no checks after closing");
      assert.equal((await panel(view)).progress, IDLE_PROGRESS, "the late answer wrote nothing");

      await view.setAnswer("refresh_recharge", withReceipt());
      await order(view, withReceipt({ order_id: "R1" }));
      await tick(view, 5000 + 8000);
      await order(view, withReceipt({ order_id: "R2" }));
      await tick(view, 120_000);
      const followed = (await checks(view)).slice(1).map((c) => c.args.orderId);
      assert.deepEqual(followed.slice(0, 2), ["R1", "R1"]);
      assert.ok(followed.slice(2).length > 3 && followed.slice(2).every((id) => id === "R2"), followed.join(","));
    } finally {
      await view.close();
    }
  });

  test("a failed order ends the waiting with its own text", async () => {
    const view = await started({ refresh_recharge: { sequence: [withReceipt(), withReceipt({ status: "failed" })] } });
    try {
      await order(view, withReceipt({ payment_params: [["qr_image", QR_PNG]] }));
      await tick(view, 5000 + 8000 + 10);
      const text = "订单 R1 支付失败，已停止自动查单。如已付款，请点击“刷新额度”或联系客服。";
      assert.equal((await panel(view)).progress, text);
      assert.deepEqual(await lines(view), { message: text, result: text, tone: "account-result fail" });
      await tick(view, 300_000);
      assert.equal((await checks(view)).length, 2);

      // An order that failed at once is neither shown for payment nor followed.
      await order(view, withReceipt({ order_id: "R9", status: "failed", payment_url: PAY_URL }));
      assert.deepEqual(await lines(view), { message: "支付订单创建失败：R9。请稍后重新下单。",
        result: "支付订单创建失败：R9。请稍后重新下单。", tone: "account-result fail" });
      assert.equal((await panel(view)).open, false);
      assert.deepEqual(await view.page.evaluate(() => window.__stub.opened), []);
      await tick(view, 60_000);
      assert.equal((await checks(view)).length, 2);
    } finally {
      await view.close();
    }
  });

  test("failing checks keep polling: the reduced-rate text for 429 and rate_limit, else the error", async () => {
    const view = await started({ refresh_recharge: { sequence: [
      { error: "gateway returned HTTP 429 Too Many Requests" },
      { error: "rate_limit_exceeded" },
      { error: "connection refused" },
      withReceipt({ credited_quota: 500 }, 5000500),
    ] } });
    try {
      await order(view, withReceipt({ payment_url: PAY_URL }));
      const reduced = "自动查单过于频繁，已自动降频。付款完成后可等待或手动刷新额度。";
      const expected = [
        [5000, reduced],
        [8000, reduced],
        [8000, "自动查单失败：connection refused。你可以稍后点击“刷新额度”。"],
      ];
      for (const [delay, text] of expected) {
        await tick(view, delay);
        assert.equal((await panel(view)).progress, text);
        assert.deepEqual(await lines(view), { message: text, result: text, tone: "account-result fail" });
      }
      await tick(view, 18_000);
      assert.equal((await panel(view)).progress, "支付成功，已到账 500 token；当前余额 5,000,500 token。可手动关闭支付窗口。");
      assert.equal((await checks(view)).length, 4);
    } finally {
      await view.close();
    }
  });

  test("manual checks: the extra waiting words, and failure texts by mode", async () => {
    const view = await started();
    try {
      const { page } = view;
      await order(view, withReceipt({ payment_url: PAY_URL }));
      await page.click("#paymentPaid");
      const manualWaiting = "订单 R1 等待支付宝到账确认；刚刚手动刷新未发现入账。支付完成后通常 3-10 秒自动到账。";
      assert.equal((await panel(view)).progress, manualWaiting);
      assert.equal((await lines(view)).result, manualWaiting);
      assert.deepEqual((await checks(view)).map((c) => c.args), [{ orderId: "R1" }]);

      const failures = [
        [{ payment_url: PAY_URL }, "rate_limit_exceeded", "请求过于频繁，请等待 1 分钟后再试"],
        [{ payment_url: PAY_URL }, "boom", "查单失败：boom"],
        [{ payment_params: [["qr_image", QR_PNG]] }, "rate_limit_exceeded", "查单失败：rate_limit_exceeded"],
      ];
      for (const [fields, error, text] of failures) {
        await view.setAnswer("refresh_recharge", withReceipt());
        await order(view, withReceipt(fields));
        await view.setAnswer("refresh_recharge", { error });
        await page.click("#paymentPaid");
        assert.equal((await panel(view)).progress, text, error);
        assert.deepEqual(await lines(view), { message: text, result: text, tone: "account-result fail" }, error);
      }
      // A manual check does not disturb the automatic schedule.
      await view.setAnswer("refresh_recharge", withReceipt());
      const count = (await checks(view)).length;
      await tick(view, 5000);
      assert.equal((await checks(view)).length, count + 1);

      // The floating panel may cover the card's own button.
      await page.click("#paymentClose");
      await page.click("#refreshQuota");
      assert.equal((await view.calls()).at(-1).cmd, "refresh_account");
      assert.equal((await lines(view)).message, "额度已从后台刷新");
    } finally {
      await view.close();
    }
  });
}
