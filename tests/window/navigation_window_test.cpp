// The main window stays on the packaged scheme: navigations elsewhere are
// refused and only allowed links reach the system opener. The event loop
// ends with the last window, or with a fault that start-up must report.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "shell/main_thread_queue.h"
#include "support/sandbox.h"
#include "window/window_harness.h"

namespace tovimera::testing {
namespace {

using NavigationWindowTest = ShellWindowTest;

TEST_F(NavigationWindowTest, HttpsNavigationInTheMainFrameOrANewWindowIsRefusedAndOpened) {
  const std::vector<std::pair<std::string, std::string>> attempts = {
      {"https://pay.example.com/main", R"JS(location.href = "https://pay.example.com/main";)JS"},
      {"https://pay.example.com/link", R"JS(
          const link = document.createElement("a");
          link.href = "https://pay.example.com/link";
          link.target = "_blank";
          document.body.appendChild(link);
          link.click();)JS"},
  };
  for (const auto& [url, script] : attempts) {
    ASSERT_TRUE(run_page_script(view(), script + "return true;").ok()) << url;
    EXPECT_TRUE(spin_until([&, &url = url] { return std::ranges::count(launched(), url) > 0; }))
        << url;
  }
  // The page never left the packaged scheme and no new page loaded.
  EXPECT_STREQ(webkit_web_view_get_uri(view()), "tovimera://app/index.html");
  EXPECT_EQ(loads(), 1);
}

// The packaged page's content-security policy already stops frames from
// other origins before they navigate; the guard beneath it is checked from a
// packaged-scheme document that has no such policy.
TEST_F(NavigationWindowTest, HttpsNavigationInASubFrameIsRefusedAndOpened) {
  const std::string probe = "tovimera://app/frame-probe.html";
  ASSERT_TRUE(load_and_wait(view(), [&] {
    webkit_web_view_load_html(view(), "<p>probe</p>", probe.c_str());
  }));
  ASSERT_EQ(webkit_web_view_get_uri(view()), probe);
  ASSERT_TRUE(run_page_script(view(), R"JS(
      const frame = document.createElement("iframe");
      frame.src = "https://pay.example.com/frame";
      document.body.appendChild(frame);
      return true;)JS")
                  .ok());
  EXPECT_TRUE(spin_until([&] {
    return std::ranges::count(launched(), "https://pay.example.com/frame") > 0;
  }));
  EXPECT_EQ(webkit_web_view_get_uri(view()), probe);
}

TEST_F(NavigationWindowTest, OnlyAllowedLinksReachTheOpener) {
  // Each navigation gets a turn of the page's timers of its own, so it
  // starts (and asks the guard) instead of being replaced by the next.
  Result<std::string> outcome = run_page_script(view(), std::string(kNextTurnScript) + R"JS(
      const out = [];
      for (const url of ["https://pay.example.com/order?id=1", "mailto:help@example.com",
                         "file:///etc/passwd", "javascript:alert(1)"]) {
        try { out.push(await window.__TOVIMERA__.shell.open(url)); } catch (error) { out.push(error); }
      }
      location.href = "file:///etc/passwd";
      await nextTurn();
      location.href = "data:text/html,<p>x</p>";
      await nextTurn();
      location.href = "https://pay.example.com/after";
      return out;)JS");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(*outcome,
            R"JS([null,null,"external link not allowed: file:///etc/passwd",)JS"
            R"JS("external link not allowed: javascript:alert(1)"])JS");
  // The guard decides navigations in order: once the last one has reached
  // the opener, the refused ones before it have been decided.
  ASSERT_TRUE(spin_until([&] { return std::ranges::count(launched(), "https://pay.example.com/after") > 0; }))
      << "the navigation after the refused ones never reached the opener";
  EXPECT_EQ(launched(), (std::vector<std::string>{"https://pay.example.com/order?id=1", "mailto:help@example.com",
                                                  "https://pay.example.com/after"}));
  EXPECT_STREQ(webkit_web_view_get_uri(view()), "tovimera://app/index.html");
}

TEST_F(NavigationWindowTest, ClosingTheLastWindowEndsTheEventLoop) {
  std::vector<std::string> closing;
  g_idle_add(+[](gpointer window) -> gboolean {
    gtk_window_close(GTK_WINDOW(window));
    return G_SOURCE_REMOVE;
  }, shell_->main_window());
  const guint watchdog = g_timeout_add_seconds(kWindowDeadline.count(), +[](gpointer) -> gboolean {
    ADD_FAILURE() << "the event loop did not end";
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  shell_->run([&](AppHandle&, const RunEvent& event) {
    if (event.kind == RunEvent::Kind::kWindowCloseRequested) closing.push_back(event.window_label);
  });
  g_source_remove(watchdog);
  EXPECT_EQ(closing, std::vector<std::string>{"main"});
  EXPECT_EQ(shell_->main_window(), nullptr);
}

TEST_F(NavigationWindowTest, AFaultInAMainLoopTaskEndsTheLoopAndReachesStartUp) {
  post_to_main([] { throw std::runtime_error("event delivery failed"); });
  try {
    shell_->run([](AppHandle&, const RunEvent&) {});
    ADD_FAILURE() << "run returned without the fault";
  } catch (const std::runtime_error& fault) {
    EXPECT_STREQ(fault.what(), "event delivery failed");
  }
}

// Answers the open failure dialog once the page has tried a command while it
// was shown.
struct DialogProbe {
  WebKitWebView* view;
  std::string command_outcome;
  bool dialog_seen = false;
};

gboolean probe_then_dismiss(gpointer data) {
  auto* probe = static_cast<DialogProbe*>(data);
  GtkDialog* dialog = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (GTK_IS_MESSAGE_DIALOG(item->data)) dialog = GTK_DIALOG(item->data);
  }
  g_list_free(windows);
  if (dialog == nullptr) return G_SOURCE_CONTINUE;  // not shown yet
  probe->dialog_seen = true;
  // The handler is gone from the page before this script runs (the host
  // told the page in order), so the call fails at once.
  probe->command_outcome = page_script_text(probe->view, R"JS(
      try {
        return await window.__TOVIMERA__.invoke("echo", {a: 1});
      } catch (error) {
        return "refused";
      })JS");
  gtk_dialog_response(dialog, GTK_RESPONSE_OK);
  return G_SOURCE_REMOVE;
}

TEST_F(NavigationWindowTest, TheFailureDialogRunsWithTheBridgeDetached) {
  post_to_main([] { throw std::runtime_error("event delivery failed"); });
  EXPECT_THROW(shell_->run([](AppHandle&, const RunEvent&) {}), std::runtime_error);

  DialogProbe probe{view(), "", false};
  const guint source = g_timeout_add(50, probe_then_dismiss, &probe);
  shell_->show_startup_failure_dialog("startup panic");
  g_source_remove(source);
  EXPECT_TRUE(probe.dialog_seen);
  EXPECT_EQ(probe.command_outcome, "\"refused\"");
  EXPECT_TRUE(requests_.empty());
}

}  // namespace
}  // namespace tovimera::testing
