// The environment guard's readers of tool output and names, and the risk
// list they lead to, written as JSON like the page gets it.
#include "fuzz_check.h"
#include "orchestrator/environment_guard.h"
#include "orchestrator/environment_guard_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tovimera;
  const std::string_view output = fuzz::input_text(data, size);
  const std::vector<std::string> processes = tasklist_image_names(output);
  const std::vector<std::string> drivers = sc_service_names(output);
  (void)normalize_process_name(output);
  (void)evaluate_environment(processes, drivers).to_json().dump();
  return 0;
}
