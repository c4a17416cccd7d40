// The account view: the four modes, the field rules in their order, the
// account actions with their commands and texts, and the invitation dialog.
import assert from "node:assert/strict";
import { test } from "node:test";

import { usePageBrowser, waitForCommands, waitInPage } from "../support/harness.mjs";
import { signedInStatus, signedOutStatus, signedOutStartFixtures as startFixtures } from "../fixtures/status.mjs";

const pages = usePageBrowser();

const GUIDES = {
  login: "填写手机号和密码即可登录；短信验证码只用于注册、找回密码和修改密码。",
  register: "先获取短信验证码，再填写手机号、密码和验证码完成注册；新账号默认赠送 500 万 token。",
  reset: "先获取短信验证码，再填写手机号、验证码和新密码完成重置。",
  change: "需要先登录，然后填写旧密码、新密码和短信验证码。",
};

async function started(fixtures = startFixtures()) {
  const view = await pages.open({ fixtures });
  await waitForCommands(view, 3);
  await view.page.evaluate(() => setActivePage("account"));
  return view;
}

// Sets the form fields directly, so that input limits such as maxlength do
// not hide what the rules themselves refuse.
function fillFields(view, values) {
  const ids = { phone: "accountPhone", password: "accountPassword", sms: "smsCode", newPassword: "newPassword",
    oldPassword: "oldPassword" };
  return view.page.evaluate(([map, given]) => {
    Object.entries(map).forEach(([key, id]) => {
      document.getElementById(id).value = given[key] ?? "";
    });
  }, [ids, values]);
}

function waitForResult(view, text) {
  return view.waitForText("#accountResult", text);
}

function accountLines(view) {
  return view.page.evaluate(() => ({
    result: document.getElementById("accountResult").textContent,
    resultClass: document.getElementById("accountResult").className,
    message: document.getElementById("message").textContent,
    messageClass: document.getElementById("message").className,
  }));
}

export default function accountTests() {
  test("the four modes: tabs, placeholders, hidden rows, the SMS button and the primary action", async () => {
    const view = await started();
    try {
      const { page } = view;
      const shown = () => page.evaluate(() => {
        const byId = (id) => document.getElementById(id);
        return {
          tab: [...document.querySelectorAll("[data-account-mode]")].filter((t) => t.classList.contains("active"))
            .map((t) => [t.textContent, t.getAttribute("aria-selected")]),
          mode: activeAccountMode,
          placeholders: ["accountPassword", "smsCode", "newPassword", "oldPassword"].map((id) => byId(id).placeholder),
          smsRowVisible: byId("smsCode").offsetParent !== null,
          passwordRowVisible: byId("newPassword").offsetParent !== null && byId("oldPassword").offsetParent !== null,
          smsButton: [byId("sendSmsCode").disabled, byId("sendSmsCode").textContent],
          primary: ["login", "register", "resetPassword", "changePassword", "redeemInvitation"]
            .filter((id) => byId(id).classList.contains("primary")),
          result: byId("accountResult").textContent,
          message: byId("message").textContent,
        };
      });
      const expected = {
        login: { tab: "手机号登录", placeholders: ["登录密码（8-32 位）", "登录不需要验证码", "登录不需要填写", "登录不需要填写"],
          sms: false, passwords: false, smsButton: [true, "获取验证码"], primary: "login" },
        register: { tab: "注册", placeholders: ["设置登录密码（8-32 位）", "注册验证码", "注册不需要填写", "注册不需要填写"],
          sms: true, passwords: false, smsButton: [false, "获取验证码"], primary: "register" },
        reset: { tab: "找回密码", placeholders: ["找回密码不需要旧密码", "找回密码验证码", "请输入新密码（8-32 位）", "找回密码不需要填写"],
          sms: true, passwords: true, smsButton: [false, "获取验证码"], primary: "resetPassword" },
        change: { tab: "修改密码", placeholders: ["当前登录密码（可不填）", "修改密码验证码", "请输入新密码（8-32 位）", "请输入旧密码（8-32 位）"],
          sms: true, passwords: true, smsButton: [false, "获取改密验证码"], primary: "changePassword" },
      };
      // Start-up selected the login mode; then every tab in turn, back again,
      // and an unknown mode that falls back to login.
      const steps = [["login", null], ["register", "tab"], ["reset", "tab"], ["change", "tab"], ["login", "tab"],
        ["change", "tab"], ["login", "bogus"]];
      for (const [mode, how] of steps) {
        if (how === "tab") await page.click(`[data-account-mode=${mode}]`);
        else if (how) await page.evaluate((m) => setAccountMode(m), how);
        const want = expected[mode];
        assert.deepEqual(await shown(), {
          tab: [[want.tab, "true"]],
          mode,
          placeholders: want.placeholders,
          smsRowVisible: want.sms,
          passwordRowVisible: want.passwords,
          smsButton: want.smsButton,
          primary: [want.primary],
          result: GUIDES[mode],
          // At start-up the status call that follows writes its own text.
          message: how ? GUIDES[mode] : "状态已同步",
        }, mode + " via " + how);
      }
      assert.deepEqual(await page.evaluate(() => document.querySelectorAll("[data-account-mode][aria-selected=true]").length), 1);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });

  test("the field rules, tested in their order; passwords are never trimmed, phone and code are", async () => {
    const view = await started(startFixtures({
      login: { value: signedOutStatus() },
      register: { value: signedOutStatus() },
      reset_password: { value: signedOutStatus() },
      change_password: { value: signedOutStatus() },
    }));
    const phone = "13800138000";
    const good = "password1";
    const cases = [
      // [button, fields, expected: refusal text, or the command and its arguments]
      ["login", { phone: "1380013800", password: good }, "请输入 11 位中国大陆手机号"],
      ["login", { phone: "23800138000", password: good }, "请输入 11 位中国大陆手机号"],
      ["login", { phone: "1380013800x", password: good }, "请输入 11 位中国大陆手机号"],
      ["login", { phone: "１３８００１３８０００", password: good }, "请输入 11 位中国大陆手机号"],
      ["login", { phone: "", password: "" }, "请输入 11 位中国大陆手机号"],
      ["login", { phone, password: "pass123" }, "请输入 8-32 位密码"],
      ["login", { phone, password: "p".repeat(33) }, "请输入 8-32 位密码"],
      ["login", { phone, password: "       " }, "请输入 8-32 位密码"],
      ["login", { phone: "\u3000" + phone + "\u3000", password: good }, ["login", { phone, password: good }]],
      ["login", { phone: " " + phone + "\t", password: " pass12 " }, ["login", { phone, password: " pass12 " }]],
      ["login", { phone, password: "\u3000密码密码密码\u3000" }, ["login", { phone, password: "\u3000密码密码密码\u3000" }]],
      ["login", { phone, password: "p".repeat(32) }, ["login", { phone, password: "p".repeat(32) }]],
      // The SMS field does not matter for a login.
      ["login", { phone, password: good, sms: "x" }, ["login", { phone, password: good }]],
      ["register", { phone, password: "short", sms: "12" }, "请输入 8-32 位密码"],
      ["register", { phone, password: good, sms: "123" }, "请输入短信验证码"],
      ["register", { phone, password: good, sms: "123456789" }, "请输入短信验证码"],
      ["register", { phone, password: good, sms: "12a4" }, "请输入短信验证码"],
      ["register", { phone, password: good, sms: "\u30001234\u3000" },
        ["register", { phone, password: good, smsCode: "1234" }]],
      ["register", { phone, password: good, sms: "12345678" },
        ["register", { phone, password: good, smsCode: "12345678" }]],
      // Reset never looks at the login password.
      ["resetPassword", { phone, password: "", sms: "", newPassword: "x" }, "请输入短信验证码"],
      ["resetPassword", { phone, password: "", sms: "1234", newPassword: "short" }, "请输入 8-32 位新密码"],
      ["resetPassword", { phone, password: "", sms: "1234", newPassword: " newpass " },
        ["reset_password", { phone, smsCode: "1234", newPassword: " newpass " }]],
      // Change checks the phone although it is not sent, then new before old.
      ["changePassword", { phone: "", sms: "1234", newPassword: "newpass1", oldPassword: good }, "请输入 11 位中国大陆手机号"],
      ["changePassword", { phone, sms: "1234", newPassword: "short", oldPassword: "short" }, "请输入 8-32 位新密码"],
      ["changePassword", { phone, sms: "1234", newPassword: "newpass1", oldPassword: "" }, "请输入 8-32 位旧密码"],
      ["changePassword", { phone, sms: "1234", newPassword: "newpass1", oldPassword: good },
        ["change_password", { oldPassword: good, smsCode: "1234", newPassword: "newpass1" }]],
    ];
    try {
      for (const [button, fields, expected] of cases) {
        const label = button + " " + JSON.stringify(fields);
        await fillFields(view, fields);
        const before = (await view.calls()).length;
        await view.page.click("#" + button);
        await view.idle();
        const sent = (await view.calls()).slice(before).filter((c) => c.cmd !== "auto_maintain_profiles");
        if (typeof expected === "string") {
          assert.deepEqual(sent, [], label + ": nothing sent");
          assert.deepEqual(await accountLines(view), { result: "操作失败：" + expected, resultClass: "account-result fail",
            message: "操作失败：" + expected, messageClass: "message danger" }, label);
        } else {
          assert.deepEqual(sent.map((c) => [c.cmd, c.args]), [expected], label);
        }
      }
    } finally {
      await view.close();
    }
  });

  test("account actions: working text, command, success text, and the visible maintenance after a sign-in", async () => {
    const phone = "13800138000";
    const actions = [
      ["register", { phone, password: "password1", sms: "1234" }, "register", "正在注册账号...", "注册完成，已赠送 500 万 token"],
      ["login", { phone, password: "password1" }, "login", "正在登录...", "登录完成"],
      ["resetPassword", { phone, sms: "1234", newPassword: "password2" }, "reset_password", "正在重置密码...", "密码已重置并登录"],
      ["changePassword", { phone, sms: "1234", newPassword: "password2", oldPassword: "password1" }, "change_password",
        "正在修改密码...", "密码已修改"],
    ];
    const view = await started();
    try {
      const { page } = view;
      for (const [button, fields, command, working, success] of actions) {
        // Signed in: the maintenance runs, not silently, after the account result.
        await view.setAnswer(command, { value: signedInStatus(), hold: true });
        await view.setAnswer("auto_maintain_profiles", { value: signedInStatus(), hold: true });
        await fillFields(view, fields);
        const before = (await view.calls()).length;
        await page.click("#" + button);
        assert.equal(await view.text("#accountResult"), working, command);
        await view.release(command);
        await view.waitForText("#message", "正在自动维护已安装应用配置...");
        assert.equal(await view.text("#appsResult"), "正在刷新 Codex / OpenClaw / Claude Code / Hermes Agent / Dravik 的托管配置...");
        await view.release("auto_maintain_profiles");
        await view.waitForText("#message", "已自动维护已安装应用配置；无需每次手动启动。");
        assert.deepEqual((await view.calls()).slice(before).map((c) => c.cmd), [command, "auto_maintain_profiles"], command);
        assert.deepEqual((await accountLines(view)).result, success, command);
        assert.equal(await view.className("#accountResult"), "account-result ok", command);
        assert.equal(await view.text("#authPill"), "已登录 · 138****8000", command);

        // Signed out in the answer: no maintenance.
        await view.setAnswer(command, { value: signedOutStatus() });
        const again = (await view.calls()).length;
        await page.click("#" + button);
        await view.waitForText("#message", success);
        await view.idle();
        assert.deepEqual((await view.calls()).slice(again).map((c) => c.cmd), [command], command + " signed out");
        assert.equal((await accountLines(view)).result, success, command);

        // A failure: its text, and no maintenance.
        await view.setAnswer(command, { error: "sms code expired" });
        const failed = (await view.calls()).length;
        await page.click("#" + button);
        await waitForResult(view, "操作失败：sms code expired");
        await view.idle();
        assert.deepEqual((await view.calls()).slice(failed).map((c) => c.cmd), [command], command + " failed");
        assert.deepEqual(await accountLines(view), { result: "操作失败：sms code expired", resultClass: "account-result fail",
          message: "操作失败：sms code expired", messageClass: "message danger" }, command);
      }

      // An error text holding a known code is explained by the table, even for a login.
      await view.setAnswer("login", { error: "gateway rejected: invalid_params" });
      await fillFields(view, { phone, password: "password1" });
      await page.click("#login");
      await waitForResult(view, "邀请码格式不正确，请检查后重试");
      assert.deepEqual(await accountLines(view), { result: "邀请码格式不正确，请检查后重试", resultClass: "account-result fail",
        message: "邀请码格式不正确，请检查后重试", messageClass: "message danger" });
      await view.setAnswer("login", { error: "gateway returned HTTP 429" });
      await page.click("#login");
      await waitForResult(view, "请求过于频繁，请等待 1 分钟后再试");
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });

  test("send code: refused in login mode, the scene by mode, only the phone is checked", async () => {
    const view = await started(startFixtures({ send_sms_code: { value: signedOutStatus(), hold: true } }));
    try {
      const { page } = view;
      await fillFields(view, { phone: " 13800138000 ", password: "" });
      // The button is disabled in login mode; the function still refuses.
      assert.equal(await page.locator("#sendSmsCode").isDisabled(), true);
      await page.evaluate(() => sendSmsCode());
      assert.deepEqual(await accountLines(view), { result: "操作失败：登录不需要短信验证码", resultClass: "account-result fail",
        message: "操作失败：登录不需要短信验证码", messageClass: "message danger" });

      for (const [mode, scene] of [["register", "register"], ["reset", "reset_password"], ["change", "password_change"]]) {
        await page.click(`[data-account-mode=${mode}]`);
        const before = (await view.calls()).length;
        await page.click("#sendSmsCode");
        assert.equal(await view.text("#accountResult"), "正在发送短信验证码...", mode);
        await view.release("send_sms_code");
        await view.waitForText("#accountResult", "验证码已发送，请查看手机短信");
        const sent = (await view.calls()).slice(before);
        assert.deepEqual(sent.map((c) => [c.cmd, c.args]), [["send_sms_code", { phone: "13800138000", scene }]], mode);
        assert.equal(await view.className("#accountResult"), "account-result ok");
      }

      await fillFields(view, { phone: "1380013800" });
      const before = (await view.calls()).length;
      await page.click("#sendSmsCode");
      assert.equal(await view.text("#accountResult"), "操作失败：请输入 11 位中国大陆手机号");
      assert.equal((await view.calls()).length, before);
    } finally {
      await view.close();
    }
  });

  test("without a runtime the account actions end in the missing-runtime text", async () => {
    const view = await pages.open({ fixtures: null });
    try {
      const { page } = view;
      await page.evaluate(() => setActivePage("account"));
      await fillFields(view, { phone: "13800138000", password: "password1" });
      await page.click("#login");
      assert.deepEqual(await accountLines(view), {
        result: "未检测到托米拉桌面运行时，请退出后从安装好的托米拉应用重新打开。", resultClass: "account-result fail",
        message: "未检测到托米拉桌面运行时，请退出后从安装好的托米拉应用重新打开。", messageClass: "message danger",
      });
      assert.deepEqual(view.refused, []);
    } finally {
      await view.close();
    }
  });

  test("invitation: only when signed in; the dialog, its checks, success and failure texts, and its three ways to close", async () => {
    const signedOut = await started();
    try {
      await signedOut.page.click("#redeemInvitation");
      assert.equal(await signedOut.page.locator("#redeemModal").isHidden(), true);
      assert.deepEqual(await accountLines(signedOut), { result: "请先登录后再兑换邀请码", resultClass: "account-result fail",
        message: "请先登录后再兑换邀请码", messageClass: "message danger" });
    } finally {
      await signedOut.close();
    }

    const joined = signedInStatus({}, { enterprise_context: { enterprise: { id: 7, code: "ACME", name: "<b>艾克美</b>" },
      department: null, role: "member" } });
    const view = await started(startFixtures({ get_status: { value: signedInStatus() } }));
    try {
      const { page } = view;
      const dialog = () => page.evaluate(() => ({
        open: !document.getElementById("redeemModal").hidden,
        result: document.getElementById("redeemResult").textContent,
        resultClass: document.getElementById("redeemResult").className,
        message: document.getElementById("message").textContent,
        submitDisabled: document.getElementById("redeemSubmit").disabled,
      }));
      const isOpen = () => waitInPage(page, "the invitation dialog to be open", () => !document.getElementById("redeemModal").hidden);
      const isClosed = () => waitInPage(page, "the invitation dialog to be closed", () => document.getElementById("redeemModal").hidden);
      const codeFocused = () => page.evaluate(() => document.activeElement === document.getElementById("redeemCode"));
      const openDialog = async () => {
        await page.click("#redeemInvitation");
        await view.clock(50);
        assert.equal(await codeFocused(), true);
      };

      // Opens with a cleared field and result line, focused a moment later.
      await page.evaluate(() => {
        document.getElementById("redeemCode").value = "old";
        setRedeemResult("old result", "fail");
      });
      await page.click("#redeemInvitation");
      await isOpen();
      await view.clock(49);
      assert.equal(await codeFocused(), false, "focused only 50 ms later");
      await view.clock(1);
      assert.equal(await codeFocused(), true);
      assert.equal(await page.inputValue("#redeemCode"), "");
      assert.deepEqual(await dialog(), { open: true, result: "", resultClass: "account-result", message: "状态已同步",
        submitDisabled: false });

      // Blank codes are refused without a command.
      const before = (await view.calls()).length;
      await page.fill("#redeemCode", " \u3000 ");
      await page.click("#redeemSubmit");
      assert.deepEqual(await dialog(), { open: true, result: "请输入邀请码", resultClass: "account-result fail",
        message: "请输入邀请码", submitDisabled: false });
      assert.equal((await view.calls()).length, before);

      // Failures: the table's text, else the raw error after 兑换失败：; the dialog stays.
      for (const [error, text] of [["invitation_not_redeemable: expired", "邀请码无效或已失效，请联系管理员重新生成"],
        ["HTTP 500", "兑换失败：HTTP 500"]]) {
        await view.setAnswer("redeem_invitation", { error, hold: true });
        await page.fill("#redeemCode", "  INV-1  ");
        await page.press("#redeemCode", "Enter");
        assert.deepEqual(await dialog(), { open: true, result: "正在兑换邀请码...", resultClass: "account-result",
          message: "正在兑换邀请码...", submitDisabled: true }, error);
        await view.release("redeem_invitation");
        await waitInPage(page, "the submit button enabled again", () => !document.getElementById("redeemSubmit").disabled);
        assert.deepEqual(await dialog(), { open: true, result: text, resultClass: "account-result fail", message: text,
          submitDisabled: false }, error);
      }
      const sent = (await view.calls()).filter((c) => c.cmd === "redeem_invitation");
      assert.deepEqual(sent.map((c) => c.args), [{ code: "INV-1" }, { code: "INV-1" }]);

      // Success with an enterprise name: rendered, shown as text, closed 900 ms later.
      await view.setAnswer("redeem_invitation", { value: joined });
      await page.click("#redeemSubmit");
      await waitInPage(page, "the joined text", () => document.getElementById("redeemResult").textContent.startsWith("已加入企业"));
      assert.deepEqual(await dialog(), { open: true, result: "已加入企业：<b>艾克美</b>", resultClass: "account-result ok",
        message: "已加入企业：<b>艾克美</b>", submitDisabled: false });
      assert.equal(await view.text("#enterpriseCardName"), "<b>艾克美</b>");
      await view.clock(899);
      assert.equal((await dialog()).open, true, "still open before 900 ms");
      await view.clock(1);
      assert.equal((await dialog()).open, false);

      // Success without an enterprise name.
      await view.setAnswer("redeem_invitation", { value: signedInStatus() });
      await openDialog();
      await page.fill("#redeemCode", "INV-2");
      await page.click("#redeemSubmit");
      await view.waitForText("#redeemResult", "邀请码兑换成功");
      await view.clock(900);

      // ×, 取消 and the dimmed background close it; a click inside the box does not.
      for (const close of ["#redeemModal [data-modal-close]", "#redeemCancel", "background"]) {
        await isClosed();
        await openDialog();
        await page.click("#redeemModal .modal-box", { position: { x: 10, y: 60 } });
        assert.equal((await dialog()).open, true, close);
        if (close === "background") await page.mouse.click(5, 5);
        else await page.click(close);
        assert.equal((await dialog()).open, false, close);
      }
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });
}
