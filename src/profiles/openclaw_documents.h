// OpenClaw's two configuration documents, `openclaw.json` and the main
// agent's `models.json`, built whole for one provider and one model, and the
// tests that tell whether such a document names the managed provider.
#ifndef TOVIMERA_PROFILES_OPENCLAW_DOCUMENTS_H_
#define TOVIMERA_PROFILES_OPENCLAW_DOCUMENTS_H_

#include <string>
#include <string_view>

#include "common/json_record.h"

namespace tovimera {

// The provider key and model of the managed profile.
inline constexpr const char* kOpenClawManagedProviderId = "tovimera";

// The one provider a profile writes, with its one model.
struct OpenClawProvider {
  std::string provider_id;
  std::string base_url;
  std::string api_key;
  std::string api;  // "openai-completions" or "anthropic-messages"
  std::string model;
};

// `{ "<model reference>": { "alias": "TOVIMERA" } }`.
Json openclaw_model_alias_map(std::string_view model_reference);

// "<provider id>/<model>".
std::string openclaw_model_reference(const OpenClawProvider& provider);

// `openclaw.json`; `mode` is "merge" for the managed profile and "replace"
// for a custom one.
Json openclaw_config_document(const OpenClawProvider& provider, std::string_view mode);

// `models.json`: the same provider entry, `defaults` at the top level.
Json openclaw_models_document(const OpenClawProvider& provider);

// Whether `openclaw.json` text names the managed provider: a "tovimera" key
// under models.providers, or agents.defaults.model.primary starting with
// "tovimera/". Unreadable JSON is not managed.
bool openclaw_config_text_is_managed(std::string_view text);

// Whether the system wrote the text, as a managed or as a custom profile:
// it names the managed provider (for `models.json` the same test at its
// top-level `defaults`), or its default model carries the alias "TOVIMERA" that every
// profile of the system gives it. Such a file is never copied as a
// version of the user's own.
bool openclaw_config_text_written_by_system(std::string_view text);
bool openclaw_models_text_written_by_system(std::string_view text);

}  // namespace tovimera

#endif  // TOVIMERA_PROFILES_OPENCLAW_DOCUMENTS_H_
