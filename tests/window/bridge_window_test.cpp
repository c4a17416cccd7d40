// The page bridge in a real window: commands, answers, events and the guard
// that keeps commands to packaged pages.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "shell/main_thread_queue.h"
#include "shell/page_bridge.h"
#include "shell_core/packaged_uri.h"
#include "support/page_requests.h"
#include "support/sandbox.h"
#include "window/window_harness.h"

namespace tovimera::testing {
namespace {

using BridgeWindowTest = ShellWindowTest;

TEST_F(BridgeWindowTest, MainWindowShowsThePackagedPageWithItsLogo) {
  GtkWindow* window = shell_->main_window();
  EXPECT_STREQ(gtk_window_get_title(window), "托米拉");
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  EXPECT_EQ(width, 980);
  EXPECT_EQ(height, 680);
  GdkPixbuf* icon = gtk_window_get_icon(window);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));

  EXPECT_STREQ(webkit_web_view_get_uri(view()), "tovimera://app/index.html");
  Result<std::string> page = run_page_script(view(), R"JS(
      const img = document.querySelector(".brand img");
      if (!img.complete) await new Promise(resolve => img.addEventListener("load", resolve));
      return [document.title, img.naturalWidth, img.naturalHeight];)JS");
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(*page, R"JS(["托米拉",284,284])JS");
  // The page asked the orchestrator for the status on load and shows it.
  const std::string log_path = (sandbox().home() / ".tovimera/logs/orchestrator.log").string();
  EXPECT_TRUE(spin_until([&] {
    return page_script_text(view(), "return document.getElementById('logPath').textContent;") ==
           Json(log_path).dump();
  }));
}

TEST_F(BridgeWindowTest, CommandResolvesWithJsonAndRejectsWithAPlainString) {
  Result<std::string> resolved = run_page_script(view(), R"JS(
      const a = await window.__TOVIMERA__.core.invoke("echo", {n: 5, x: 12.5, s: "托米拉", list: [null, true]});
      const b = await window.__TOVIMERA__.invoke("echo");
      const record = await window.__TOVIMERA__.invoke("record", {});
      return [a, b, Object.keys(record), record];)JS");
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  // Arguments and records keep their key order across the bridge.
  EXPECT_EQ(*resolved, R"JS([{"n":5,"x":12.5,"s":"托米拉","list":[null,true]},{},)JS"
                       R"JS(["state","quota_remaining","z","a"],)JS"
                       R"JS({"state":"Stopped","quota_remaining":null,"z":1,"a":2.5}])JS");
  ASSERT_EQ(requests_.size(), 2u);
  EXPECT_EQ(requests_[0].window_label, "main");
  EXPECT_TRUE(testing::args_tree(requests_[0])["n"].is_number_integer());
  EXPECT_TRUE(testing::args_tree(requests_[0])["x"].is_number_float());

  Result<std::string> rejected = run_page_script(view(), R"JS(
      const out = [];
      for (const [cmd, args] of [["fail", {text: "please login first"}], ["no_such_command", {}]]) {
        try { await window.__TOVIMERA__.invoke(cmd, args); out.push("resolved"); }
        catch (error) { out.push([typeof error, error]); }
      }
      return out;)JS");
  ASSERT_TRUE(rejected.ok()) << rejected.error();
  EXPECT_EQ(*rejected,
            R"JS([["string","please login first"],["string","command no_such_command not found"]])JS");
}

TEST_F(BridgeWindowTest, EventsFromAWorkerThreadArriveInOrder) {
  ASSERT_TRUE(run_page_script(view(), R"JS(
      window.got = [];
      await window.__TOVIMERA__.event.listen("tovimera://market-task",
          e => window.got.push([e.event, e.payload.n]));
      const unlisten = await window.__TOVIMERA__.event.listen("tovimera://market-task",
          () => window.got.push("removed"));
      unlisten();
      return true;)JS")
                  .ok());
  constexpr int kEvents = 200;
  // A worker holds the event sink, not the shell.
  std::thread worker([sink = shell_->event_sink()] {
    for (int n = 0; n < kEvents; ++n) {
      EXPECT_TRUE(sink->emit("tovimera://market-task", Json{{"n", n}, {"text", "下载中 </script>\u2028"}}).ok());
      EXPECT_TRUE(sink->emit("other-event", Json{{"n", -1}}).ok());
    }
  });
  worker.join();
  // Every event the listener got, in the order it got them; the wait ends
  // once the last of ours has arrived, so a stray or repeated event shows as
  // a difference below instead of a wait that never ends.
  Json expected = Json::array();
  for (int n = 0; n < kEvents; ++n) expected.push_back(Json::array({"tovimera://market-task", n}));
  std::string got;
  ASSERT_TRUE(spin_until([&] {
    got = page_script_text(view(), "return window.got;");
    const Json list = Json::parse(got, nullptr, false);
    return list.is_array() && list.size() >= expected.size();
  })) << "the listener never got " << kEvents << " events; it has " << got;
  EXPECT_EQ(got, expected.dump());
}

// A worker may still hold the sink when the shell goes: its emits then
// report the closing instead of reaching a window that is gone, and a drain
// already queued on the main loop touches nothing.
TEST_F(BridgeWindowTest, EventsAfterTheShellIsGoneReportFailure) {
  std::shared_ptr<EventSink> sink = shell_->event_sink();
  ASSERT_TRUE(shell_->emit_all("tovimera://market-task", Json{{"n", 0}}).ok());
  shell_.reset();
  const Status late = sink->emit("tovimera://market-task", Json{{"n", 1}});
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), kEventSinkClosedText);
  // The main loop runs its queue in order: once this has run, so has the
  // drain queued before it.
  const auto drained = std::make_shared<bool>(false);
  post_to_main([drained] { *drained = true; });
  EXPECT_TRUE(spin_until([&] { return *drained; })) << "the queued drain never ran";
}

// A view with the bridge but no navigation guard, loading pages that are not
// packaged: the bridge itself must refuse them.
TEST_F(BridgeWindowTest, PagesNotServedFromThePackagedSchemeCannotIssueCommands) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // Ephemeral: WebKit's default context would keep its data in GLib's data
  // folder, which in a binary run as one process is the first test's home.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  auto* other = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                             "user-content-manager", manager, nullptr));
  g_object_unref(context);
  g_object_unref(manager);
  g_object_ref_sink(other);
  std::vector<std::string> opened;
  {
    PageBridge bridge(other, "intruder", [this](const CommandRequest& r, AppHandle&) -> Result<Json> {
      requests_.push_back(r);
      return Json("ran");
    }, *shell_, [&opened](const std::string& url) {
      opened.push_back(url);
      return ok_status();
    });
    const std::vector<std::function<void()>> loads = {
        [&] { webkit_web_view_load_uri(other, "data:text/html,<p>data page</p>"); },
        [&] { webkit_web_view_load_html(other, "<p>loopback page</p>", "http://127.0.0.1:9/"); },
    };
    for (const auto& load : loads) {
      ASSERT_TRUE(load_and_wait(other, load));
      const std::string uri = webkit_web_view_get_uri(other);
      ASSERT_FALSE(is_packaged_uri(uri)) << uri;
      Result<std::string> answers = run_page_script(other, R"JS(
          const handlers = window.webkit.messageHandlers;
          return [typeof window.__TOVIMERA__,
                  JSON.parse(await handlers.tovimera.postMessage({cmd: "echo", n: 1})),
                  JSON.parse(await handlers.tovimeraOpen.postMessage("https://pay.example.com/order"))];)JS");
      ASSERT_TRUE(answers.ok()) << answers.error();
      EXPECT_EQ(*answers,
                R"JS(["undefined",{"ok":false,"error":"commands are accepted only from packaged pages"},)JS"
                R"JS({"ok":false,"error":"commands are accepted only from packaged pages"}])JS")
          << uri;
    }
  }
  g_object_unref(other);
  EXPECT_TRUE(requests_.empty());
  EXPECT_TRUE(opened.empty());
}

TEST_F(BridgeWindowTest, LocalStorageSurvivesAReload) {
  ASSERT_TRUE(run_page_script(view(), R"JS(localStorage.setItem("tovimera.sidebarWidth", "312"); return 1;)JS").ok());
  const int before = loads();
  webkit_web_view_reload(view());
  ASSERT_TRUE(spin_until([&] { return loads() > before; }));
  EXPECT_EQ(page_script_text(view(), R"JS(return localStorage.getItem("tovimera.sidebarWidth");)JS"),
            R"JS("312")JS");
}

}  // namespace
}  // namespace tovimera::testing
