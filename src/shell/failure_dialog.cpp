/*
 * Shows a start-up failure in a modal GTK message dialog, or on standard error when GTK never
 * started.
 */
#include "shell/failure_dialog.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "startup/failure_dialog_text.h"

namespace tovimera {

void show_failure_dialog(const std::string& text, bool gtk_started) {
  const std::string caption(kStartupFailureCaption);
  if (!gtk_started) {
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
    return;
  }
  // The text goes through "%s", so a percent sign in it is shown as is and is not read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  // gtk_dialog_run blocks in a loop of its own until OK or close, and the dialog is destroyed
  // after that.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace tovimera
