// OpenClaw's provider profile: where OpenClaw keeps its configuration, the
// managed profile that points it at the account's gateway, the custom
// profile that points it at an API the user names, and the test that tells
// whether the configuration on disk is the managed profile.
#ifndef TOVIMERA_PROFILES_OPENCLAW_PROFILE_H_
#define TOVIMERA_PROFILES_OPENCLAW_PROFILE_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "profiles/openclaw_profile_records.h"

namespace tovimera {

// TOVIMERA_OPENCLAW_HOME verbatim when set, else <home>/.openclaw.
std::filesystem::path openclaw_home();

// Whether `openclaw.json` in the OpenClaw home is a managed profile; every
// read or parse failure is false.
bool openclaw_profile_is_managed();

// Writes `openclaw.json` and `agents/main/agent/models.json` for the
// gateway under the session token. Errors: "unsupported profile", "missing
// TOVIMERA session token", or the file writer's text.
Result<OpenClawProfileApplyResult> write_managed_openclaw_profile(
    std::string_view plan, std::string_view session_token,
    const std::filesystem::path& openclaw_home);

// The page's five texts for a custom profile, exactly as sent.
struct OpenClawCustomProfileRequest {
  std::string provider_id;
  std::string model;
  std::string base_url;
  std::string api_key;
  std::string api_mode;
};

// Checks the request (provider id, model, base URL, key, then API mode:
// "", "openai", "openai-completions", "anthropic", "anthropic-messages")
// and writes both files with the user's provider as the only one. A custom
// profile is never recognised as managed.
Result<OpenClawCustomProfileApplyResult> write_custom_openclaw_profile(
    const OpenClawCustomProfileRequest& request, const std::filesystem::path& openclaw_home);

}  // namespace tovimera

#endif  // TOVIMERA_PROFILES_OPENCLAW_PROFILE_H_
