// The Codex history readers: the config.toml lines, and a session file's
// first line, whose reading through the strict reader must give exactly what
// nlohmann alone gives.
#include "codex/codex_history_internal.h"
#include "common/json_text.h"
#include "fuzz_check.h"

namespace {

// The provider as nlohmann reads the line (a repeated key keeps its last value).
tovimera::Result<std::string> provider_by_nlohmann(std::string_view line) {
  tovimera::Result<tovimera::Json> parsed = tovimera::parse_json_text(line);
  if (!parsed) return std::move(parsed).take_error();
  const tovimera::Json& value = *parsed;
  if (!value.is_object()) return std::string();
  const auto type = value.find("type");
  if (type == value.end() || *type != "session_meta") return std::string();
  const auto payload = value.find("payload");
  if (payload == value.end() || !payload->is_object()) return std::string();
  const auto provider = payload->find("model_provider");
  if (provider == payload->end() || !provider->is_string()) return std::string();
  return provider->get<std::string>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tovimera;
  const std::string_view text = fuzz::input_text(data, size);
  (void)config_current_provider(text);
  (void)config_defined_providers(text);
  const Result<std::string> ours = session_line_provider(text);
  const Result<std::string> theirs = provider_by_nlohmann(text);
  fuzz::check(ours.ok() == theirs.ok(), "the first line reads alike: success");
  if (ours.ok()) fuzz::check(*ours == *theirs, "the first line reads alike: provider");
  if (!ours.ok()) fuzz::check(ours.error() == theirs.error(), "the first line reads alike: error");
  return 0;
}
