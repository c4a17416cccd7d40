// The modal start-up failure dialog.
#ifndef TOVIMERA_SHELL_FAILURE_DIALOG_H_
#define TOVIMERA_SHELL_FAILURE_DIALOG_H_

#include <string>

namespace tovimera {

// An error message dialog with one OK button; returns once dismissed. When
// GTK could not start (`gtk_started` false) the caption and text go to
// standard error instead.
void show_failure_dialog(const std::string& text, bool gtk_started);

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_FAILURE_DIALOG_H_
