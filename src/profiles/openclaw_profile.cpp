/*
 * Builds and writes the managed OpenClaw profile: the plan picks the model, the trimmed session
 * token becomes the API key, and the gateway base URL becomes the provider's base. One provider
 * feeds both documents, which write_openclaw_files writes as a pair. The returned record repeats
 * what was written, without the key. openclaw_profile_is_managed reads the config at
 * openclaw_home() and applies the documents' managed test to it.
 */
#include "profiles/openclaw_profile.h"

#include "account/model_gateway.h"
#include "account/plans.h"
#include "account/session_token.h"
#include "common/env.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "profiles/openclaw_documents.h"
#include "profiles/openclaw_files.h"
#include "profiles/profile_rules.h"

namespace tovimera {

std::filesystem::path openclaw_home() {
  if (auto configured = raw_env("TOVIMERA_OPENCLAW_HOME")) return *configured;
  return home_dir() / ".openclaw";
}

bool openclaw_profile_is_managed() {
  // A read error and a missing file both give false through the Result and optional checks, before
  // the text test runs.
  Result<std::optional<std::string>> text = read_optional_text(openclaw_config_path(openclaw_home()));
  return text && text->has_value() && openclaw_config_text_is_managed(**text);
}

Result<OpenClawProfileApplyResult> write_managed_openclaw_profile(
    std::string_view plan, std::string_view session_token,
    const std::filesystem::path& openclaw_home) {
  // The plan is checked before the token, so an unsupported plan is reported even when the token
  // is also blank; nothing is written when either is refused.
  Result<std::string> model = managed_model_for_plan(plan);
  if (!model) return std::move(model).take_error();
  const SessionToken token(session_token);
  if (token.is_blank()) return Error{"missing TOVIMERA session token"};
  // Unlike the other profiles, a gateway variable of slashes only falls back
  // to the built-in base here rather than leaving OpenClaw without one.
  std::string base_url = gateway_base_url();
  if (base_url.empty()) base_url = built_in_gateway_base_url();

  // The managed profile always uses the managed provider id and the "openai-completions" API; only
  // the model and base vary.
  const OpenClawProvider provider{kOpenClawManagedProviderId, base_url, std::string(token.trimmed()),
                                  "openai-completions", *model};
  // Mode "merge" is what marks this as the managed profile's config document.
  if (Status written = write_openclaw_files(openclaw_home,
                                            openclaw_config_document(provider, "merge"),
                                            openclaw_models_document(provider));
      !written) {
    return std::move(written).take_error();
  }
  // session_token_present can be set true outright because a blank token already returned an error
  // above; the key itself never goes into the record.
  return OpenClawProfileApplyResult{
      .provider_id = provider.provider_id,
      .plan = std::string(plan),
      .model = provider.model,
      .base_url = provider.base_url,
      .openclaw_home = path_text(openclaw_home),
      .config_path = path_text(openclaw_config_path(openclaw_home)),
      .models_path = path_text(openclaw_models_path(openclaw_home)),
      .session_token_present = true,
      .api_key_visible = false,
  };
}

}  // namespace tovimera
