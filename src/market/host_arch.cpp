#include "market/host_arch.h"

#include "common/env.h"

namespace tovimera {

std::string_view host_arch() {
  // The 32-bit view of a 64-bit Windows reports the real architecture in the
  // first variable; the second is the process's own.
  for (std::string_view name : {"PROCESSOR_ARCHITEW6432", "PROCESSOR_ARCHITECTURE"}) {
    if (raw_env(name) == "ARM64") return "arm64";
  }
  return "x64";
}

}  // namespace tovimera
