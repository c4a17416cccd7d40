// Hermes Agent's provider profile: its `.env` and `config.yaml`, written
// whole for the gateway (managed) or for the user's own API (custom), and a
// marker file of the system's own that tells which of the two was written.
#ifndef TOVIMERA_PROFILES_HERMES_AGENT_PROFILE_H_
#define TOVIMERA_PROFILES_HERMES_AGENT_PROFILE_H_

#include <filesystem>
#include <string_view>

#include "common/result.h"
#include "profiles/market_profile_records.h"

namespace tovimera {

// TOVIMERA_HERMES_AGENT_HOME verbatim when set, else <home>/.hermes.
std::filesystem::path hermes_agent_home();

// <home>/.tovimera/hermes-agent, wherever the Hermes home is.
std::filesystem::path hermes_agent_marker_dir();

// The token arrives trimmed and non-blank. Writes `.env`, `config.yaml`,
// then the managed marker `tovimera.json` as one change (any failure leaves
// the three as they were, each version of the user's kept beside it), and
// removes `custom.json`.
Result<MarketProfileApplyResult> write_managed_hermes_profile(std::string_view plan,
                                                              std::string_view session_token);

// The arguments arrive validated and normalised by the market dispatch;
// `protocol` is "anthropic" or "openai". Writes `.env`, `config.yaml`, then
// the custom marker `custom.json` as one change, and removes `tovimera.json`.
Result<MarketCustomProfileApplyResult> write_custom_hermes_profile(
    std::string_view provider_id, std::string_view model, std::string_view base_url,
    std::string_view api_key, std::string_view protocol);

}  // namespace tovimera

#endif  // TOVIMERA_PROFILES_HERMES_AGENT_PROFILE_H_
