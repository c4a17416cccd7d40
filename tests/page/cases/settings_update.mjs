// The settings view (profile refresh, manifest check and apply), the update
// banner, and the static logs and help views.
import assert from "node:assert/strict";
import { test } from "node:test";

import { usePageBrowser, waitForCommands, waitInPage } from "../support/harness.mjs";
import {
  appUpdate, codexProfileResult, openClawProfile, signedInStatus, signedOutStatus, signedOutStartFixtures as startFixtures,
} from "../fixtures/status.mjs";

const pages = usePageBrowser();

async function started(fixtures = startFixtures(), count = 3) {
  const view = await pages.open({ fixtures });
  await waitForCommands(view, count);
  await view.page.evaluate(() => setActivePage("settings"));
  return view;
}

const codexResult = codexProfileResult({ cc_switch_home: "/h/cc", cc_switch_database_written: true });
const CODEX_TEXT = "已写入 Codex 配置：tovimera / gpt-5-codex；按 token 计费；token 已隐藏；cc-switch 托管目录：/h/cc；cc-switch 数据库已写入";
const OPENCLAW_TEXT = "已写入 OpenClaw 配置：tovimera / gpt-5-codex；按 token 计费；token 已隐藏";

export default function settingsAndUpdateTests() {
  test("refreshing the managed configuration: signed out, signed in, OpenClaw failing, Codex failing", async () => {
    const cases = [
      ["signed out", { get_status: { value: signedOutStatus(), hold: true } }, ["get_status"],
        ["请先登录，登录后会写入 Codex 配置", "message", "Codex API 名称固定为 tovimera；登录后写入短期票据"]],
      ["signed in", { get_status: { value: signedInStatus(), hold: true }, apply_current_codex_profile: { value: codexResult },
        apply_current_openclaw_profile: { value: openClawProfile() } },
      ["get_status", "apply_current_codex_profile", "apply_current_openclaw_profile"],
      ["托米拉配置已刷新", "message", CODEX_TEXT + "；" + OPENCLAW_TEXT]],
      ["OpenClaw fails", { get_status: { value: signedInStatus(), hold: true }, apply_current_codex_profile: { value: codexResult },
        apply_current_openclaw_profile: { error: "openclaw is not installed" } },
      ["get_status", "apply_current_codex_profile", "apply_current_openclaw_profile"],
      ["托米拉配置已刷新", "message", CODEX_TEXT]],
      ["Codex fails", { get_status: { value: signedInStatus(), hold: true },
        apply_current_codex_profile: { error: "personal Codex config protected" } },
      ["get_status", "apply_current_codex_profile"],
      ["操作失败：personal Codex config protected", "message danger", "Codex 配置失败：personal Codex config protected"]],
    ];
    const view = await started();
    try {
      const { page } = view;
      for (const [name, answers, commands, [message, messageClass, result]] of cases) {
        for (const [command, answer] of Object.entries(answers)) await view.setAnswer(command, answer);
        const before = (await view.calls()).length;
        await page.click("#applyProfile");
        assert.equal(await view.text("#message"), "托米拉配置刷新中...", name);
        assert.equal(await view.text("#configResult"), "等待登录会话同步...", name);
        await view.release("get_status");
        await view.waitForText("#configResult", result);
        assert.deepEqual((await view.calls()).slice(before).map((c) => c.cmd), commands, name);
        assert.deepEqual([await view.text("#message"), await view.className("#message")], [message, messageClass], name);
        // The direct status was rendered.
        assert.equal(await view.text("#authPill"), name === "signed out" ? "未登录" : "已登录 · 138****8000", name);
      }
    } finally {
      await view.close();
    }
  });

  const manifestModules = [
    { name: "proxy-core", version: "0.9.2", required: true, url: "http://127.0.0.1/m/proxy-core.exe",
      artifact_path: "/h/updates/proxy-core.exe", artifact_verified: true },
    { name: "<b>switch</b>", version: "1.4.0", required: false, url: "http://127.0.0.1/m/switch.exe",
      artifact_path: null, artifact_verified: false },
    { name: "notes", version: "1", required: false, url: "", artifact_path: null, artifact_verified: false },
  ];

  function checkResult(overrides = {}) {
    return {
      accepted: true, manifest_version: "0.1.40", released_at: "2025-01-01", rollout_policy: "staged",
      min_shell_version: null, signature_valid: true, signature_error: null, rejection_reason: null,
      modules: manifestModules, ...overrides,
    };
  }

  test("manifest check: accepted and rejected results, notes, module rows and failures", async () => {
    const view = await started();
    try {
      const { page } = view;
      const shown = () => page.evaluate(() => {
        const area = document.getElementById("manifestResult");
        return {
          fields: [...area.querySelectorAll(".field-row")].map((row) => row.textContent),
          note: area.querySelector(".manifest-note")?.textContent ?? null,
          modules: [...area.querySelectorAll("li")].map((li) => [...li.querySelectorAll("strong, small, .badge")]
            .map((e) => e.textContent)),
          markup: area.querySelectorAll("b").length,
          text: area.textContent,
          className: area.className,
        };
      });
      assert.equal((await shown()).text, "等待 manifest 校验");

      // Empty sources are refused by both buttons without a command.
      const before = (await view.calls()).length;
      for (const [button, value] of [["#checkManifest", ""], ["#applyManifest", " \u3000\t"]]) {
        await page.fill("#manifestPath", value);
        await page.click(button);
        assert.deepEqual([(await shown()).text, (await shown()).className],
          ["请输入签名更新 manifest 地址或本地签名 manifest 路径", "manifest-result fail"], button);
      }
      assert.equal((await view.calls()).length, before);

      const cases = [
        ["accepted", checkResult(), ["版本0.1.40", "签名签名有效", "发布策略staged", "结论允许升级"], null],
        ["rejected", checkResult({ accepted: false, signature_valid: false, signature_error: "bad signature",
          rejection_reason: "manifest signature rejected", manifest_version: "", rollout_policy: "" }),
        ["版本-", "签名签名拒绝", "发布策略all", "结论拒绝升级"], "manifest signature rejected"],
        ["signature error only", checkResult({ accepted: false, signature_valid: false, signature_error: "bad signature",
          modules: [] }), ["版本0.1.40", "签名签名拒绝", "发布策略staged", "结论拒绝升级"], "bad signature"],
      ];
      for (const [name, result, fields, note] of cases) {
        await view.setAnswer("check_update_manifest", { value: result, hold: true });
        await page.fill("#manifestPath", "  /h/updates/manifest.json ");
        await page.click("#checkManifest");
        assert.equal((await shown()).text, "校验中...", name);
        await view.release("check_update_manifest");
        await waitInPage(page, "the manifest check's fields", () => document.querySelector("#manifestResult .field-row") !== null);
        const got = await shown();
        assert.deepEqual([got.fields, got.note, got.markup], [fields, note, 0], name);
        assert.deepEqual(got.modules, result.modules.length === 0 ? [] : [
          ["proxy-core 0.9.2", "/h/updates/proxy-core.exe", "工件匹配"],
          ["<b>switch</b> 1.4.0", "http://127.0.0.1/m/switch.exe", "待下载"],
          ["notes 1", "无本地工件", "待下载"],
        ], name);
      }
      const sent = (await view.calls()).filter((c) => c.cmd === "check_update_manifest").map((c) => c.args);
      assert.deepEqual(sent, Array(3).fill({ source: "/h/updates/manifest.json" }));

      await view.setAnswer("check_update_manifest", { error: "TOVIMERA only downloads updates from http://127.0.0.1/; rejected http://x/" });
      await page.click("#checkManifest");
      await waitInPage(page, "the manifest check's failure",
        () => document.getElementById("manifestResult").textContent.startsWith("校验失败"));
      assert.deepEqual([(await shown()).text, (await shown()).className],
        ["校验失败：TOVIMERA only downloads updates from http://127.0.0.1/; rejected http://x/", "manifest-result fail"]);
    } finally {
      await view.close();
    }
  });

  test("manifest apply: installed and skipped modules, nothing installed, and failures", async () => {
    const view = await started();
    try {
      const { page } = view;
      const applied = (installed, skipped) => ({ accepted: true, manifest_version: "0.1.40", install_dir: "/h/.tovimera/modules",
        installed_modules: installed, skipped_modules: skipped });
      const module = (name, version) => ({ name, version, installed_path: "/h/.tovimera/modules/" + name, backup_path: null });
      const cases = [
        [applied([module("proxy-core", "0.9.2"), module("switch-core", "1.4.0")],
          [{ name: "notes", reason: "artifact is not local" }, { name: "extra", reason: "artifact hash mismatch" }]),
        "已应用 0.1.40 到 /h/.tovimera/modules；proxy-core 0.9.2，switch-core 1.4.0；跳过：notes（artifact is not local），extra（artifact hash mismatch）",
        "manifest-result ok"],
        [applied([], []), "已应用 0.1.40 到 /h/.tovimera/modules；无模块安装", "manifest-result ok"],
        [applied([module("<i>x</i>", "2")], []), "已应用 0.1.40 到 /h/.tovimera/modules；<i>x</i> 2", "manifest-result ok"],
      ];
      await page.fill("#manifestPath", " http://127.0.0.1/updates/manifest.json ");
      for (const [result, text, className] of cases) {
        await view.setAnswer("apply_update_manifest", { value: result, hold: true });
        await page.click("#applyManifest");
        assert.equal(await view.text("#manifestResult"), "应用中...");
        await view.release("apply_update_manifest");
        await waitInPage(page, "the applied manifest", () => document.getElementById("manifestResult").textContent.startsWith("已应用"));
        assert.deepEqual([await view.text("#manifestResult"), await view.className("#manifestResult")], [text, className]);
      }
      assert.equal(await page.locator("#manifestResult i").count(), 0);
      await view.setAnswer("apply_update_manifest", { error: "manifest rejected" });
      await page.click("#applyManifest");
      await waitInPage(page, "the manifest apply's failure",
        () => document.getElementById("manifestResult").textContent.startsWith("应用失败"));
      assert.equal(await view.text("#manifestResult"), "应用失败：manifest rejected");
      const sent = (await view.calls()).filter((c) => c.cmd === "apply_update_manifest").map((c) => c.args);
      assert.deepEqual(sent, Array(4).fill({ source: "http://127.0.0.1/updates/manifest.json" }));
    } finally {
      await view.close();
    }

    const offline = await pages.open({ fixtures: null });
    try {
      await offline.page.evaluate(() => setActivePage("settings"));
      await offline.page.fill("#manifestPath", "/h/manifest.json");
      await offline.page.click("#applyManifest");
      assert.equal(await offline.text("#manifestResult"), "未检测到托米拉桌面运行时");
    } finally {
      await offline.close();
    }
  });

  const bannerShown = (view) =>
    waitInPage(view.page, "the update banner", () => !document.getElementById("appUpdateBanner").hidden);

  function banner(view) {
    return view.page.evaluate(() => ({
      shown: !document.getElementById("appUpdateBanner").hidden,
      className: document.getElementById("appUpdateBanner").className,
      title: document.getElementById("appUpdateTitle").textContent,
      text: document.getElementById("appUpdateText").textContent,
      later: !document.getElementById("appUpdateLater").hidden,
    }));
  }

  test("the update banner: shown only for an accepted, signed, newer version; mandatory hides 稍后提醒", async () => {
    // At start: a failing check leaves it hidden, a good answer shows it.
    const failing = await started(startFixtures({ check_app_update: { error: "fetch failed" } }), 3);
    try {
      assert.equal((await banner(failing)).shown, false);
      assert.equal(await failing.text("#message"), "状态已同步");
    } finally {
      await failing.close();
    }

    const optional = { shown: true, className: "card update-banner", title: "发现托米拉新版本",
      text: "当前版本 0.1.38，最新版本 0.1.40。本次更新不强制，你可以稍后再安装。", later: true };
    const cases = [
      ["optional", appUpdate(), optional],
      ["no update", appUpdate({ update_available: false }), { shown: false }],
      ["not accepted", appUpdate({ accepted: false }), { shown: false }],
      ["bad signature", appUpdate({ signature_valid: false }), { shown: false }],
      ["flags as text", appUpdate({ update_available: "true" }), { shown: false }],
      ["mandatory", appUpdate({ mandatory: true }), { shown: true, className: "card update-banner mandatory",
        title: "发现托米拉重要更新",
        text: "当前版本 0.1.38，官方已发布 0.1.40 重要修复版本。建议立即更新；旧版本可能存在重大问题。", later: false }],
      ["no versions", appUpdate({ current_version: "", latest_version: null }), { ...optional,
        text: "当前版本 -，最新版本 -。本次更新不强制，你可以稍后再安装。" }],
      ["optional again", appUpdate(), optional],
    ];
    const view = await started(startFixtures({ check_app_update: { value: appUpdate() } }), 3);
    try {
      await bannerShown(view);
      for (const [name, update, expected] of cases) {
        await view.page.evaluate((u) => renderAppUpdateBanner(u), update);
        const got = await banner(view);
        assert.deepEqual(expected.shown ? got : { shown: got.shown }, expected, name);
        assert.equal(await view.page.locator("#appUpdateBanner").isVisible(), expected.shown, name);
        // The narrow window's icon rail shows no text: it is all on hover.
        if (expected.shown) {
          assert.equal(await view.page.getAttribute("#appUpdateBanner", "title"), expected.title + "\n" + expected.text, name);
        }
      }
    } finally {
      await view.close();
    }
  });

  test("update banner buttons: download opens the address, 稍后提醒 hides until the next start", async () => {
    const cases = [
      ["optional", appUpdate(), "已打开更新下载地址，你可以按需下载安装。"],
      ["mandatory", appUpdate({ mandatory: true }), "已打开重要更新下载地址，请下载安装后重启托米拉。"],
      ["no address", appUpdate({ download_url: null }), "暂未获取到更新下载地址，请稍后重试。"],
    ];
    for (const [name, update, message] of cases) {
      const view = await started(startFixtures({ check_app_update: { value: update } }));
      try {
        await bannerShown(view);
        await view.page.click("#appUpdateDownload");
        assert.equal(await view.text("#message"), message, name);
        assert.deepEqual(await view.page.evaluate(() => window.__stub.opened),
          update.download_url ? [update.download_url] : [], name);
        assert.equal((await banner(view)).shown, true, name + ": downloading keeps the banner");
        if (update.mandatory) {
          // Nothing can put a mandatory update off.
          await view.page.evaluate(() => postponeAppUpdate());
          assert.equal((await banner(view)).shown, true, name);
        }
      } finally {
        await view.close();
      }
    }

    const fixtures = startFixtures({ check_app_update: { value: appUpdate() } });
    const view = await started(fixtures);
    try {
      await bannerShown(view);
      await view.page.click("#appUpdateLater");
      assert.equal((await banner(view)).shown, false);
      assert.equal(await view.text("#message"), "已暂时隐藏本次更新提醒，下次打开托米拉会再次自动检查。");
      // The next start asks again and shows it again.
      await view.page.reload();
      await bannerShown(view);
      assert.equal((await view.commands()).filter((c) => c === "check_app_update").length, 1);
    } finally {
      await view.close();
    }
  });

  test("logs and help views: the task centre with the log-path note, and two help panels", async () => {
    const view = await started();
    try {
      const { page } = view;
      await page.click(".nav-item[data-page=logs]");
      assert.equal(await page.locator("[data-page-panel=logs] #logsMarketTaskList").isVisible(), true);
      assert.match(await page.locator("[data-page-panel=logs]").textContent(), /系统设置/);
      await page.click(".nav-item[data-page=help]");
      assert.deepEqual(await page.locator("[data-page-panel=help] .card h2").allTextContents(),
        ["安装与启动问题", "账号与额度问题"]);
    } finally {
      await view.close();
    }
  });
}
