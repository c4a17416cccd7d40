/*
 * Builds CC Switch's settings.json and config.json documents as JSON values.
 * build_cc_switch_settings_json stores the Codex folder and the current provider under both
 * camelCase and snake_case keys, with only Codex visible. build_cc_switch_config_json puts the
 * single provider built by managed_provider under codex, and gives each other app an empty
 * section. managed_provider uses the shared auth entries and config.toml text. The database writer
 * later reads the provider and the folder back out of these documents.
 */
#include "codex/cc_switch_documents.h"

#include <initializer_list>
#include <string>

#include "codex/codex_documents.h"
#include "common/paths.h"

namespace tovimera {
namespace {

// Only Codex is shown; the desktop Claude key is spelled per naming style.
Json visible_apps(const char* claude_desktop_key) {
  Json apps = Json::object();
  apps["claude"] = false;
  // Called with claudeDesktop for visibleApps and claude_desktop for visible_apps; every app
  // except codex is false.
  apps[claude_desktop_key] = false;
  apps["codex"] = true;
  for (const char* app : {"gemini", "opencode", "openclaw", "hermes"}) apps[app] = false;
  return apps;
}

Json empty_app_section() {
  Json section = Json::object();
  section["providers"] = Json::object();
  // An empty current means no provider is chosen for that app.
  section["current"] = "";
  return section;
}

Json managed_provider(std::string_view plan, std::string_view model, std::string_view base_url,
                      std::string_view token) {
  Json settings_config = Json::object();
  // The auth entries carry the token, so this document holds the secret just as auth.json does.
  settings_config["auth"] = codex_auth_entries(token, plan);
  settings_config["config"] = build_codex_config_toml(model, base_url);

  Json meta = Json::object();
  meta["apiFormat"] = "openai_responses";
  meta["commonConfigEnabled"] = false;

  Json provider = Json::object();
  provider["id"] = kCodexProviderId;
  provider["name"] = kCcSwitchProviderName;
  provider["settingsConfig"] = std::move(settings_config);
  provider["category"] = "custom";
  provider["notes"] = kCcSwitchProviderNotes;
  provider["icon"] = "openai";
  provider["iconColor"] = "#1677ff";
  // False here, as the database row always writes 0 for in_failover_queue.
  provider["inFailoverQueue"] = false;
  provider["meta"] = std::move(meta);
  return provider;
}

}  // namespace

Json build_cc_switch_settings_json(const std::filesystem::path& codex_home) {
  const std::string folder = path_text(codex_home);
  Json settings = Json::object();
  settings["language"] = "zh";
  settings["codexConfigDir"] = folder;
  settings["codex_config_dir"] = folder;
  // Both spellings name the managed provider, so it reads as current under either key.
  settings["currentProviderCodex"] = kCodexProviderId;
  settings["current_provider_codex"] = kCodexProviderId;
  settings["visibleApps"] = visible_apps("claudeDesktop");
  settings["visible_apps"] = visible_apps("claude_desktop");
  settings["managedBy"] = "tovimera";
  return settings;
}

Json build_cc_switch_config_json(std::string_view plan, std::string_view model,
                                 std::string_view base_url, std::string_view token) {
  Json codex = Json::object();
  codex["providers"] = Json::object();
  codex["providers"][kCodexProviderId] = managed_provider(plan, model, base_url, token);
  codex["current"] = kCodexProviderId;

  Json mcp = Json::object();
  mcp["servers"] = Json::object();

  Json config = Json::object();
  // The only numeric member; every app section, mcp and the remaining keys are objects.
  config["version"] = 2;
  config["claude"] = empty_app_section();
  config["claude-desktop"] = empty_app_section();
  config["codex"] = std::move(codex);
  for (const char* app : {"gemini", "opencode", "openclaw", "hermes"}) {
    config[app] = empty_app_section();
  }
  config["mcp"] = std::move(mcp);
  for (const char* key : {"prompts", "skills", "common_config_snippets"}) {
    config[key] = Json::object();
  }
  return config;
}

}  // namespace tovimera
