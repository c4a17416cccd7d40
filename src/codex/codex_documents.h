// The texts of Codex's two configuration files as the system writes them,
// and the markers by which it recognises them as its own: `config.toml`
// selects the provider "tovimera" at the account's gateway, `auth.json`
// holds the session token. Pure functions: no file, no environment.
#ifndef TOVIMERA_CODEX_CODEX_DOCUMENTS_H_
#define TOVIMERA_CODEX_CODEX_DOCUMENTS_H_

#include <string>
#include <string_view>

#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

// The provider id in Codex's configuration and in CC Switch.
inline constexpr const char* kCodexProviderId = "tovimera";

// The text as a JSON string literal, which TOML reads as a basic string.
std::string toml_quoted(std::string_view text);

// The twelve lines of the managed `config.toml`, each ended by a line feed.
std::string build_codex_config_toml(std::string_view model, std::string_view base_url);

// The three auth entries, in order: OPENAI_API_KEY (the token),
// TOVIMERA_PROVIDER "tovimera", TOVIMERA_PLAN (the plan). Shared by
// `auth.json` and CC Switch's provider.
Json codex_auth_entries(std::string_view token, std::string_view plan);

// The managed `auth.json`: OPENAI_API_KEY, TOVIMERA_PROVIDER, TOVIMERA_PLAN,
// pretty-printed, no line feed after the closing brace.
Result<std::string> build_codex_auth_json(std::string_view token, std::string_view plan);

// A top-level "TOVIMERA_PROVIDER": "tovimera" in text that is one JSON value
// (a byte-order mark makes it not ours).
bool auth_json_has_managed_marker(std::string_view text);

// `managed_by = "tovimera"` or `switch_core = "tovimera"` anywhere in the text.
bool config_toml_has_managed_marker(std::string_view text);

}  // namespace tovimera

#endif  // TOVIMERA_CODEX_CODEX_DOCUMENTS_H_
