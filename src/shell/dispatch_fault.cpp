#include "shell/dispatch_fault.h"

#include <gtk/gtk.h>

namespace tovimera {
namespace {

// Only touched on the main thread.
std::exception_ptr kept_fault;

}  // namespace

void keep_dispatch_fault(std::exception_ptr fault) {
  if (!kept_fault) kept_fault = std::move(fault);
  if (gtk_main_level() > 0) gtk_main_quit();
}

std::exception_ptr take_dispatch_fault() { return std::exchange(kept_fault, nullptr); }

}  // namespace tovimera
