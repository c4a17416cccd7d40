// The enterprise portal's window operations on the GTK shell: portal windows
// are top-level windows of the shell, found by label, each with a portal
// webview of its own.
#ifndef TOVIMERA_SHELL_PORTAL_WINDOWS_H_
#define TOVIMERA_SHELL_PORTAL_WINDOWS_H_

#include "account/portal_window_host.h"
#include "shell/gtk_shell.h"

namespace tovimera {

class GtkPortalWindowHost final : public PortalWindowHost {
 public:
  explicit GtkPortalWindowHost(GtkDesktopShell& shell) : shell_(shell) {}

  bool window_exists(const std::string& label) override;
  void focus_window(const std::string& label) override;
  // $XDG_DATA_HOME/tovimera/webview-data/<label>.
  Result<std::filesystem::path> webview_data_dir(const std::string& label) override;
  // The cache goes to $XDG_CACHE_HOME/tovimera/webview-data/<label>.
  Status create_window(const std::string& label, const std::string& address,
                       const std::string& title, const std::filesystem::path& data_dir) override;
  // The close goes through the same request as the user's, so the run-event
  // callback hears of it.
  Status close_window(const std::string& label) override;

 private:
  GtkDesktopShell& shell_;
};

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_PORTAL_WINDOWS_H_
