#include "support/peak_memory.h"

#include <malloc.h>

#include <fstream>
#include <sstream>

#include "support/child_run.h"

namespace tovimera::testing {
namespace {

// A "VmRSS:" / "VmHWM:" line of /proc/self/status, in bytes.
std::uint64_t status_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) != 0) continue;
    std::istringstream in(line.substr(field.size() + 1));
    std::uint64_t kib = 0;
    in >> kib;
    return kib * 1024;
  }
  return 0;
}

std::string repeated(std::string_view element, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + element.size() + 1);
  out.append(element);
  while (out.size() + element.size() + 1 <= bytes) {
    out.push_back(',');
    out.append(element);
  }
  return out;
}

}  // namespace

std::optional<std::uint64_t> extra_peak_memory(const std::function<void()>& work) {
  const std::optional<std::string> answer = run_in_child([&]() -> std::string {
    // Free heap pages left resident by earlier work would hide new
    // allocations; then writing 5 resets the high-water mark to the present
    // resident size.
    ::malloc_trim(0);
    if (!(std::ofstream("/proc/self/clear_refs") << "5")) return "";
    const std::uint64_t before = status_bytes("VmRSS");
    work();
    const std::uint64_t peak = status_bytes("VmHWM");
    return std::to_string(peak > before ? peak - before : 0);
  });
  if (!answer || answer->empty()) return std::nullopt;
  return std::stoull(*answer);
}

std::string zero_elements(std::size_t bytes) { return repeated("0", bytes); }

std::string empty_object_elements(std::size_t bytes) { return repeated("{}", bytes); }

}  // namespace tovimera::testing
