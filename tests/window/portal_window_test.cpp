// Enterprise portal windows in the real shell: opened on the fake account
// service's single-sign-on page, listed, brought forward, closed and
// forgotten; an outside page with no bridge and no events; and the event
// loop that ends only when the last window, portal windows included, closes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/portal_commands.h"
#include "commands/run_event.h"
#include "shell/portal_windows.h"
#include "support/crash_log_messages.h"
#include "support/portal_fakes.h"
#include "support/sandbox.h"
#include "window/window_harness.h"

namespace tovimera::testing {
namespace {

constexpr char kPortalLabel[] = "enterprise-fakecorp";

class PortalWindowTest : public ShellWindowTest {
 protected:
  void SetUp() override {
    ShellWindowTest::SetUp();
    if (HasFatalFailure()) return;
    portal_ = &state_.enterprise_portal;
    // The windows the shell hands to the portal rows.
    host_ = &shell_->portal_window_host();
  }

  Result<Json> open() {
    return open_enterprise_portal(*host_, gateway_, session_, *portal_, 7);
  }

  GtkWindow* portal_window() const { return shell_->window_with_label(kPortalLabel); }
  WebKitWebView* portal_view() const {
    return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(portal_window())));
  }

  // Opens the enterprise's portal and waits until its page has loaded.
  void open_and_load() {
    Result<Json> opened = open();
    ASSERT_TRUE(opened.ok()) << opened.error();
    ASSERT_NE(portal_window(), nullptr);
    ASSERT_TRUE(spin_until([&] {
      const gchar* uri = webkit_web_view_get_uri(portal_view());
      return !webkit_web_view_is_loading(portal_view()) && uri != nullptr && uri == sso_address();
    })) << "the portal page never loaded";
  }

  std::string sso_address() const {
    return "http://127.0.0.1:" + std::to_string(service_.port()) + "/sso?token=fake-sso-7";
  }

  // From here on, close requests reach the application's run-event callback
  // as they do in the running program: the loop is entered once and left at
  // once, which leaves the callback installed.
  void install_run_event_callback() {
    g_idle_add(+[](gpointer) -> gboolean {
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }, nullptr);
    shell_->run(recording_run_event_callback());
  }

  // The application's callback, noting each window that is about to close.
  RunEventHandler recording_run_event_callback() {
    return [this](AppHandle& app, const RunEvent& event) {
      closing_.push_back(event.window_label);
      on_run_event(app, event);
    };
  }

  FakeAccountService service_;
  RemoteAccountGateway gateway_ = gateway_at(service_);
  // The fake service signs in individuals only: the session is given here.
  std::optional<AccountSession> session_ =
      session_with({AvailableIdentityRaw{}, enterprise_admin(7, "FAKECORP", "Fake Corp")});
  EnterprisePortal* portal_ = nullptr;
  PortalWindowHost* host_ = nullptr;
  std::vector<std::string> closing_;
};

TEST_F(PortalWindowTest, OpensOnTheTicketPageIsListedBroughtForwardAndForgottenWhenClosed) {
  Result<Json> opened = open();
  ASSERT_TRUE(opened.ok()) << opened.error();
  const std::string port = std::to_string(service_.port());
  ASSERT_TRUE((*opened)["expires_at_unix_ms"].get<uint64_t>() > 0);
  (*opened)["expires_at_unix_ms"] = 1;
  EXPECT_EQ(opened->dump(),
            R"({"enterprise_id":7,"enterprise_code":"FAKECORP","window_label":"enterprise-fakecorp",)"
            R"("sso_token_prefix":"fake-sso","sso_url_redacted":"http://127.0.0.1:)" + port +
                R"(/sso?token=***","expires_at_unix_ms":1})");

  GtkWindow* window = portal_window();
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(gtk_window_get_title(window), "企业管理 — Fake Corp");
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  EXPECT_EQ(width, 1200);
  EXPECT_EQ(height, 800);
  EXPECT_TRUE(gtk_window_get_resizable(window));
  ASSERT_TRUE(spin_until([&] {
    return !webkit_web_view_is_loading(portal_view()) &&
           webkit_web_view_get_uri(portal_view()) == sso_address();
  }));
  EXPECT_EQ(page_script_text(portal_view(), "return document.getElementById('portal').textContent;"),
            R"("Fake enterprise portal")");
  // Centred on the 1280x1024 screen, and never smaller than 900x600.
  int x = 0, y = 0;
  gtk_window_get_position(window, &x, &y);
  EXPECT_EQ(x, (1280 - 1200) / 2);
  EXPECT_EQ(y, (1024 - 800) / 2);
  gtk_window_resize(window, 300, 200);
  EXPECT_TRUE(spin_until([&] {
    gtk_window_get_size(window, &width, &height);
    return width == 900 && height == 600;
  })) << width << "x" << height;

  // The webview keeps its data in a folder of its own, in this test's home.
  ASSERT_TRUE(run_page_script(portal_view(), "localStorage.setItem('k', 'v'); return 1;").ok());
  const std::filesystem::path data =
      sandbox().home() / ".local/share/tovimera/webview-data" / kPortalLabel;
  EXPECT_TRUE(spin_until([&] { return std::filesystem::exists(data); })) << data;

  EXPECT_EQ(list_enterprise_portal_windows(*portal_)[0]["window_label"], kPortalLabel);
  EXPECT_EQ(list_enterprise_identities(session_, *portal_)[0]["window_open"], true);

  // Reopening brings the same window forward without a new ticket.
  gtk_window_present(shell_->main_window());
  ASSERT_TRUE(spin_until([&] { return gtk_window_is_active(shell_->main_window()); }));
  Result<Json> reopened = open();
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  EXPECT_EQ((*reopened)["sso_token_prefix"], "fake-sso");
  EXPECT_EQ((*reopened)["sso_url_redacted"], "");
  EXPECT_EQ((*reopened)["expires_at_unix_ms"], 0);
  EXPECT_EQ(portal_window(), window);
  EXPECT_EQ(sso_requests(service_), 1u);
  EXPECT_TRUE(spin_until([&] { return gtk_window_is_active(window); }));

  // The user closes it: the shell reports the close and the portal forgets it.
  install_run_event_callback();
  gtk_window_close(window);
  ASSERT_TRUE(spin_until([&] { return portal_window() == nullptr; }));
  EXPECT_EQ(closing_, std::vector<std::string>{kPortalLabel});
  EXPECT_EQ(list_enterprise_portal_windows(*portal_).dump(), "[]");
  EXPECT_EQ(list_enterprise_identities(session_, *portal_)[0]["window_open"], false);
  EXPECT_NE(shell_->main_window(), nullptr);
}

TEST_F(PortalWindowTest, ThePortalPageHasNoBridgeAndGetsNoEvents) {
  ASSERT_NO_FATAL_FAILURE(open_and_load());
  EXPECT_EQ(page_script_text(portal_view(), R"JS(
      return [typeof window.__TOVIMERA__,
              typeof (window.webkit && window.webkit.messageHandlers &&
                      window.webkit.messageHandlers.tovimera)];)JS"),
            R"(["undefined","undefined"])");

  // A page that made up the bridge's delivery function would see any event
  // sent to it; the main page gets the same event meanwhile.
  ASSERT_TRUE(run_page_script(portal_view(), R"JS(
      window.delivered = [];
      window.__TOVIMERA__ = {event: {__deliver: (event) => window.delivered.push(event)}};
      return true;)JS").ok());
  ASSERT_TRUE(run_page_script(view(), R"JS(
      window.got = [];
      await window.__TOVIMERA__.event.listen("tovimera://market-task", e => window.got.push(e.payload.n));
      return true;)JS").ok());
  ASSERT_TRUE(shell_->emit_all("tovimera://market-task", Json{{"n", 1}}).ok());
  ASSERT_TRUE(shell_->emit_all("tovimera://market-task", Json{{"n", 2}}).ok());
  ASSERT_TRUE(spin_until([&] { return page_script_text(view(), "return window.got;") == "[1,2]"; }))
      << "the main page never got both events";
  // Both events went out to every window in one pass before the main page
  // got them, and a view runs scripts in the order it was given them: a
  // delivery to the portal would have run before this script.
  EXPECT_EQ(page_script_text(portal_view(), "return window.delivered;"), "[]");
}

TEST_F(PortalWindowTest, ThePortalStaysOnTheWebAndOpensNoOtherWindow) {
  ASSERT_NO_FATAL_FAILURE(open_and_load());
  GList* before = gtk_window_list_toplevels();
  const guint toplevels = g_list_length(before);
  g_list_free(before);
  // Every page the portal view shows from here on.
  std::vector<std::string> committed;
  const gulong watcher = g_signal_connect(
      portal_view(), "load-changed",
      G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_COMMITTED) {
          static_cast<std::vector<std::string>*>(data)->push_back(webkit_web_view_get_uri(view));
        }
      }),
      &committed);
  ASSERT_TRUE(run_page_script(portal_view(), std::string(kNextTurnScript) + R"JS(
      window.open("http://127.0.0.1:9/elsewhere");
      const link = document.createElement("a");
      link.href = "/sso?other=1";
      link.target = "_blank";
      document.body.appendChild(link);
      link.click();
      const frame = document.createElement("iframe");
      frame.src = "file:///etc/passwd";
      document.body.appendChild(frame);
      const save = document.createElement("a");
      save.href = "/sso?save=1";
      save.download = "portal-copy.html";
      document.body.appendChild(save);
      save.click();
      await nextTurn();
      location.href = "file:///etc/passwd";
      await nextTurn();
      return true;)JS").ok());
  // Loads the host starts pass the same guard.
  webkit_web_view_load_uri(portal_view(), "data:text/html,<p id=portal>replaced</p>");

  // A later navigation to another http(s) page goes ahead. It is decided
  // after every attempt above, so once it has loaded each of them has been
  // refused or has come to nothing.
  ASSERT_TRUE(run_page_script(portal_view(), R"JS(location.href = "/sso?next=1"; return true;)JS").ok());
  const std::string next = "http://127.0.0.1:" + std::to_string(service_.port()) + "/sso?next=1";
  EXPECT_TRUE(spin_until([&] {
    const gchar* uri = webkit_web_view_get_uri(portal_view());
    return !webkit_web_view_is_loading(portal_view()) && uri != nullptr && uri == next;
  })) << "the portal never loaded " << next;
  g_signal_handler_disconnect(portal_view(), watcher);
  EXPECT_EQ(committed, std::vector<std::string>{next});
  GList* after = gtk_window_list_toplevels();
  EXPECT_EQ(g_list_length(after), toplevels);
  g_list_free(after);
  EXPECT_EQ(page_script_text(portal_view(), "return document.getElementById('portal').textContent;"),
            R"("Fake enterprise portal")");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox().root())) {
    EXPECT_EQ(entry.path().filename().string().find("portal-copy"), std::string::npos) << entry.path();
  }
}

TEST_F(PortalWindowTest, AnAddressThatIsNotOnTheWebOpensNothing) {
  for (const std::string address : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,<p>x</p>",
                                    "tovimera://app/index.html", "http://", "not an address"}) {
    set_sso_grant(service_, address, "fake-sso-token");
    ::testing::internal::CaptureStderr();
    Result<Json> opened = open();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(opened.ok() ? opened->dump() : opened.error(), "webview_create_failed") << address;
    EXPECT_EQ(portal_window(), nullptr) << address;
    EXPECT_EQ(log, "") << address;
    EXPECT_EQ(list_enterprise_portal_windows(*portal_).dump(), "[]") << address;
  }
  EXPECT_FALSE(std::filesystem::exists(sandbox().home() / ".local/share/tovimera/webview-data"));
  EXPECT_FALSE(std::filesystem::exists(sandbox().home() / ".cache/tovimera/webview-data"));
}

TEST_F(PortalWindowTest, ClosingThroughTheCommandResolvesNullAndTheCloseIsReported) {
  ASSERT_NO_FATAL_FAILURE(open_and_load());
  install_run_event_callback();
  Result<Json> unknown = close_enterprise_portal(*host_, *portal_, "other");
  EXPECT_EQ(unknown.ok() ? unknown->dump() : unknown.error(), "window_not_found");
  EXPECT_EQ(list_enterprise_portal_windows(*portal_).size(), 1u);

  Result<Json> closed = close_enterprise_portal(*host_, *portal_, "FakeCorp");
  EXPECT_EQ(closed.ok() ? closed->dump() : closed.error(), "null");
  ASSERT_TRUE(spin_until([&] { return portal_window() == nullptr; }));
  EXPECT_EQ(closing_, std::vector<std::string>{kPortalLabel});
  EXPECT_EQ(list_enterprise_portal_windows(*portal_).dump(), "[]");
}

TEST_F(PortalWindowTest, APortalWhoseWebProcessEndsClosesWithALoggedLine) {
  ASSERT_NO_FATAL_FAILURE(open_and_load());
  install_run_event_callback();
  webkit_web_view_terminate_web_process(portal_view());
  ASSERT_TRUE(spin_until([&] { return portal_window() == nullptr; })) << "the portal window stayed open";
  // Closed the way the user closes it: the portal forgets it.
  EXPECT_EQ(closing_, std::vector<std::string>{kPortalLabel});
  EXPECT_EQ(list_enterprise_portal_windows(*portal_).dump(), "[]");
  EXPECT_EQ(logged_messages(),
            std::vector<std::string>{"portal window enterprise-fakecorp web process was killed: closing the window"});
  // The main window's page goes on with its own web process.
  EXPECT_EQ(loads(), 1);
  EXPECT_EQ(page_script_text(view(), R"JS(return await window.__TOVIMERA__.invoke("echo", {n: 1});)JS"),
            R"({"n":1})");
}

TEST_F(PortalWindowTest, WithTheMainWindowClosedFirstTheLoopEndsWhenThePortalCloses) {
  ASSERT_NO_FATAL_FAILURE(open_and_load());
  struct Progress {
    GtkDesktopShell* shell;
    bool main_gone = false;
    bool portal_open_meanwhile = false;
  } progress{shell_.get()};
  g_idle_add(+[](gpointer window) -> gboolean {
    gtk_window_close(GTK_WINDOW(window));
    return G_SOURCE_REMOVE;
  }, shell_->main_window());
  // Once the main window is gone, the loop still runs for the portal, which
  // the user closes then.
  const guint watcher = g_timeout_add(10, +[](gpointer data) -> gboolean {
    auto* p = static_cast<Progress*>(data);
    if (p->shell->main_window() != nullptr) return G_SOURCE_CONTINUE;
    p->main_gone = true;
    GtkWindow* portal = p->shell->window_with_label(kPortalLabel);
    p->portal_open_meanwhile = portal != nullptr;
    if (portal != nullptr) gtk_window_close(portal);
    return G_SOURCE_REMOVE;
  }, &progress);
  const guint watchdog = g_timeout_add_seconds(kWindowDeadline.count(), +[](gpointer) -> gboolean {
    ADD_FAILURE() << "the event loop did not end";
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  shell_->run(recording_run_event_callback());
  g_source_remove(watchdog);
  if (!progress.main_gone) g_source_remove(watcher);
  EXPECT_TRUE(progress.main_gone);
  EXPECT_TRUE(progress.portal_open_meanwhile);
  EXPECT_EQ(closing_, (std::vector<std::string>{"main", kPortalLabel}));
  EXPECT_EQ(portal_window(), nullptr);
  EXPECT_EQ(list_enterprise_portal_windows(*portal_).dump(), "[]");
}

}  // namespace
}  // namespace tovimera::testing
