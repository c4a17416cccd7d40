/*
 * Unless an AppHandle overrides this, all handles share one NoPortalWindows.
 */
#include "commands/command_request.h"

namespace tovimera {

PortalWindowHost& AppHandle::portal_window_host() {
  static NoPortalWindows none;
  return none;
}

}  // namespace tovimera
