// The profile commands: managed profiles for the signed-in account and
// custom ones for an API the user names. The managed three also run on
// market worker threads after an install, so none of them holds the state
// lock while a writer runs or while its line is appended: the inputs and the
// log path are copied in one short hold, the write runs under the tool's
// own write lock, and the line goes out with the copied path.
#include <filesystem>
#include <utility>

#include "codex/codex_homes.h"
#include "codex/switch_core.h"
#include "market/app_catalogue.h"
#include "market/bundle_inspection.h"
#include "orchestrator/body_log.h"
#include "orchestrator/market_app_id.h"
#include "orchestrator/market_profile_completion.h"
#include "orchestrator/orchestrator.h"
#include "orchestrator/orchestrator_log.h"
#include "orchestrator/profile_write_locks.h"
#include "profiles/market_profile.h"
#include "profiles/openclaw_profile.h"

namespace tovimera {
namespace {

constexpr const char* kDravikCustomRefusal =
    "Dravik 已强制绑定托米拉账号体系，请先登录托米拉并使用“一键配置托米拉 API”。";

// What a managed write needs from the state, copied in one hold.
struct ManagedWriteInputs {
  std::string plan;
  std::string session_token;
  std::filesystem::path log_path;
};

Result<ManagedWriteInputs> managed_write_inputs(const Orchestrator& orchestrator) {
  Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
  if (!state) return std::move(state).take_error();
  if (!(*state)->session) return Error{std::string(kPleaseLoginFirst)};
  return ManagedWriteInputs{(*state)->status.active_profile, (*state)->session->session_token,
                            (*state)->log_path};
}

// A custom write needs no sign-in, only where its line goes.
Result<std::filesystem::path> copied_log_path(const Orchestrator& orchestrator) {
  Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
  if (!state) return std::move(state).take_error();
  return (*state)->log_path;
}

// Sets or clears the OpenClaw profile the status shows.
Status store_openclaw_profile(const Orchestrator& orchestrator,
                              std::optional<OpenClawProfileApplyResult> profile) {
  Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
  if (!state) return std::move(state).take_error();
  (*state)->status.openclaw_profile = std::move(profile);
  return ok_status();
}

// The writer's record with the launch command that the app's bundle
// status gives; when the bundle cannot be inspected the record stays as
// the writer made it.
MarketProfileApplyResult completed_from_bundle(InstallerOperations& operations,
                                               MarketProfileApplyResult written) {
  Result<ManagedBundleSpec> spec = market_bundle_spec(written.app_id, /*enabled=*/false);
  if (!spec) return written;
  Result<ManagedAppBundleStatus> bundle = inspect_bundle(operations, std::move(spec).value());
  if (!bundle) return written;
  return complete_with_bundle_status(std::move(written), *bundle);
}

}  // namespace

Result<SwitchCoreResult> Orchestrator::apply_current_codex_profile() const {
  Result<ManagedWriteInputs> inputs = managed_write_inputs(*this);
  if (!inputs) return std::move(inputs).take_error();
  const std::filesystem::path codex_home = resolve_codex_home();
  Result<SwitchCoreResult> written = write_profile_exclusively(ProfileTool::kCodex, [&] {
    return switch_core_apply(inputs->plan, inputs->session_token, codex_home);
  });
  if (!written) return written;
  Status logged = append_orchestrator_log(
      inputs->log_path,
      "switch-core applied provider=" + written->provider_id + " plan=" + written->plan +
          " model=" + written->model + " config=" + written->config_path +
          " native_frontend_visible=" + flag_text(written->native_frontend_visible));
  if (!logged) return std::move(logged).take_error();
  Status history = refresh_codex_history("switch-core");
  if (!history) return std::move(history).take_error();
  return written;
}

Result<OpenClawProfileApplyResult> Orchestrator::apply_current_openclaw_profile() const {
  Result<ManagedWriteInputs> inputs = managed_write_inputs(*this);
  if (!inputs) return std::move(inputs).take_error();
  Result<OpenClawProfileApplyResult> written =
      write_profile_exclusively(ProfileTool::kOpenClaw, [&] {
        return write_managed_openclaw_profile(inputs->plan, inputs->session_token,
                                              openclaw_home());
      });
  if (!written) return written;
  Status logged = append_orchestrator_log(
      inputs->log_path, "openclaw-profile applied provider=" + written->provider_id +
                            " plan=" + written->plan + " model=" + written->model +
                            " config=" + written->config_path +
                            " api_key_visible=" + flag_text(written->api_key_visible));
  if (!logged) return std::move(logged).take_error();
  Status stored = store_openclaw_profile(*this, *written);
  if (!stored) return std::move(stored).take_error();
  return written;
}

Result<MarketProfileApplyResult> Orchestrator::apply_current_market_profile(
    std::string_view app_id) const {
  Result<ManagedWriteInputs> inputs = managed_write_inputs(*this);
  if (!inputs) return std::move(inputs).take_error();
  Result<MarketProfileApplyResult> written =
      write_profile_exclusively(market_profile_tool(app_id), [&] {
        return write_managed_market_profile(app_id, inputs->plan, inputs->session_token);
      });
  if (!written) return written;
  MarketProfileApplyResult completed =
      completed_from_bundle(installer_operations(), std::move(written).value());
  std::string line = "market-profile applied app=" + completed.app_id +
                     " provider=tovimera plan=" + completed.profile + " model=" + completed.model +
                     " config_dir=" + completed.config_dir +
                     " api_key_visible=" + flag_text(completed.api_key_visible);
  if (completed.managed_command) line += " command=" + *completed.managed_command;
  Status logged = append_orchestrator_log(inputs->log_path, line);
  if (!logged) return std::move(logged).take_error();
  return completed;
}

Result<OpenClawCustomProfileApplyResult> Orchestrator::apply_custom_openclaw_profile(
    std::string_view provider_id, std::string_view model, std::string_view base_url,
    std::string_view api_key, std::string_view api_mode) const {
  Result<std::filesystem::path> log_path = copied_log_path(*this);
  if (!log_path) return std::move(log_path).take_error();
  const OpenClawCustomProfileRequest request{std::string(provider_id), std::string(model),
                                             std::string(base_url), std::string(api_key),
                                             std::string(api_mode)};
  Result<OpenClawCustomProfileApplyResult> written =
      write_profile_exclusively(ProfileTool::kOpenClaw, [&] {
        return write_custom_openclaw_profile(request, openclaw_home());
      });
  if (!written) return written;
  Status logged = append_orchestrator_log(
      *log_path, "openclaw custom profile applied provider=" + written->provider_id +
                     " model=" + written->model + " config=" + written->config_path +
                     " api_key_visible=" + flag_text(written->api_key_visible));
  if (!logged) return std::move(logged).take_error();
  // OpenClaw no longer runs on a managed profile.
  Status cleared = store_openclaw_profile(*this, std::nullopt);
  if (!cleared) return std::move(cleared).take_error();
  return written;
}

Result<MarketCustomProfileApplyResult> Orchestrator::apply_custom_market_profile(
    std::string_view app_id, std::string_view provider_id, std::string_view model,
    std::string_view base_url, std::string_view api_key, std::string_view protocol) const {
  Result<std::string> app = normalize_market_app_id(app_id);
  if (!app) return std::move(app).take_error();
  if (*app == "dravik") return Error{ErrorCode::kRefused, kDravikCustomRefusal};
  Result<std::filesystem::path> log_path = copied_log_path(*this);
  if (!log_path) return std::move(log_path).take_error();
  // The writer reads the id as received, by its own rule.
  const MarketCustomProfileRequest request{std::string(app_id),   std::string(provider_id),
                                           std::string(model),    std::string(base_url),
                                           std::string(api_key),  std::string(protocol)};
  Result<MarketCustomProfileApplyResult> written = write_profile_exclusively(
      market_profile_tool(app_id), [&] { return write_custom_market_profile(request); });
  if (!written) return written;
  Status logged = append_orchestrator_log(
      *log_path, "market custom profile applied app=" + written->app_id +
                     " provider=" + written->provider_id + " model=" + written->model +
                     " config_dir=" + written->config_dir +
                     " api_key_visible=" + flag_text(written->api_key_visible));
  if (!logged) return std::move(logged).take_error();
  return written;
}

Status Orchestrator::refresh_codex_profile(std::string_view reason) const {
  Result<SwitchCoreResult> applied = apply_current_codex_profile();
  if (applied) return ok_status();
  // Whatever the refusal (signed out, a personal configuration, a file
  // error), the user's own files stay as they are and the caller goes on.
  return log_under_lock(*this, "codex profile refresh skipped during " + std::string(reason) +
                                  " to protect personal config: " + applied.error());
}

}  // namespace tovimera
