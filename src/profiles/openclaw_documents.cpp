/*
 * Builds the two openclaw JSON documents, the main config and the models file, from one provider,
 * and recognises texts the system wrote. Both documents share providers_object and
 * defaults_object, so the provider entry and the "<provider>/<model>" default with its alias
 * appear alike in each. The recognisers parse the text and walk fixed key paths with member_at.
 * They count a document as the system's if it names the managed provider id or if its default
 * model carries the system's alias; text that fails to parse counts as neither.
 */
#include "profiles/openclaw_documents.h"

#include <initializer_list>

#include "common/json_text.h"

namespace tovimera {
namespace {

// The alias every profile of the system gives OpenClaw's default model.
constexpr const char* kModelAlias = "TOVIMERA";

Json model_entry(const OpenClawProvider& provider) {
  Json cost = Json::object();
  cost["input"] = 0;
  cost["output"] = 0;
  cost["cacheRead"] = 0;
  cost["cacheWrite"] = 0;

  // The model's id and name are both the model string, and its api repeats the provider's; cost,
  // context window and token limits are fixed.
  Json model = Json::object();
  model["id"] = provider.model;
  model["name"] = provider.model;
  model["reasoning"] = true;
  model["input"] = Json::array({"text", "image"});
  model["cost"] = std::move(cost);
  model["contextWindow"] = 1000000;
  model["maxTokens"] = 65536;
  model["api"] = provider.api;
  return model;
}

Json providers_object(const OpenClawProvider& provider) {
  Json entry = Json::object();
  entry["baseUrl"] = provider.base_url;
  entry["apiKey"] = provider.api_key;
  entry["api"] = provider.api;
  entry["models"] = Json::array({model_entry(provider)});

  Json providers = Json::object();
  // The provider id becomes the only key of the map, so each document names exactly one provider.
  providers[provider.provider_id] = std::move(entry);
  return providers;
}

// `defaults` of both documents: the primary model and its alias.
Json defaults_object(const OpenClawProvider& provider) {
  // Example: provider "p" and model "m" give primary "p/m" with no fallbacks, and models {"p/m":
  // {"alias": "TOVIMERA"}}.
  const std::string reference = openclaw_model_reference(provider);
  Json model = Json::object();
  model["primary"] = reference;
  model["fallbacks"] = Json::array();

  Json defaults = Json::object();
  defaults["model"] = std::move(model);
  defaults["models"] = openclaw_model_alias_map(reference);
  return defaults;
}

// The member at `keys` through nested objects; a step into anything but an
// object finds nothing.
const Json* member_at(const Json& root, std::initializer_list<std::string_view> keys) {
  // Example: on {"a": {"b": 1}}, keys a, b find 1, but a, b, c find nothing since 1 is not an
  // object. An empty key list returns the root.
  const Json* current = &root;
  for (std::string_view key : keys) {
    if (!current->is_object()) return nullptr;
    const auto found = current->find(key);
    if (found == current->end()) return nullptr;
    current = &*found;
  }
  return current;
}

bool names_managed_provider(const Json& document, std::initializer_list<std::string_view> providers,
                            std::initializer_list<std::string_view> primary) {
  // Either test is enough: the managed id as a provider key, or a primary model reference that
  // starts with that id and a slash.
  const Json* provider_map = member_at(document, providers);
  if (provider_map != nullptr && provider_map->is_object() &&
      provider_map->contains(kOpenClawManagedProviderId)) {
    return true;
  }
  const Json* primary_model = member_at(document, primary);
  return primary_model != nullptr && primary_model->is_string() &&
         primary_model->get_ref<const std::string&>().starts_with(
             std::string(kOpenClawManagedProviderId) + "/");
}

bool config_names_managed_provider(const Json& document) {
  return names_managed_provider(document, {"models", "providers"},
                                {"agents", "defaults", "model", "primary"});
}

// Whether the default model under `defaults` (a path of keys) is listed in
// the alias map beside it with the system's alias.
bool default_model_has_our_alias(const Json& document,
                                 std::initializer_list<std::string_view> defaults) {
  const Json* defaults_object = member_at(document, defaults);
  const Json* primary = defaults_object ? member_at(*defaults_object, {"model", "primary"}) : nullptr;
  if (primary == nullptr || !primary->is_string()) return false;
  // The whole primary reference, slash included, is looked up as a single key of the alias map,
  // matching how openclaw_model_alias_map stores it.
  const Json* alias = member_at(*defaults_object, {"models", primary->get_ref<const std::string&>(),
                                                   "alias"});
  return alias != nullptr && alias->is_string() &&
         alias->get_ref<const std::string&>() == kModelAlias;
}

}  // namespace

Json openclaw_model_alias_map(std::string_view model_reference) {
  Json alias = Json::object();
  alias["alias"] = kModelAlias;
  Json map = Json::object();
  map[std::string(model_reference)] = std::move(alias);
  return map;
}

std::string openclaw_model_reference(const OpenClawProvider& provider) {
  return provider.provider_id + "/" + provider.model;
}

// Only this document's agents.defaults gains compaction and maxConcurrent; the models document's
// defaults have neither.
Json openclaw_config_document(const OpenClawProvider& provider, std::string_view mode) {
  Json models = Json::object();
  models["mode"] = mode;
  models["providers"] = providers_object(provider);

  Json defaults = defaults_object(provider);
  Json compaction = Json::object();
  compaction["mode"] = "safeguard";
  defaults["compaction"] = std::move(compaction);
  defaults["maxConcurrent"] = 4;

  Json agents = Json::object();
  agents["defaults"] = std::move(defaults);

  Json document = Json::object();
  document["models"] = std::move(models);
  document["agents"] = std::move(agents);
  return document;
}

Json openclaw_models_document(const OpenClawProvider& provider) {
  Json document = Json::object();
  document["providers"] = providers_object(provider);
  document["defaults"] = defaults_object(provider);
  return document;
}

bool openclaw_config_text_is_managed(std::string_view text) {
  const Result<Json> document = parse_json_text(text);
  // A document recognised only by its alias counts as written by the system below, but not as
  // managed here.
  return document.ok() && config_names_managed_provider(*document);
}

bool openclaw_config_text_written_by_system(std::string_view text) {
  const Result<Json> document = parse_json_text(text);
  return document.ok() && (config_names_managed_provider(*document) ||
                           default_model_has_our_alias(*document, {"agents", "defaults"}));
}

bool openclaw_models_text_written_by_system(std::string_view text) {
  const Result<Json> document = parse_json_text(text);
  // The models file keeps providers and defaults at the top level, so the same tests run on
  // shorter paths.
  return document.ok() &&
         (names_managed_provider(*document, {"providers"}, {"defaults", "model", "primary"}) ||
          default_model_has_our_alias(*document, {"defaults"}));
}

}  // namespace tovimera
