// Update manifests: read by the strict reader's typed rules, and a manifest
// that reads turns back into the JSON value its signature covers.
#include "fuzz_check.h"
#include "updates/update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tovimera;
  Result<UpdateManifest> manifest = read_update_manifest(fuzz::input_text(data, size));
  if (manifest) (void)manifest->to_json_value().dump();
  return 0;
}
