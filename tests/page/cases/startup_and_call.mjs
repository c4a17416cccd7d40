// The start-up order, the command wrapper and its texts, the delayed status
// refresh, automatic maintenance, market-task events and the shared summaries.
import assert from "node:assert/strict";
import { test } from "node:test";

import { usePageBrowser, waitForCommands, waitInPage } from "../support/harness.mjs";
import { codexProfileResult, marketTask, signedInStatus, signedOutStatus } from "../fixtures/status.mjs";

const pages = usePageBrowser();

function startFixtures(overrides = {}) {
  return {
    market_tasks: { value: [] },
    get_status: { value: signedOutStatus() },
    auto_maintain_profiles: { value: signedInStatus() },
    check_app_update: { value: { update_available: false } },
    ...overrides,
  };
}

async function started(fixtures, count) {
  const view = await pages.open({ fixtures });
  await waitForCommands(view, count);
  return view;
}

export default function startupAndCallTests() {
  test("start-up: market tasks, then the status, then the silent maintenance and the update check", async () => {
    const cases = [
      ["signed in", startFixtures({ get_status: { value: signedInStatus() } }),
        ["market_tasks", "get_status", "auto_maintain_profiles", "check_app_update"]],
      ["signed out", startFixtures(), ["market_tasks", "get_status", "check_app_update"]],
      ["market tasks fail", startFixtures({ market_tasks: { error: "market task lock poisoned" } }),
        ["market_tasks", "get_status", "check_app_update"]],
      ["status fails", startFixtures({ get_status: { error: "orchestrator lock poisoned" } }),
        ["market_tasks", "get_status", "check_app_update"]],
    ];
    for (const [name, fixtures, expected] of cases) {
      const view = await started(fixtures, expected.length);
      try {
        const calls = await view.calls();
        assert.deepEqual(calls.map((c) => c.cmd), expected, name);
        assert.ok(calls.every((c) => Object.keys(c.args).length === 0), name + ": start-up commands carry no arguments");
        if (name === "status fails") {
          assert.equal(await view.text("#message"), "操作失败：orchestrator lock poisoned");
          assert.equal(await view.className("#message"), "message danger");
        } else {
          assert.equal(await view.text("#message"), "状态已同步", name);
          assert.equal(await view.className("#message"), "message", name);
        }
        // The silent maintenance writes nothing to the results line; the account
        // result holds the guide of the login mode that start-up selected.
        assert.equal(await view.text("#appsResult"), "", name);
        assert.equal(await view.text("#accountResult"), "填写手机号和密码即可登录；短信验证码只用于注册、找回密码和修改密码。", name);
        assert.deepEqual(view.errors, [], name);
      } finally {
        await view.close();
      }
    }
  });

  test("the status waits for the market tasks, and the two later calls do not wait for each other", async () => {
    const view = await pages.open({ fixtures: startFixtures({
      market_tasks: { value: [], hold: true },
      get_status: { value: signedInStatus() },
      auto_maintain_profiles: { value: signedInStatus(), hold: true },
    }) });
    try {
      await waitForCommands(view, 1);
      assert.deepEqual(await view.commands(), ["market_tasks"], "nothing else before the market tasks answer");
      await view.release("market_tasks");
      // The maintenance is still unanswered when the update check goes out.
      assert.deepEqual(await waitForCommands(view, 4), ["market_tasks", "get_status", "auto_maintain_profiles", "check_app_update"]);
      assert.equal(await view.page.evaluate(() => window.__stub.heldCount("auto_maintain_profiles")), 1);
      assert.equal(await view.text("#message"), "状态已同步");
      await view.release("auto_maintain_profiles");
    } finally {
      await view.close();
    }
  });

  test("market tasks from start-up and from events fill the task centre, newest first", async () => {
    const view = await started(startFixtures({
      market_tasks: { value: [
        marketTask("codex", { display_name: "Codex", phase: "verifying", progress: 70, updated_at: 100 }),
        { display_name: "no app id" },
        marketTask("openclaw", { display_name: "", phase: "mystery_phase", progress: 250, message: "<b>x</b>", updated_at: 300 }),
      ] },
    }), 3);
    try {
      const rows = () => view.page.evaluate(() => ["marketTaskList", "logsMarketTaskList"].map((id) =>
        [...document.querySelectorAll("#" + id + " li")].map((li) => li.textContent)));
      const expectedStart = ["openclawmystery_phase · <b>x</b>100%", "Codex校验中 · 正在下载70%"];
      assert.deepEqual(await rows(), [expectedStart, expectedStart]);
      assert.equal(await view.page.evaluate(() => window.__stub.listenerCount("tovimera://market-task")), 1);

      await view.emit("tovimera://market-task", marketTask("codex", { display_name: "Codex", phase: "installed",
        progress: 100, message: "安装完成", updated_at: 400 }));
      await view.emit("tovimera://market-task", marketTask("dravik", { phase: null, progress: -5, message: "", updated_at: 50 }));
      await view.emit("other-event", marketTask("ignored"));
      const expected = ["Codex已安装 · 安装完成100%", "openclawmystery_phase · <b>x</b>100%", "dravik未知 · 0%"];
      assert.deepEqual(await rows(), [expected, expected]);
      assert.equal(await view.page.evaluate(() => marketTasks.size), 3);
    } finally {
      await view.close();
    }

    const empty = await started(startFixtures(), 3);
    try {
      assert.equal(await empty.text("#marketTaskList"), "暂无下载或安装任务");
      assert.equal(await empty.text("#logsMarketTaskList"), "暂无下载或安装任务");
    } finally {
      await empty.close();
    }
  });

  test("call: the working text, success and failure texts, and the account result of the five account commands", async () => {
    const view = await started(startFixtures(), 3);
    try {
      const { page } = view;
      const shown = async () => [await view.text("#message"), await view.className("#message"),
        await view.text("#accountResult"), await view.className("#accountResult")];
      const initialAccount = ["填写手机号和密码即可登录；短信验证码只用于注册、找回密码和修改密码。", "account-result"];

      await view.setAnswer("start", { value: signedOutStatus({ state: "Running" }), delayMs: 150 });
      // The working text lasts until the host answers, 150 ms of page time later.
      const working = await page.evaluate(() => {
        window.starting = call("start", {}, "托管运行环境已启动");
        return document.getElementById("message").textContent;
      });
      assert.equal(working, "处理中...");
      await view.clock(150);
      const result = await page.evaluate(() => window.starting);
      assert.equal(result.state, "Running");
      assert.deepEqual(await shown(), ["托管运行环境已启动", "message", ...initialAccount]);
      assert.equal(await view.text("#statePill"), "Running");

      assert.equal(await page.evaluate(() => call("get_status").then((s) => s.state)), "Stopped");
      assert.equal(await view.text("#message"), "状态已更新");

      await view.setAnswer("stop", { error: "stop failed: proxy core did not exit" });
      assert.equal(await page.evaluate(() => call("stop", {}, "托管服务已停止")), null);
      assert.deepEqual(await shown(), ["操作失败：stop failed: proxy core did not exit", "message danger", ...initialAccount]);

      // A known enterprise code inside any error is explained in words.
      await view.setAnswer("redeem_invitation", { error: "gateway returned HTTP 429 Too Many Requests" });
      await page.evaluate(() => call("redeem_invitation", { code: "ABC" }));
      assert.deepEqual((await shown()).slice(0, 2), ["请求过于频繁，请等待 1 分钟后再试", "message danger"]);

      const accountCases = [
        ["send_sms_code", { phone: "13800138000", scene: "register" }, "验证码已发送，请查看手机短信"],
        ["register", { phone: "13800138000", password: "password1", smsCode: "1234" }, "注册完成，已赠送 500 万 token"],
        ["login", { phone: "13800138000", password: "password1" }, "登录完成"],
        ["reset_password", { phone: "13800138000", smsCode: "1234", newPassword: "password2" }, "密码已重置并登录"],
        ["change_password", { oldPassword: "password1", smsCode: "1234", newPassword: "password2" }, "密码已修改"],
      ];
      for (const [command, args, success] of accountCases) {
        await view.setAnswer(command, { value: signedInStatus() });
        await page.evaluate(([c, a, s]) => call(c, a, s), [command, args, success]);
        assert.deepEqual(await shown(), [success, "message", success, "account-result ok"], command);
        const sent = (await view.calls()).at(-1);
        assert.deepEqual([sent.cmd, sent.args], [command, args], command);

        await view.setAnswer(command, { error: "invalid phone or password" });
        await page.evaluate(([c, a, s]) => call(c, a, s), [command, args, success]);
        assert.deepEqual(await shown(), ["操作失败：invalid phone or password", "message danger",
          "操作失败：invalid phone or password", "account-result fail"], command);

        await view.setAnswer(command, { error: "enterprise_suspended" });
        await page.evaluate(([c, a, s]) => call(c, a, s), [command, args, success]);
        assert.deepEqual(await shown(), ["企业已被平台暂停服务", "message danger", "企业已被平台暂停服务", "account-result fail"],
          command);
        await page.evaluate(() => writeAccountResult("填写手机号和密码即可登录；短信验证码只用于注册、找回密码和修改密码。"));
      }
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });

  test("the enterprise error table: the first key found in the text wins", async () => {
    const view = await started(startFixtures(), 3);
    try {
      const cases = [
        ["enterprise_membership_inactive", "企业身份已停用，请联系管理员"],
        ["gateway error: enterprise_suspended (403)", "企业已被平台暂停服务"],
        ["invitation_not_redeemable", "邀请码无效或已失效，请联系管理员重新生成"],
        ["already_in_active_enterprise", "你已经在另一家企业，无法再次加入"],
        ["redeem_rate_limited", "兑换次数过多，请稍后再试"],
        ["invalid_params: code", "邀请码格式不正确，请检查后重试"],
        ["rate_limit_exceeded", "请求过于频繁，请等待 1 分钟后再试"],
        ["HTTP 429", "请求过于频繁，请等待 1 分钟后再试"],
        ["Too Many Requests", "请求过于频繁，请等待 1 分钟后再试"],
        ["invalid_params and enterprise_suspended", "企业已被平台暂停服务"],
        ["Enterprise_Suspended", null],
        ["HTTP 500", null],
        ["", null],
      ];
      const got = await view.page.evaluate((texts) => texts.map((t) => mapEnterpriseErrorMessage(t)), cases.map((c) => c[0]));
      assert.deepEqual(got, cases.map((c) => c[1]));
    } finally {
      await view.close();
    }
  });

  test("a delayed status refresh runs once however often it is asked for, and again after it ends", async () => {
    const view = await started(startFixtures(), 3);
    try {
      const { page } = view;
      await page.evaluate(() => {
        scheduleStatusRefresh();
        scheduleStatusRefresh("其他文本", 10);
      });
      assert.equal(await page.evaluate(() => pendingStatusRefresh), true);
      await view.clock(599);
      assert.deepEqual((await view.commands()).slice(3), [], "nothing before 600 ms");
      await view.clock(1);
      await view.idle();
      assert.deepEqual((await view.commands()).slice(3), ["get_status"]);
      assert.equal(await page.evaluate(() => pendingStatusRefresh), false);
      assert.equal(await view.text("#message"), "状态已刷新");

      await view.setAnswer("get_status", { error: "orchestrator lock poisoned" });
      await page.evaluate(() => scheduleStatusRefresh("安装后已刷新", 20));
      await view.clock(20);
      await view.idle();
      assert.deepEqual((await view.commands()).slice(3), ["get_status", "get_status"]);
      assert.equal(await page.evaluate(() => pendingStatusRefresh), false);
      assert.equal(await view.text("#message"), "操作失败：orchestrator lock poisoned");

      await view.setAnswer("get_status", { value: signedOutStatus() });
      await page.evaluate(() => scheduleStatusRefresh("安装后已刷新", 20));
      await view.clock(20);
      await view.idle();
      assert.equal(await view.text("#message"), "安装后已刷新");
    } finally {
      await view.close();
    }
  });

  test("automatic maintenance when not silent: working texts, then the outcome in the message bar and results line", async () => {
    const cases = [
      ["signed in", { value: signedInStatus() }, "已自动维护已安装应用配置；无需每次手动启动。", "message"],
      ["signed out", { value: signedOutStatus() }, "请先登录，登录后会自动维护已安装应用配置。", "message"],
      ["failure", { error: "please login first" }, "自动维护配置失败：please login first", "message danger"],
    ];
    const view = await started(startFixtures(), 3);
    try {
      const { page } = view;
      for (const [name, answer, text, messageClass] of cases) {
        await view.setAnswer("auto_maintain_profiles", { ...answer, hold: true });
        await page.evaluate(() => {
          window.maintaining = autoMaintainProfiles(false);
        });
        assert.deepEqual([await view.text("#message"), await view.text("#appsResult")], ["正在自动维护已安装应用配置...",
          "正在刷新 Codex / OpenClaw / Claude Code / Hermes Agent / Dravik 的托管配置..."], name);
        await view.release("auto_maintain_profiles");
        await page.evaluate(() => window.maintaining);
        assert.deepEqual([await view.text("#message"), await view.className("#message"), await view.text("#appsResult")],
          [text, messageClass, text], name);
      }
      // Silent: renders the status but leaves both lines alone.
      await page.evaluate(() => setMessage("不变"));
      await view.setAnswer("auto_maintain_profiles", { value: signedInStatus({ quota_remaining: 77 }) });
      await page.evaluate(() => autoMaintainProfiles(true));
      assert.equal(await view.text("#message"), "不变");
      assert.equal(await view.text("#quotaMetric"), "77");
      await view.setAnswer("auto_maintain_profiles", { error: "boom" });
      await page.evaluate(() => autoMaintainProfiles(true));
      assert.equal(await view.text("#message"), "不变");
    } finally {
      await view.close();
    }
  });

  test("the Codex and OpenClaw summaries", async () => {
    const head = "已写入 Codex 配置：tovimera / gpt-5-codex；按 token 计费；token 已隐藏";
    const cases = [
      [{}, head],
      [{ codex_app_bridge_written: true, codex_app_home: "/h/.codex", codex_app_backup_path: "/h/.codex/tovimera-backup/backup-1",
        codex_app_bridge_skipped: "ignored when written" },
      head + "；Codex App 目录已同步：/h/.codex；原 Codex 配置已备份：/h/.codex/tovimera-backup/backup-1"],
      [{ codex_app_bridge_written: true, codex_app_home: "/h/.codex" }, head + "；Codex App 目录已同步：/h/.codex"],
      [{ codex_app_bridge_skipped: "用户配置不是托米拉管理的" }, head + "；Codex App 目录未同步：用户配置不是托米拉管理的"],
      [{ cc_switch_home: "/h/.tovimera/cc-switch", cc_switch_database_written: true, cc_switch_default_bridge_written: true,
        cc_switch_default_provider_merged: true },
      head + "；cc-switch 托管目录：/h/.tovimera/cc-switch；cc-switch 数据库已写入；默认 cc-switch 入口已同步"],
      [{ cc_switch_default_provider_merged: true, cc_switch_default_current_preserved: true, cc_switch_default_bridge_skipped: "x" },
        head + "；默认 cc-switch 已加入 tovimera，但保留用户当前配置"],
      [{ cc_switch_default_provider_merged: true }, head + "；默认 cc-switch 已加入 tovimera"],
      [{ cc_switch_default_bridge_skipped: "用户已有配置" }, head + "；默认 cc-switch 未覆盖用户现有配置"],
    ];
    const view = await started(startFixtures(), 3);
    try {
      const got = await view.page.evaluate((results) => results.map((r) => renderCodexProfileResult(r)),
        cases.map(([extra]) => codexProfileResult(extra)));
      assert.deepEqual(got, cases.map(([, text]) => text));
      assert.equal(await view.page.evaluate(() => renderOpenClawProfileResult({ provider_id: "tovimera", model: "m1" })),
        "已写入 OpenClaw 配置：tovimera / m1；按 token 计费；token 已隐藏");
    } finally {
      await view.close();
    }
  });

  test("the host is found at its usual place, its older place, or through the raw message function", async () => {
    const probes = [
      ["core.invoke", () => {
        window.__TOVIMERA__ = { core: { invoke: async (cmd) => { (window.seen ||= []).push(["core", cmd]); throw "no"; } },
          invoke: async (cmd) => { (window.seen ||= []).push(["old", cmd]); throw "no"; } };
      }, [["core", "market_tasks"], ["core", "get_status"], ["core", "check_app_update"]]],
      ["older invoke", () => {
        window.__TOVIMERA__ = { invoke: async (cmd) => { (window.seen ||= []).push(["old", cmd]); throw "no"; } };
      }, [["old", "market_tasks"], ["old", "get_status"], ["old", "check_app_update"]]],
      ["raw message function", () => {
        window.webkit = { messageHandlers: { tovimera: { postMessage: async (text) => {
          (window.seen ||= []).push(["raw", text]);
          const message = JSON.parse(text);
          return message.cmd === "get_status"
            ? JSON.stringify({ ok: true, value: { state: "Running", quota_remaining: 1, authenticated: false, account: null,
              market_bundles: [], managed_services: [], log_path: "" } })
            : JSON.stringify({ ok: false, error: "command " + message.cmd + " not found" });
        } } } };
      }, [["raw", '{"cmd":"market_tasks"}'], ["raw", '{"cmd":"get_status"}'], ["raw", '{"cmd":"check_app_update"}']]],
    ];
    for (const [name, install, expected] of probes) {
      const view = await pages.open({ fixtures: null });
      try {
        await view.page.addInitScript(install);
        await view.page.reload();
        await waitInPage(view.page, expected.length + " commands through the " + name,
          (n) => (window.seen || []).length >= n, expected.length);
        assert.deepEqual(await view.page.evaluate(() => window.seen), expected, name);
        if (name === "raw message function") {
          assert.equal(await view.text("#statePill"), "Running");
          assert.equal(await view.page.evaluate(() => call("start").then(() => document.getElementById("message").textContent)),
            "操作失败：command start not found");
          assert.deepEqual((await view.page.evaluate(() => window.seen)).at(-1), ["raw", '{"cmd":"start"}']);
        }
      } finally {
        await view.close();
      }
    }
  });
}
