// One start of the program's window, ended the moment its page has finished
// loading. "ours" builds the real shell (packaged scheme, Brotli assets,
// bridge, guard); "bare" is a plain WebKitGTK window loading the same page
// from a file. bench/startup times whole processes of each.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "commands/command_table.h"
#include "shell/gtk_shell.h"
#include "startup/app_state_builder.h"

namespace {

void finish(WebKitWebView*) {
  std::fflush(stdout);
  ::_exit(0);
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

int run_bare() {
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 980, 680);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event) {
                     if (event == WEBKIT_LOAD_FINISHED) finish(v);
                   }),
                   nullptr);
  const std::string uri = std::string("file://") + TOVIMERA_UI_DIR + "/index.html";
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "ours") == 0) return run_ours();
  if (argc == 2 && std::strcmp(argv[1], "bare") == 0) return run_bare();
  std::fprintf(stderr, "usage: bench_startup ours|bare\n");
  return 2;
}
