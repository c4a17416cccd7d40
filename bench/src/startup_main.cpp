// One start of the program's window. "ours" builds the real shell (packaged
// scheme, Brotli assets, bridge, guard); "bare" is a plain WebKitGTK window
// loading the same page from a file. Each ends the moment its page has
// finished loading; bench/startup times whole processes of each.
//
// bench/memory uses two more: "ours-status" starts exactly as the program's
// main does and waits until the page shows the status it asked for at
// start-up; "bare-painted" waits until the bare page has painted. Both then
// write "shown", wait for standard input to end (the sampler takes its last
// sample meanwhile) and exit.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "commands/command_table.h"
#include "shell/gtk_shell.h"
#include "startup/app_data_folders.h"
#include "startup/app_state_builder.h"
#include "startup/desktop_startup.h"

namespace {

void finish(WebKitWebView*) {
  std::fflush(stdout);
  ::_exit(0);
}

// Resolves once the page has painted twice after `ready` holds: the first
// frame lays out and paints what the page drew, the second proves it shown.
std::string painted_after(const std::string& ready) {
  return "await new Promise((resolve) => {"
         "  const check = () => (" + ready + ")"
         "    ? requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))"
         "    : setTimeout(check, 10);"
         "  check();"
         "});";
}

// The status is in the page once renderStatus has replaced the pill's
// placeholder with the orchestrator's state.
const std::string kStatusShown =
    "document.getElementById('statePill').textContent !== 'Unknown'";

void hold_until_stdin_ends() {
  std::puts("shown");
  std::fflush(stdout);
  char buffer[64];
  while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  ::_exit(0);
}

void wait_until_painted(WebKitWebView* view, const std::string& ready) {
  const std::string script = painted_after(ready);
  webkit_web_view_call_async_javascript_function(
      view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          std::fprintf(stderr, "page script failed: %s\n", error != nullptr ? error->message : "?");
          ::_exit(1);
        }
        hold_until_stdin_ends();
      },
      nullptr);
}

int run_ours() {
  tovimera::ShellOptions options;
  options.on_page_loaded = finish;
  tovimera::GtkDesktopShell shell(std::move(options));
  const std::unique_ptr<tovimera::AppState> state = tovimera::build_app_state();
  tovimera::Status built = shell.build(*state, tovimera::invoke_handler);
  if (!built) {
    std::fprintf(stderr, "build failed: %s\n", built.error().c_str());
    return 1;
  }
  shell.run(tovimera::on_run_event);
  return 1;
}

// The program's own start (src/main.cpp), with the shell's load hook.
int run_ours_until_status() {
  tovimera::provide_app_data_folders();
  tovimera::ShellOptions options;
  options.on_page_loaded = [](WebKitWebView* view) { wait_until_painted(view, kStatusShown); };
  tovimera::GtkDesktopShell shell(std::move(options));
  tovimera::run_desktop(shell);
  return 1;
}

int run_bare(bool until_painted) {
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 980, 680);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event,
                                                        gpointer until_painted) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     if (until_painted != nullptr) {
                       wait_until_painted(v, "true");
                     } else {
                       finish(v);
                     }
                   }),
                   until_painted ? view : nullptr);
  const std::string uri = std::string("file://") + TOVIMERA_UI_DIR + "/index.html";
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 2 ? argv[1] : "";
  if (mode == "ours") return run_ours();
  if (mode == "bare") return run_bare(false);
  if (mode == "ours-status") return run_ours_until_status();
  if (mode == "bare-painted") return run_bare(true);
  std::fprintf(stderr, "usage: bench_startup ours|bare|ours-status|bare-painted\n");
  return 2;
}
