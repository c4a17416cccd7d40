// The single entry for the market apps that carry a provider profile
// (Claude Code, Hermes Agent, Dravik): app id normalisation, the managed and
// custom writes handed to the right app writer, and the managed-marker test.
#ifndef TOVIMERA_PROFILES_MARKET_PROFILE_H_
#define TOVIMERA_PROFILES_MARKET_PROFILE_H_

#include <string>
#include <string_view>

#include "common/result.h"
#include "profiles/market_profile_records.h"

namespace tovimera {

// The page's six texts for a custom market profile, exactly as sent.
struct MarketCustomProfileRequest {
  std::string app_id;
  std::string provider_id;
  std::string model;
  std::string base_url;
  std::string api_key;
  std::string protocol;
};

// "claude_code", "hermes_agent" or "dravik" from their accepted spellings
// (trimmed, ASCII case-insensitive, "_", "-" or nothing between the words;
// Dravik also as dravik-ai). Error: "unsupported market profile app: <id>".
Result<std::string> normalize_profile_app_id(std::string_view app_id);

// A blank token is refused before the app id is looked at; the plan is
// passed on as given for the app writer to check.
Result<MarketProfileApplyResult> write_managed_market_profile(std::string_view app_id,
                                                              std::string_view plan,
                                                              std::string_view session_token);

// Checks app id, provider id, model, base URL, key and protocol in this
// order; Dravik, which has no custom API, is refused only after all of them.
Result<MarketCustomProfileApplyResult> write_custom_market_profile(
    const MarketCustomProfileRequest& request);

// Whether the app's profile on disk carries the managed marker; every file
// problem is false, only an unknown app id is an error.
Result<bool> market_profile_is_managed(std::string_view app_id);

}  // namespace tovimera

#endif  // TOVIMERA_PROFILES_MARKET_PROFILE_H_
