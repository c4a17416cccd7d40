// The process entry of tovimera desktop.
#include "shell/gtk_shell.h"
#include "startup/app_data_folders.h"
#include "startup/desktop_startup.h"
#include "startup/process_end.h"

int main() {
  // Before anything else reads them, and before any thread starts.
  tovimera::provide_app_data_folders();
  tovimera::GtkDesktopShell shell;
  tovimera::end_process(tovimera::run_desktop(shell));
}
