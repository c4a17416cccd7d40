// The install and launch commands of the page. They run on the UI thread and
// wait for downloads and installers with the state released; the state is
// taken only to store what they found and write their line. An app that
// cannot be started has its inspected status stored before the answer, so
// the page can show why.
#include <string>
#include <utility>

#include "market/app_catalogue.h"
#include "market/bundle_deployment.h"
#include "market/bundle_inspection.h"
#include "market/powershell_invocation.h"
#include "market/windows_build_check.h"
#include "orchestrator/body_log.h"
#include "orchestrator/detached_launch.h"
#include "orchestrator/market_app_id.h"
#include "orchestrator/orchestrator.h"
#include "orchestrator/orchestrator_log.h"
#include "profiles/market_profile.h"
#include "profiles/openclaw_profile.h"

namespace tovimera {
namespace {

// Why an app cannot be started: its installer waits to be run, or it is
// not there at all.
std::string not_launchable_text(std::string_view name, const ManagedAppBundleStatus& bundle) {
  if (bundle.prepared && bundle.verified) {
    return std::string(name) + " 安装器已准备完成，请先在应用市场完成系统安装引导。";
  }
  return std::string(name) + " 尚未安装，请先在应用市场安装。";
}

// The verified bundle of `spec`, fetched when need be, and its installer run.
Result<ManagedAppBundleStatus> install_bundle(InstallerOperations& operations,
                                              ManagedBundleSpec spec) {
  Result<ManagedAppBundleStatus> ensured = ensure_required_bundle(operations, std::move(spec));
  if (!ensured) return ensured;
  return deploy_bundle(operations, std::move(ensured).value());
}

// Where an inspected bundle goes in the status; OpenClaw has its own field.
void store_inspected(OrchestratorState& state, std::string_view app_id,
                     ManagedAppBundleStatus bundle) {
  if (app_id == "openclaw") {
    state.status.openclaw_bundle = std::move(bundle);
  } else {
    state.store_bundle_status(app_id, std::move(bundle));
  }
}

// The end of a launch command: a launchable app started and its line
// logged before the status is stored; any other stored first, then its
// refusal logged and returned.
Result<RuntimeStatus> launch_inspected(const Orchestrator& orchestrator, std::string_view app_id,
                                       std::string_view name, ManagedAppBundleStatus bundle) {
  if (!is_launchable(bundle)) {
    Result<Orchestrator::StateAccess> locked = orchestrator.lock_state();
    if (!locked) return std::move(locked).take_error();
    OrchestratorState& state = **locked;
    const std::string refusal = not_launchable_text(name, bundle);
    store_inspected(state, app_id, std::move(bundle));
    Status logged = append_orchestrator_log(state.log_path, refusal);
    if (!logged) return std::move(logged).take_error();
    return Error{ErrorCode::kRefused, refusal};
  }
  Result<uint32_t> pid = launch_detached_app(orchestrator.installer_operations(), bundle.command);
  if (!pid) return std::move(pid).take_error();
  Result<Orchestrator::StateAccess> locked = orchestrator.lock_state();
  if (!locked) return std::move(locked).take_error();
  OrchestratorState& state = **locked;
  Status logged = append_orchestrator_log(
      state.log_path, std::string(name) + " launch requested pid=" + std::to_string(*pid) +
                          " command=" + command_display_text(bundle.command));
  if (!logged) return std::move(logged).take_error();
  store_inspected(state, app_id, std::move(bundle));
  return state.status;
}

// Inspects Codex after writing its managed profile quietly; only a lock or
// log failure of that write stops the launch.
Result<ManagedAppBundleStatus> refreshed_codex(const Orchestrator& orchestrator) {
  if (orchestrator.is_authenticated()) {
    if (Status refreshed = orchestrator.refresh_codex_profile("launch_codex"); !refreshed) {
      return std::move(refreshed).take_error();
    }
  }
  return inspect_bundle(orchestrator.installer_operations(), codex_bundle_spec());
}

// Inspects a market app other than Codex and OpenClaw after refreshing its
// managed profile, when it has one; the refresh never stops the launch.
Result<ManagedAppBundleStatus> refreshed_market_app(const Orchestrator& orchestrator,
                                                    const std::string& app_id) {
  if (orchestrator.is_authenticated()) {
    Result<bool> managed = market_profile_is_managed(app_id);
    if (managed && *managed) static_cast<void>(orchestrator.apply_current_market_profile(app_id));
  }
  Result<ManagedBundleSpec> spec = market_bundle_spec(app_id, /*enabled=*/false);
  if (!spec) return std::move(spec).take_error();
  return inspect_bundle(orchestrator.installer_operations(), std::move(spec).value());
}

}  // namespace

Result<RuntimeStatus> Orchestrator::install_required_apps() const {
  if (std::optional<std::string> refusal = check_codex_windows_build(installer_operations())) {
    return Error{ErrorCode::kRefused, *refusal};
  }
  Result<ManagedAppBundleStatus> codex = install_bundle(installer_operations(), codex_bundle_spec());
  if (!codex) return std::move(codex).take_error();
  // OpenClaw is optional: only looked at here, never installed.
  Result<ManagedAppBundleStatus> openclaw =
      inspect_bundle(installer_operations(), openclaw_bundle_spec(/*enabled=*/false));
  if (!openclaw) return std::move(openclaw).take_error();
  if (is_authenticated()) {
    Result<SwitchCoreResult> profile = apply_current_codex_profile();
    if (!profile) return std::move(profile).take_error();
  }
  Result<StateAccess> locked = lock_state();
  if (!locked) return std::move(locked).take_error();
  OrchestratorState& state = **locked;
  Status logged = append_orchestrator_log(
      state.log_path, "required apps installed codex installed=" + flag_text(codex->installed) +
                          " verified=" + flag_text(codex->verified) +
                          " openclaw enabled=" + flag_text(openclaw->enabled));
  if (!logged) return std::move(logged).take_error();
  state.status.codex_bundle = std::move(codex).value();
  state.status.openclaw_bundle = std::move(openclaw).value();
  return state.status;
}

Result<RuntimeStatus> Orchestrator::install_openclaw() const {
  {
    Result<StateAccess> locked = lock_state();
    if (!locked) return std::move(locked).take_error();
    if (!(*locked)->session) return Error{std::string(kPleaseLoginFirst)};
  }
  Result<ManagedAppBundleStatus> openclaw =
      install_bundle(installer_operations(), openclaw_bundle_spec(/*enabled=*/true));
  if (!openclaw) return std::move(openclaw).take_error();
  Result<OpenClawProfileApplyResult> profile = apply_current_openclaw_profile();
  if (!profile) return std::move(profile).take_error();
  Result<StateAccess> locked = lock_state();
  if (!locked) return std::move(locked).take_error();
  OrchestratorState& state = **locked;
  Status logged = append_orchestrator_log(
      state.log_path, "openclaw install requested enabled=" + flag_text(openclaw->enabled) +
                          " installed=" + flag_text(openclaw->installed) +
                          " verified=" + flag_text(openclaw->verified));
  if (!logged) return std::move(logged).take_error();
  state.status.openclaw_bundle = std::move(openclaw).value();
  state.status.openclaw_profile = std::move(profile).value();
  return state.status;
}

Result<RuntimeStatus> Orchestrator::launch_openclaw() const {
  // A profile already in use is brought up to date; a failed write does
  // not keep the user from the app.
  if (is_authenticated() && openclaw_profile_is_managed()) {
    static_cast<void>(apply_current_openclaw_profile());
  }
  Result<ManagedAppBundleStatus> openclaw =
      inspect_bundle(installer_operations(), openclaw_bundle_spec(/*enabled=*/false));
  if (!openclaw) return std::move(openclaw).take_error();
  return launch_inspected(*this, "openclaw", "OpenClaw", std::move(openclaw).value());
}

Result<RuntimeStatus> Orchestrator::launch_market_app(std::string_view app_id) const {
  Result<std::string> app = normalize_market_app_id(app_id);
  if (!app) return std::move(app).take_error();
  if (*app == "openclaw") return launch_openclaw();
  Result<ManagedAppBundleStatus> bundle =
      *app == "codex" ? refreshed_codex(*this) : refreshed_market_app(*this, *app);
  if (!bundle) return std::move(bundle).take_error();
  const std::string name = bundle->display_name;
  return launch_inspected(*this, *app, name, std::move(bundle).value());
}

}  // namespace tovimera
