/*
 * Drives the scenario as a fixed list of steps run in order on the GTK main loop, started from an
 * idle callback after the first page load, or failed by a first-load timer if that load never
 * comes. Each step gets a deadline, and every wait in it draws on that one budget through left().
 * A failing step records its failure, releases the held mirror download and closes the windows so
 * the loop ends, while the last step closes the main window itself. The results sit behind the
 * mutex because the watchdog thread reads current_step() while the loop writes it.
 */
#include "e2e/scenario.h"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "e2e/snapshot.h"
#include "support/sandbox.h"

namespace tovimera::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The text the uninstall step tells the dialog handler to expect in the confirmation.
constexpr char kUninstallQuestion[] =
    "确认卸载 Claude Code？托米拉会同时清理托管缓存；如果用户自己重新安装，仍需通过托米拉重新配置。";

// Every managed file checked below lives under this folder of the sandbox home or directly under
// the home.
fs::path local_app_data() { return sandbox().home() / "AppData" / "Local"; }

// nullopt when the file cannot be opened; read in binary so the bytes come back unchanged.
std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The file exists as a regular file, readable by its owner alone when
// `secret` (it holds the session token).
Status expect_file(const fs::path& path, bool secret = false) {
  struct stat info {};
  // A missing file, a directory or any other kind of node fails the same way.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return Error{path.string() + " was not written"};
  }
  // Only the permission bits are compared: 0600 passes, while 0640 or 0644 fail.
  if (secret && (info.st_mode & 0777) != 0600) {
    // The mode is given in decimal and in octal, as in 420 (octal 644).
    return Error{path.string() + " holds the session token but has mode " +
                 std::to_string(info.st_mode & 0777) + " (octal " +
                 (std::ostringstream() << std::oct << (info.st_mode & 0777)).str() + ")"};
  }
  return ok_status();
}

Status expect_gone(const fs::path& path) {
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link still counts as there; a failed
  // lookup reads as gone.
  if (fs::exists(fs::symlink_status(path, ignored))) return Error{path.string() + " is still there"};
  return ok_status();
}

// A JSON file's member, as text; an error names the file and the member.
Result<std::string> json_member(const fs::path& path, const Json::json_pointer& member) {
  const std::optional<std::string> text = read_text(path);
  if (!text) return Error{path.string() + " cannot be read"};
  const Json json = Json::parse(*text, nullptr, false);
  // Unparsable text, a missing member and a non-string member all give the same error.
  if (json.is_discarded() || !json.contains(member) || !json[member].is_string()) {
    return Error{path.string() + " has no text at " + member.to_string()};
  }
  return json[member].get<std::string>();
}

Status expect_json_member(const fs::path& path, const char* member, std::string_view expected) {
  Result<std::string> value = json_member(path, Json::json_pointer(member));
  if (!value) return std::move(value).take_error();
  if (*value != expected) {
    return Error{path.string() + " has " + member + " = \"" + *value + "\", expected \"" +
                 std::string(expected) + "\""};
  }
  return ok_status();
}

constexpr std::string_view kDownloadingHead = "下载中 · ";

// The percentage of a progress line such as "下载中 · 45% · 正在下载：96.0 KB /
// 192.3 KB", or nothing when the line shows no download.
std::optional<int> download_percent(const std::string& text) {
  // Both the head and the downloading label must be present; any other line gives nothing.
  if (!text.starts_with(kDownloadingHead) || text.find("正在下载：") == std::string::npos) {
    return std::nullopt;
  }
  // atoi reads the digits after the head and stops at '%': the example line gives 45.
  return std::atoi(text.c_str() + kDownloadingHead.size());
}

// A download under way, neither at its start nor at its end.
bool shows_download_under_way(const std::string& text) {
  const std::optional<int> percent = download_percent(text);
  // Both bounds are exclusive: 45 passes, while 0, 1, 90 and 100 fail, so a download that has
  // barely started or is nearly done does not count.
  return percent && *percent > 1 && *percent < 90;
}

// Whether the account service got a request at `endpoint` whose body holds
// every one of `fields`.
bool account_service_was_asked(const FakeAccountService& service, std::string_view endpoint,
                               std::initializer_list<std::pair<const char*, std::string_view>> fields) {
  // Any one matching request is enough; a field missing from the body reads as an empty string.
  for (const RecordedRequest& request : service.requests()) {
    const Json body = Json::parse(request.body, nullptr, false);
    if (request.endpoint != endpoint || !body.is_object()) continue;
    if (std::all_of(fields.begin(), fields.end(), [&](const auto& field) {
          return body.value(field.first, "") == field.second;
        })) {
      return true;
    }
  }
  return false;
}

}  // namespace

Scenario::Scenario(EndToEndWorld& world, std::optional<fs::path> screenshot_dir)
    : world_(world), screenshot_dir_(std::move(screenshot_dir)) {}

void Scenario::on_page_loaded() {
  // Runs once: a later load, or a load after the first-load timer fired, does nothing.
  if (started_) return;
  started_ = true;
  // The first-load timer is removed so it cannot fail a run that has started.
  if (first_load_timeout_ != 0) g_source_remove(first_load_timeout_);
  first_load_timeout_ = 0;
  // run() is deferred to an idle callback instead of running inside the load notification, and it
  // returns G_SOURCE_REMOVE so it runs only once.
  g_idle_add(
      +[](gpointer self) -> gboolean {
        static_cast<Scenario*>(self)->run();
        return G_SOURCE_REMOVE;
      },
      this);
}

void Scenario::fail_unless_started_within(std::chrono::seconds limit) {
  first_load_timeout_ = g_timeout_add_seconds(
      static_cast<guint>(limit.count()),
      +[](gpointer self) -> gboolean {
        auto* scenario = static_cast<Scenario*>(self);
        // Cleared first, as the source removes itself on return and on_page_loaded must not remove
        // it again.
        scenario->first_load_timeout_ = 0;
        // If the page loaded first, nothing happens; otherwise started_ keeps a late load from
        // starting the steps.
        if (!scenario->started_) {
          scenario->started_ = true;
          scenario->fail("the packaged page did not finish its first load in time");
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

void Scenario::run() {
  // Each budget only ends a hang: a step takes a few seconds, a loaded
  // machine several times that, and a budget far more.
  static constexpr Step kSteps[] = {
      {"start-up shows the signed-out status", 45s, &Scenario::start_up_shows_signed_out_status},
      {"the automatic Codex install starts and its download is held on the mirror", 45s,
       &Scenario::automatic_codex_install_is_held_on_the_mirror},
      {"register through the account view", 45s, &Scenario::register_through_the_account_view},
      {"sign in through the account view", 45s, &Scenario::sign_in_through_the_account_view},
      {"the Codex task ends installed", 45s, &Scenario::codex_install_ends_installed},
      {"Codex's managed files and the CC Switch files exist", 30s,
       &Scenario::codex_and_cc_switch_files_exist},
      {"install Claude Code and see its settings.json written", 45s, &Scenario::install_claude_code},
      {"snapshot of the market with the installs done", 45s, &Scenario::snapshot_of_the_market},
      {"uninstall Claude Code after its confirmation", 45s, &Scenario::uninstall_claude_code},
      {"open an enterprise portal and close it", 45s,
       &Scenario::open_and_close_the_enterprise_portal},
      {"close the main window", 45s, &Scenario::close_the_main_window},
  };
  // Made only after the first load, and dropped again in close_windows or the last step before the
  // main view goes away.
  page_ = std::make_unique<PageDriver>(shell_->main_view());
  script_dialogs_ = std::make_unique<ScriptDialogs>(shell_->main_view());
  for (const Step& step : kSteps) {
    {
      std::lock_guard lock(mutex_);
      current_step_ = step.name;
    }
    // Every wait in the step takes left(), so its waits share this one deadline rather than each
    // getting the full budget.
    step_deadline_ = std::chrono::steady_clock::now() + step.budget;
    // A step returns on its first failing check; that error becomes the run's failure text and no
    // later step runs.
    Status done = (this->*step.run)();
    if (!done) {
      fail("step '" + std::string(step.name) + "' failed: " + done.error());
      return;
    }
    std::lock_guard lock(mutex_);
    passed_.emplace_back(step.name);
  }
  std::lock_guard lock(mutex_);
  // Set only after every step has passed; by then the last step has closed the main window.
  all_passed_ = true;
  current_step_ = "the event loop ending";
}

// Called from a step or from the first-load timer; in the timer's case page_ and script_dialogs_
// are still empty, which close_windows allows for.
void Scenario::fail(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    failure_ = text;
  }
  // A held download must not keep a market worker waiting.
  world_.mirror().release();
  close_windows();
}

void Scenario::close_windows() {
  if (script_dialogs_) {
    // The dialogs seen are kept in dialogs_seen_ before their handler is destroyed.
    dialogs_seen_ = script_dialogs_->seen();
    script_dialogs_.reset();
  }
  page_.reset();
  // Each window is looked up first, so either may already be gone; the portal goes before the main
  // window.
  if (GtkWindow* portal = shell_->window_with_label(kPortalWindowLabel)) {
    gtk_widget_destroy(GTK_WIDGET(portal));
  }
  if (GtkWindow* main = shell_->main_window()) gtk_widget_destroy(GTK_WIDGET(main));
  // Whatever else is open, the loop ends; the shell closes the rest.
  if (gtk_main_level() > 0) gtk_main_quit();
}

std::chrono::milliseconds Scenario::left() const {
  const auto now = std::chrono::steady_clock::now();
  // Zero once the deadline has passed, so a late wait gets no time instead of a negative one.
  if (now >= step_deadline_) return 0ms;
  return std::chrono::duration_cast<std::chrono::milliseconds>(step_deadline_ - now);
}

std::string Scenario::card(std::string_view app_id, std::string_view part) {
  // card("codex", ".market-state") gives #marketGrid [data-app-id="codex"] .market-state; an empty
  // part leaves a trailing space, which selects the card itself.
  return "#marketGrid [data-app-id=\"" + std::string(app_id) + "\"] " + std::string(part);
}

Status Scenario::open_page(std::string_view page) const {
  // Navigation is a click on the sidebar item, so a missing or disabled item fails the step.
  return page_->click(".nav-item[data-page=\"" + std::string(page) + "\"]");
}

std::vector<std::string> Scenario::passed() const {
  std::lock_guard lock(mutex_);
  return passed_;
}

std::optional<std::string> Scenario::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

bool Scenario::all_passed() const {
  std::lock_guard lock(mutex_);
  return all_passed_;
}

// The watchdog thread reads this while run() changes it, hence the copy under the lock.
std::string Scenario::current_step() const {
  std::lock_guard lock(mutex_);
  return current_step_;
}

// ---- the steps

Status Scenario::start_up_shows_signed_out_status() {
  // The pills start as "Unknown" in the page's markup: "Stopped" means the
  // first status has been rendered.
  if (Status s = page_->wait_for_text("#statePill", "Stopped", left()); !s) return s;
  // Each text is waited for instead of read once, since the page fills these in after the first
  // status.
  const std::pair<const char*, const char*> expected[] = {
      {"#authPill", "未登录"},
      {"#accountMenuName", "未登录"},
      {"#accountMenuPlan", "点击登录/注册"},
      {"#maintenancePill", "登录后自动维护配置"},
  };
  for (const auto& [selector, text] : expected) {
    if (Status s = page_->wait_for_text(selector, text, left()); !s) return s;
  }
  return ok_status();
}

Status Scenario::automatic_codex_install_is_held_on_the_mirror() {
  // Nobody clicks: the page starts the install itself, and the card shows
  // the download's progress while the mirror holds the second half.
  if (Status s = page_->wait_for_text(card("codex", ".market-progress-text"), shows_download_under_way,
                                      "a download under way", left());
      !s) {
    return s;
  }
  // Exactly one request: a retry or a second install would show as two.
  if (world_.mirror().requests_for(world_.codex_url()) != 1) {
    return Error{"the mirror was asked for the Codex package " +
                 std::to_string(world_.mirror().requests_for(world_.codex_url())) + " times"};
  }
  // The progress on the card must come from the held file's first half having gone out.
  if (!world_.mirror().held_half_sent()) return Error{"the card shows progress the mirror never sent"};
  // The busy install button shows the same percentage as the progress line.
  Result<std::string> progress = page_->text(card("codex", ".market-progress-text"));
  Result<std::string> button = page_->text(card("codex", "[data-market-action=\"install\"]"));
  if (!progress || !button) return Error{"the Codex card cannot be read"};
  // The button must show the progress line's percentage with a sign: a line at 45 needs "45%".
  const std::optional<int> percent = download_percent(*progress);
  if (!percent || *button != std::to_string(*percent) + "%") {
    return Error{"the install button shows \"" + *button + "\" while the progress line shows \"" +
                 *progress + "\""};
  }
  return ok_status();
}

Status Scenario::register_through_the_account_view() {
  if (Status s = open_page("account"); !s) return s;
  if (Status s = page_->click("[data-account-mode=\"register\"]"); !s) return s;
  if (Status s = page_->type("#accountPhone", kPhone); !s) return s;
  if (Status s = page_->type("#accountPassword", kPassword); !s) return s;
  if (Status s = page_->click("#sendSmsCode"); !s) return s;
  // Each wait follows the click that causes it, so the page's own answer is checked before the
  // next field is typed.
  if (Status s = page_->wait_for_text("#accountResult", "验证码已发送，请查看手机短信", left()); !s) return s;
  if (Status s = page_->type("#smsCode", kSmsCode); !s) return s;
  if (Status s = page_->click("#register"); !s) return s;
  if (Status s = page_->wait_for_text("#accountResult", "注册完成，已赠送 500 万 token", left()); !s) {
    return s;
  }
  if (Status s = page_->wait_for_text("#authPill", std::string("已登录 · ") + kMaskedPhone, left()); !s) {
    return s;
  }
  // What the account service was asked, in the user's words.
  if (!account_service_was_asked(world_.accounts(), "sms/send", {{"phone", kPhone}, {"scene", "register"}})) {
    return Error{"the account service got no register code request for " + std::string(kPhone)};
  }
  if (!account_service_was_asked(world_.accounts(), "register",
                                 {{"phone", kPhone}, {"password", kPassword}, {"sms_code", kSmsCode}})) {
    return Error{"the account service got no register request with the typed fields"};
  }
  return ok_status();
}

Status Scenario::sign_in_through_the_account_view() {
  // Nothing is typed here: the login request must carry the phone and password left in the inputs
  // from registering.
  if (Status s = page_->click("[data-account-mode=\"login\"]"); !s) return s;
  if (Status s = page_->click("#login"); !s) return s;
  if (Status s = page_->wait_for_text("#accountResult", "登录完成", left()); !s) return s;
  if (Status s = page_->wait_for_text("#maintenancePill", "自动维护配置已开启", left()); !s) return s;
  if (Status s = page_->wait_for_text("#accountMenuPlan", "Token 余额 5000000", left()); !s) return s;
  if (!account_service_was_asked(world_.accounts(), "login", {{"phone", kPhone}, {"password", kPassword}})) {
    return Error{"the account service got no sign-in request with the typed fields"};
  }
  // Sign-in has ended and the Codex download is still held: the install
  // can only finish from here on.
  Result<std::string> progress = page_->text(card("codex", ".market-progress-text"));
  if (!progress || !shows_download_under_way(*progress)) {
    return Error{"the Codex download was expected to be still under way after sign-in; the card shows " +
                 (progress ? "\"" + *progress + "\"" : progress.error())};
  }
  return ok_status();
}

Status Scenario::codex_install_ends_installed() {
  // Released first; the rest of the held file then goes out and the task can finish.
  world_.mirror().release();
  if (Status s = page_->wait_for_text(
          card("codex", ".market-progress-text"),
          [](const std::string& text) {
            // Both the 100% head and the text about the Codex configuration must appear.
            return text.starts_with("已安装 · 100% · ") &&
                   text.find("已安装并写入 Codex 配置") != std::string::npos;
          },
          "\"已安装 · 100% · ...已安装并写入 Codex 配置...\"", left());
      !s) {
    return s;
  }
  // The status refresh after the task shows the Store app ready to launch.
  return page_->wait_for_text(card("codex", ".market-state"), "状态：已安装可启动", left());
}

Status Scenario::codex_and_cc_switch_files_exist() {
  const fs::path codex_home = local_app_data() / "TOVIMERA" / "codex";
  if (Status s = expect_file(codex_home / "config.toml"); !s) return s;
  // auth.json must be 0600, since it carries the session token as the key.
  if (Status s = expect_file(codex_home / "auth.json", true); !s) return s;
  if (Status s = expect_json_member(codex_home / "auth.json", "/OPENAI_API_KEY", kSessionToken); !s) {
    return s;
  }
  const std::optional<std::string> config = read_text(codex_home / "config.toml");
  if (!config || config->find("model_provider = \"tovimera\"") == std::string::npos) {
    return Error{(codex_home / "config.toml").string() + " does not select the tovimera provider"};
  }
  // The system's own CC Switch home, and the default one it took over
  // because the user had none.
  for (const fs::path& home : {local_app_data() / "TOVIMERA" / ".cc-switch", sandbox().home() / ".cc-switch"}) {
    if (Status s = expect_file(home / "settings.json"); !s) return s;
    if (Status s = expect_file(home / "config.json", true); !s) return s;
    if (Status s = expect_file(home / "cc-switch.db", true); !s) return s;
  }
  return ok_status();
}

Status Scenario::install_claude_code() {
  if (Status s = open_page("market"); !s) return s;
  // The Claude Code program is not held on the mirror, so its install runs straight through.
  if (Status s = page_->click(card("claude_code", "[data-market-action=\"install\"]")); !s) return s;
  if (Status s = page_->wait_for_text(
          card("claude_code", ".market-progress-text"),
          [](const std::string& text) { return text.starts_with("已安装 · 100% · "); },
          "\"已安装 · 100% · ...\"", left());
      !s) {
    return s;
  }
  // Exactly one request, as for Codex.
  if (world_.mirror().requests_for(world_.claude_url()) != 1) {
    return Error{"the mirror was not asked once for the Claude Code program"};
  }
  const fs::path settings = sandbox().home() / ".claude" / "settings.json";
  // The profile is written at the task's end, before its final record.
  if (Status written = expect_file(settings, true); !written) return written;
  if (Status s = expect_json_member(settings, "/managedBy", "tovimera"); !s) return s;
  return expect_json_member(settings, "/env/ANTHROPIC_AUTH_TOKEN", kSessionToken);
}

Status Scenario::snapshot_of_the_market() {
  // The view settles after the task's status refresh.
  if (Status s = page_->wait_for_text(card("claude_code", ".market-state"), "状态：已安装", left()); !s) {
    return s;
  }
  // Without a screenshot directory the step ends here and the filter is left as it was.
  if (!screenshot_dir_) return ok_status();
  // The installed apps alone, their cards in view.
  if (Status s = page_->click("[data-market-filter=\"installed\"]"); !s) return s;
  if (Status s = page_->scroll_to(".market-toolbar"); !s) return s;
  for (const char* app : {"codex", "claude_code"}) {
    // An empty part tests the card itself; the card or an ancestor being hidden means the filter
    // dropped it.
    Result<bool> hidden = page_->hidden(card(app, ""));
    if (!hidden || *hidden) return Error{std::string(app) + " is not among the installed apps"};
  }
  // The progress bars grow in a transition; the picture shows them full.
  if (Status s = wait_until(
          [&] {
            // Each visible bar must span its track to within one pixel; with no visible bars,
            // every() is true.
            Result<Json> full = page_->evaluate(
                "return [...document.querySelectorAll('.market-card:not([hidden]) .market-bar')]"
                ".every(bar => bar.getBoundingClientRect().width >= "
                "bar.parentElement.getBoundingClientRect().width - 1);");
            return full && *full == true;
          },
          "the progress bars of the installed apps did not fill", left());
      !s) {
    return s;
  }
  const fs::path png = *screenshot_dir_ / "market-installed.png";
  if (Status s = save_view_snapshot(shell_->main_view(), png); !s) return s;
  screenshot_ = png;
  // The filter goes back to all, so the grid is as before for the later steps.
  return page_->click("[data-market-filter=\"all\"]");
}

Status Scenario::uninstall_claude_code() {
  const fs::path bundle = sandbox().home() / ".tovimera" / "claude-code-bundle";
  // The installed program must be on disk first, so that its removal can be checked afterwards.
  if (Status s = expect_file(bundle / "1.0.0" / "claude.exe"); !s) return s;
  // Set before the click, as the count right after it shows the confirmation is already answered
  // once click() returns.
  script_dialogs_->expect_confirmation(kUninstallQuestion);
  const size_t dialogs_before = script_dialogs_->seen().size();
  if (Status s = page_->click(card("claude_code", "[data-market-action=\"uninstall\"]")); !s) return s;
  const std::vector<ScriptDialogs::Seen>& seen = script_dialogs_->seen();
  // Zero dialogs or more than one both fail the step.
  if (seen.size() != dialogs_before + 1) {
    return Error{"the uninstall button showed " + std::to_string(seen.size() - dialogs_before) +
                 " dialogs, expected one confirmation"};
  }
  if (seen.back().type != WEBKIT_SCRIPT_DIALOG_CONFIRM || !seen.back().accepted) {
    return Error{"the confirmation was refused: it asked \"" + seen.back().message + "\""};
  }
  if (Status s = page_->wait_for_text(
          card("claude_code", ".market-progress-text"),
          [](const std::string& text) { return text.starts_with("已卸载 · 100% · "); },
          "\"已卸载 · 100% · ...\"", left());
      !s) {
    return s;
  }
  // Both the bundle folder and the launcher script must be gone.
  if (Status s = expect_gone(bundle); !s) return s;
  if (Status s = expect_gone(local_app_data() / "TOVIMERA" / "bin" / "claude.cmd"); !s) return s;
  // Still offered on the mirror, no longer installed.
  return page_->wait_for_text(card("claude_code", ".market-state"), "状态：等待组件清单", left());
}

Status Scenario::open_and_close_the_enterprise_portal() {
  if (Status s = wait_until(
          [&] {
            // Polled until the button is no longer hidden.
            Result<bool> hidden = page_->hidden("#enterpriseAdminButton");
            return hidden && !*hidden;
          },
          "the enterprise button did not appear for the administrator", left());
      !s) {
    return s;
  }
  if (Status s = page_->click("#enterpriseAdminButton"); !s) return s;
  WebKitWebView* portal = nullptr;
  if (Status s = wait_until(
          [&] {
            GtkWindow* window = shell_->window_with_label(kPortalWindowLabel);
            // Looked up again on each poll, since the window may not exist yet; the view is the
            // window's child.
            portal = window != nullptr ? WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window))) : nullptr;
            const gchar* uri = portal != nullptr ? webkit_web_view_get_uri(portal) : nullptr;
            // The view must be at the exact portal address and have stopped loading.
            return uri != nullptr && uri == world_.portal_address() && !webkit_web_view_is_loading(portal);
          },
          "no portal window loaded " + world_.portal_address(), left());
      !s) {
    return s;
  }
  if (Status s = page_->wait_for_text("#message", std::string("已打开企业管理：") + kEnterpriseCode, left()); !s) {
    return s;
  }
  if (Status s = PageDriver(portal).wait_for_text("#portal", "Fake enterprise portal", left()); !s) return s;
  Result<Json> open = page_->invoke("list_enterprise_portal_windows", Json::object());
  // Exactly one window, and it must carry the portal's label.
  if (!open || open->size() != 1 || (*open)[0].value("window_label", "") != kPortalWindowLabel) {
    return Error{"the app does not list the open portal window: " + (open ? open->dump() : open.error())};
  }

  // The user closes it: the app forgets it.
  gtk_window_close(shell_->window_with_label(kPortalWindowLabel));
  if (Status s = wait_until([&] { return shell_->window_with_label(kPortalWindowLabel) == nullptr; },
                            "the portal window did not close", left());
      !s) {
    return s;
  }
  Result<Json> after = page_->invoke("list_enterprise_portal_windows", Json::object());
  if (!after || !after->empty()) {
    return Error{"the app still lists a portal window after it closed: " +
                 (after ? after->dump() : after.error())};
  }
  return ok_status();
}

Status Scenario::close_the_main_window() {
  // The dialog record is kept and the driver dropped before the close, since the main view goes
  // with its window.
  dialogs_seen_ = script_dialogs_->seen();
  script_dialogs_.reset();
  page_.reset();
  gtk_window_close(shell_->main_window());
  return wait_until([&] { return shell_->main_window() == nullptr; }, "the main window did not close",
                    left());
}

}  // namespace tovimera::testing
