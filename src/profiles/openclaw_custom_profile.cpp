// The custom OpenClaw profile: the user's own provider and model in place of
// the gateway, written into the same two files as the managed profile.
#include "common/paths.h"
#include "common/text.h"
#include "profiles/custom_provider_checks.h"
#include "profiles/openclaw_documents.h"
#include "profiles/openclaw_files.h"
#include "profiles/openclaw_profile.h"

namespace tovimera {
namespace {

// The mode is trimmed, then matched exactly. Empty or "openai" gives "openai-completions" and
// "anthropic" gives "anthropic-messages"; any other spelling, including another letter case, is
// refused.
Result<std::string> openclaw_api_kind(std::string_view api_mode) {
  const std::string_view mode = trim_white_space(api_mode);
  if (mode.empty() || mode == "openai" || mode == "openai-completions") {
    return std::string("openai-completions");
  }
  if (mode == "anthropic" || mode == "anthropic-messages") return std::string("anthropic-messages");
  return Error{"unsupported OpenClaw api mode: " + std::string(mode)};
}

}  // namespace

Result<OpenClawCustomProfileApplyResult> write_custom_openclaw_profile(
    const OpenClawCustomProfileRequest& request, const std::filesystem::path& openclaw_home) {
  // Both checks run before any file is touched, so an invalid provider or api mode leaves the two
  // files as they were.
  Result<CustomProvider> checked =
      check_custom_provider(request.provider_id, request.model, request.base_url, request.api_key);
  if (!checked) return std::move(checked).take_error();
  Result<std::string> api = openclaw_api_kind(request.api_mode);
  if (!api) return std::move(api).take_error();

  // This initialiser is positional: the five values fill OpenClawProvider's members in declaration
  // order, so the order here must follow the struct's.
  const OpenClawProvider provider{checked->provider_id, checked->base_url, checked->api_key, *api,
                                  checked->model};
  // The config document goes out in "replace" mode, naming only the user's provider under
  // models.providers.
  if (Status written = write_openclaw_files(openclaw_home,
                                            openclaw_config_document(provider, "replace"),
                                            openclaw_models_document(provider));
      !written) {
    return std::move(written).take_error();
  }
  // The key is written into the files but left out of the answer, which reports only
  // api_key_visible as false.
  return OpenClawCustomProfileApplyResult{
      .provider_id = provider.provider_id,
      .model = provider.model,
      .base_url = provider.base_url,
      .openclaw_home = path_text(openclaw_home),
      .config_path = path_text(openclaw_config_path(openclaw_home)),
      .models_path = path_text(openclaw_models_path(openclaw_home)),
      .api_key_visible = false,
  };
}

}  // namespace tovimera
