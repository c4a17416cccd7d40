/*
 * Routes market profile requests to the per-app writers for claude_code, hermes_agent and dravik.
 * Each entry maps the app id to one canonical name with normalize_profile_app_id and branches on
 * that name. Custom writes also pass through check_custom_provider and the protocol normaliser
 * before any writer runs.
 */
#include "profiles/market_profile.h"

#include "account/session_token.h"
#include "common/ascii_case.h"
#include "common/paths.h"
#include "common/text.h"
#include "profiles/claude_code_profile.h"
#include "profiles/custom_provider_checks.h"
#include "profiles/dravik_profile.h"
#include "profiles/hermes_agent_profile.h"
#include "profiles/profile_rules.h"

namespace tovimera {
namespace {

constexpr const char* kDravikCustomRefusal =
    "Dravik 已强制绑定托米拉账号体系，请先登录托米拉，然后使用“一键配置托米拉 API”；Dravik "
    "不支持用户自定义 API。";

Result<std::string> normalized_protocol(std::string_view protocol) {
  const std::string_view trimmed = trim_white_space(protocol);
  // Matching is exact after trimming. An empty protocol means openai, but "Anthropic" or "OpenAI"
  // is refused as unsupported.
  if (trimmed.empty() || trimmed == "openai" || trimmed == "openai-compatible") {
    return std::string("openai");
  }
  if (trimmed == "anthropic" || trimmed == "anthropic-compatible") return std::string("anthropic");
  return Error{"unsupported protocol: " + std::string(trimmed)};
}

}  // namespace

Result<std::string> normalize_profile_app_id(std::string_view app_id) {
  // Example: " Hermes-Agent " trims and lowercases to "hermes-agent", which maps to
  // "hermes_agent". The error text shows the lowercased id.
  const std::string id = ascii_lowercase(trim_white_space(app_id));
  if (id == "dravik" || id == "dravik_ai" || id == "dravik-ai") return std::string("dravik");
  if (id == "claudecode" || id == "claude_code" || id == "claude-code") {
    return std::string("claude_code");
  }
  if (id == "hermesagent" || id == "hermes_agent" || id == "hermes-agent") {
    return std::string("hermes_agent");
  }
  return Error{"unsupported market profile app: " + id};
}

Result<MarketProfileApplyResult> write_managed_market_profile(std::string_view app_id,
                                                              std::string_view plan,
                                                              std::string_view session_token) {
  // All three writers receive the trimmed token, not the raw text.
  const SessionToken token(session_token);
  if (token.is_blank()) return Error{"missing TOVIMERA session token"};
  Result<std::string> app = normalize_profile_app_id(app_id);
  if (!app) return std::move(app).take_error();
  if (*app == "claude_code") return write_managed_claude_code_profile(plan, token.trimmed());
  if (*app == "hermes_agent") return write_managed_hermes_profile(plan, token.trimmed());
  // normalize_profile_app_id returns only three names, so reaching here means dravik.
  return write_managed_dravik_profile(plan, token.trimmed());
}

Result<MarketCustomProfileApplyResult> write_custom_market_profile(
    const MarketCustomProfileRequest& request) {
  Result<std::string> app = normalize_profile_app_id(request.app_id);
  if (!app) return std::move(app).take_error();
  Result<CustomProvider> provider =
      check_custom_provider(request.provider_id, request.model, request.base_url, request.api_key);
  if (!provider) return std::move(provider).take_error();
  Result<std::string> protocol = normalized_protocol(request.protocol);
  if (!protocol) return std::move(protocol).take_error();

  // claude_code takes no protocol, yet an unsupported protocol has already been refused above
  // before any write.
  if (*app == "claude_code") {
    return write_custom_claude_code_profile(provider->provider_id, provider->model,
                                            provider->base_url, provider->api_key);
  }
  if (*app == "hermes_agent") {
    return write_custom_hermes_profile(provider->provider_id, provider->model, provider->base_url,
                                       provider->api_key, *protocol);
  }
  return Error{kDravikCustomRefusal};
}

Result<bool> market_profile_is_managed(std::string_view app_id) {
  Result<std::string> app = normalize_profile_app_id(app_id);
  if (!app) return std::move(app).take_error();
  if (*app == "claude_code") {
    // The marker test reads the default home even when the writers were
    // pointed elsewhere.
    return json_file_managed_by_tovimera(home_dir() / ".claude" / "settings.json");
  }
  if (*app == "hermes_agent") {
    // hermes_agent is judged by tovimera.json in the marker directory rather than its home, so
    // TOVIMERA_HERMES_AGENT_HOME does not affect this test. A successful custom write unlinks that
    // marker.
    return json_file_managed_by_tovimera(hermes_agent_marker_dir() / "tovimera.json");
  }
  return json_file_managed_by_tovimera(dravik_home() / "tovimera-profile.json");
}

}  // namespace tovimera
