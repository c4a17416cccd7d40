// The window operations the enterprise portal needs of the window shell. The
// shell implements them over its own windows; the portal keeps no window
// handle and asks the shell whenever it must know whether a window exists.
#ifndef TOVIMERA_ACCOUNT_PORTAL_WINDOW_HOST_H_
#define TOVIMERA_ACCOUNT_PORTAL_WINDOW_HOST_H_

#include <filesystem>
#include <string>

#include "common/result.h"

namespace tovimera {

inline constexpr char kWebviewCreateFailed[] = "webview_create_failed";
inline constexpr char kWindowNotFound[] = "window_not_found";

class PortalWindowHost {
 public:
  virtual ~PortalWindowHost() = default;

  // Whether the shell has a window with this label, recorded or not.
  virtual bool window_exists(const std::string& label) = 0;

  // Brings the window with this label forward; an absent window is ignored
  // and a failed request only goes to standard error. Never fails.
  virtual void focus_window(const std::string& label) = 0;

  // Where the webview of the window with this label keeps its data:
  // "webview-data/<label>" under the shell's application data folder, only
  // named, not created. "webview_create_failed" when the shell has none.
  virtual Result<std::filesystem::path> webview_data_dir(const std::string& label) = 0;

  // A new top-level window with this label showing the external `address`,
  // 1200x800 (at least 900x600), resizable and centred, its webview keeping
  // its data in `data_dir`. "webview_create_failed" when the address is not
  // one a portal may load or the window cannot be built.
  virtual Status create_window(const std::string& label, const std::string& address,
                               const std::string& title,
                               const std::filesystem::path& data_dir) = 0;

  // Asks the window with this label to close; "window_not_found" when there
  // is none or the request fails.
  virtual Status close_window(const std::string& label) = 0;
};

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_PORTAL_WINDOW_HOST_H_
