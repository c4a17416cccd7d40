#include "commands/run_event.h"

namespace tovimera {

void on_run_event(AppHandle& /*app*/, const RunEvent& /*event*/) {
  // A closing window is forgotten by the enterprise portal here; the close
  // itself always goes ahead.
}

}  // namespace tovimera
