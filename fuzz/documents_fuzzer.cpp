// Files of other tools read to be recognised or merged: the JSON reader for
// them and the managed-marker tests of the profile and Codex documents. What
// reads is written back as the profile writers would write it.
#include "codex/codex_documents.h"
#include "common/json_text.h"
#include "common/managed_file_writer.h"
#include "fuzz_check.h"
#include "profiles/openclaw_documents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tovimera;
  const std::string_view text = fuzz::input_text(data, size);
  if (Result<Json> document = parse_json_text(text)) {
    fuzz::check(json_pretty_text(*document).ok(), "a document that reads is written back");
  }
  (void)json_text_member_is(text, "managedBy", "tovimera");
  (void)openclaw_config_text_is_managed(text);
  (void)openclaw_config_text_written_by_system(text);
  (void)openclaw_models_text_written_by_system(text);
  (void)auth_json_has_managed_marker(text);
  (void)config_toml_has_managed_marker(text);
  return 0;
}
