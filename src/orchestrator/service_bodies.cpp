// The start and stop commands and the managed services behind them. `start`
// walks a fixed order of steps, each slow one (the environment check, the
// proxy-core plan, the Codex profile, the bundle inspections, the history
// scan) with the state released, and stores and logs each result in a short
// hold. From the moment the state reads Starting (or Stopping) every way out
// but a broken lock leaves it Running (Stopped) or Error with the text the
// command returns.
#include <optional>
#include <string>
#include <utility>

#include "market/app_catalogue.h"
#include "market/bundle_inspection.h"
#include "market/powershell_invocation.h"
#include "orchestrator/body_log.h"
#include "orchestrator/detached_launch.h"
#include "orchestrator/orchestrator.h"
#include "orchestrator/orchestrator_log.h"
#include "orchestrator/proxy_core.h"
#include "orchestrator/tracked_service.h"

namespace tovimera {
namespace {

using Kind = ServiceState::Kind;

constexpr const char* kCodexInstallerPrepared =
    "Codex 安装器已准备完成，请先在应用市场打开并完成系统安装引导，然后再启动托米拉。";
constexpr const char* kCodexRequired = "Codex 是必装组件，请先在应用市场下载安装 Codex。";

// A start or stop that began and failed: Error with the text it returns.
Error end_in_error(OrchestratorState& state, Error error) {
  state.status.state = ServiceState::error(error.text);
  return error;
}

Error end_in_error(const Orchestrator& orchestrator, Error error) {
  Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
  if (!state) return std::move(state).take_error();
  return end_in_error(**state, std::move(error));
}

// A refusal of `start`: Error with its text, and `line` logged. When the
// line cannot be written the state keeps the refusal and the write's text
// is returned.
Error refuse_start(OrchestratorState& state, std::string refusal, std::string_view line) {
  state.status.state = ServiceState::error(refusal);
  Status logged = append_orchestrator_log(state.log_path, line);
  if (!logged) return std::move(logged).take_error();
  return Error{ErrorCode::kRefused, std::move(refusal)};
}

Error refuse_start(const Orchestrator& orchestrator, const std::string& refusal) {
  Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
  if (!state) return std::move(state).take_error();
  return refuse_start(**state, refusal, refusal);
}

// A progress line of a running start or stop; a failed write ends it.
Status log_progress(OrchestratorState& state, std::string_view line) {
  Status logged = append_orchestrator_log(state.log_path, line);
  if (!logged) return end_in_error(state, std::move(logged).take_error());
  return ok_status();
}

std::string bundle_flags_text(const ManagedAppBundleStatus& bundle) {
  return " installed=" + flag_text(bundle.installed) + " verified=" + flag_text(bundle.verified) +
         " fallback=" + flag_text(bundle.fallback) +
         " command=" + command_display_text(bundle.command);
}

// The environment guard, run without the lock; its result is stored
// whether or not it lets the start go on.
Status pass_environment_guard(const Orchestrator& orchestrator) {
  EnvironmentCheckResult checked = orchestrator.environment_check().call();
  Result<Orchestrator::StateAccess> locked = orchestrator.lock_state();
  if (!locked) return std::move(locked).take_error();
  OrchestratorState& state = **locked;
  state.status.environment = checked;
  if (checked.supported) return ok_status();
  return refuse_start(state, checked.message,
                      "environment rejected startup risks=" + std::to_string(checked.risks.size()));
}

Status apply_proxy_core_plan(const Orchestrator& orchestrator) {
  Result<ProxyCoreApplyResult> plan = load_proxy_core_plan();
  if (!plan) return end_in_error(orchestrator, std::move(plan).take_error());
  Result<Orchestrator::StateAccess> locked = orchestrator.lock_state();
  if (!locked) return std::move(locked).take_error();
  OrchestratorState& state = **locked;
  Status logged = log_progress(
      state, "proxy-core policy applied config=" + plan->config_path +
                 " codex_only=" + flag_text(plan->policy.codex_only) +
                 " native_frontend_visible=" + flag_text(plan->policy.native_frontend_visible) +
                 " installed=" + flag_text(plan->installed) +
                 " verified=" + flag_text(plan->verified) +
                 " fallback=" + flag_text(plan->fallback) +
                 " command=" + command_display_text(plan->command));
  if (!logged) return logged;
  state.status.proxy_core = std::move(plan).value();
  return ok_status();
}

// The Codex status stored earlier when it can be launched as it stands; a
// broken lock counts as nothing stored.
std::optional<ManagedAppBundleStatus> launchable_cached_codex(const Orchestrator& orchestrator) {
  Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
  if (!state || !(*state)->status.codex_bundle) return std::nullopt;
  if (!is_launchable(*(*state)->status.codex_bundle)) return std::nullopt;
  return (*state)->status.codex_bundle;
}

// The Codex app the start launches: the cached status or a fresh
// inspection; an app that cannot be launched refuses the start.
Result<ManagedAppBundleStatus> launch_ready_codex(const Orchestrator& orchestrator) {
  std::optional<ManagedAppBundleStatus> codex = launchable_cached_codex(orchestrator);
  if (!codex) {
    Result<ManagedAppBundleStatus> inspected =
        inspect_codex_bundle(orchestrator.installer_operations());
    if (!inspected) {
      return refuse_start(orchestrator, "failed to inspect codex-bundle: " + inspected.error());
    }
    codex = std::move(inspected).value();
  }
  Result<Orchestrator::StateAccess> locked = orchestrator.lock_state();
  if (!locked) return std::move(locked).take_error();
  OrchestratorState& state = **locked;
  if (!is_launchable(*codex)) {
    state.status.codex_bundle = codex;
    const std::string refusal =
        codex->prepared && codex->verified ? kCodexInstallerPrepared : kCodexRequired;
    return refuse_start(state, refusal, refusal);
  }
  Status logged =
      log_progress(state, "codex-bundle ready version=" + codex->version + bundle_flags_text(*codex));
  if (!logged) return std::move(logged).take_error();
  state.status.codex_bundle = codex;
  return std::move(codex).value();
}

Status record_openclaw_bundle(const Orchestrator& orchestrator) {
  Result<ManagedAppBundleStatus> openclaw =
      inspect_openclaw_bundle(orchestrator.installer_operations());
  if (!openclaw) return end_in_error(orchestrator, std::move(openclaw).take_error());
  Result<Orchestrator::StateAccess> locked = orchestrator.lock_state();
  if (!locked) return std::move(locked).take_error();
  OrchestratorState& state = **locked;
  Status logged = log_progress(state, "openclaw-bundle inspected enabled=" +
                                          flag_text(openclaw->enabled) +
                                          bundle_flags_text(*openclaw));
  if (!logged) return logged;
  state.status.openclaw_bundle = std::move(openclaw).value();
  return ok_status();
}

// Launches in order; the first failure stops what was started and ends the
// start with the service's name.
Status launch_services(const Orchestrator& orchestrator,
                       const std::vector<ServiceLaunch>& launches) {
  for (const ServiceLaunch& launch : launches) {
    Status started = orchestrator.start_service(launch);
    if (started) continue;
    // What could not be stopped shows in the log; the start's own failure
    // is what the user needs to see.
    static_cast<void>(orchestrator.stop_services());
    const std::string refusal = "failed to start " + launch.name + ": " + started.error();
    return refuse_start(orchestrator, refusal);
  }
  return ok_status();
}

// Steps of `start` after the state reads Starting, up to the running
// services.
Status bring_up(const Orchestrator& orchestrator) {
  if (Status passed = pass_environment_guard(orchestrator); !passed) return passed;
  if (Status planned = apply_proxy_core_plan(orchestrator); !planned) return planned;
  if (Result<SwitchCoreResult> profile = orchestrator.apply_current_codex_profile(); !profile) {
    return end_in_error(orchestrator, std::move(profile).take_error());
  }
  Result<ManagedAppBundleStatus> codex = launch_ready_codex(orchestrator);
  if (!codex) return std::move(codex).take_error();
  if (Status recorded = record_openclaw_bundle(orchestrator); !recorded) return recorded;
  if (Status history = orchestrator.refresh_codex_history("startup"); !history) {
    return end_in_error(orchestrator, std::move(history).take_error());
  }
  return launch_services(orchestrator, orchestrator.plan_service_launches(*codex));
}

// The last hold of a start or stop: the final state, the service list, the
// line; a failed write leaves the state as set and is the reply.
Result<RuntimeStatus> settle(const Orchestrator& orchestrator, Kind kind, std::string_view line) {
  Result<Orchestrator::StateAccess> locked = orchestrator.lock_state();
  if (!locked) return std::move(locked).take_error();
  OrchestratorState& state = **locked;
  state.status.state = ServiceState{kind, ""};
  orchestrator.refresh_managed_services(state);
  Status logged = append_orchestrator_log(state.log_path, line);
  if (!logged) return std::move(logged).take_error();
  return state.status;
}

// Takes the child recorded under `name` out of the state, a running one or
// the ended leader of a group that runs on, and logs what happens to it;
// nothing when none is recorded.
Result<std::optional<ChildProcess>> take_tracked_child(const Orchestrator& orchestrator,
                                                       const std::string& name) {
  Result<Orchestrator::StateAccess> locked = orchestrator.lock_state();
  if (!locked) return std::move(locked).take_error();
  OrchestratorState& state = **locked;
  auto entry = state.children.extract(name);
  if (entry.empty()) entry = state.lingering_groups.extract(name);
  if (entry.empty()) {
    Status logged = append_orchestrator_log(state.log_path, name + " was already stopped");
    if (!logged) return std::move(logged).take_error();
    return std::optional<ChildProcess>();
  }
  // On a failed write the process is released as it runs.
  Status logged = append_orchestrator_log(
      state.log_path, "stopping " + name + " with pid " + std::to_string(entry.mapped().pid()));
  if (!logged) return std::move(logged).take_error();
  return std::optional<ChildProcess>(std::move(entry.mapped()));
}

}  // namespace

Result<RuntimeStatus> Orchestrator::start() const {
  {
    Result<StateAccess> locked = lock_state();
    if (!locked) return std::move(locked).take_error();
    OrchestratorState& state = **locked;
    if (!state.status.authenticated) return Error{std::string(kPleaseLoginFirst)};
    const Kind kind = state.status.state.kind;
    if (kind == Kind::Starting || kind == Kind::Running) return state.status;
    state.status.state = ServiceState{Kind::Starting, ""};
    if (Status logged = log_progress(state, "start requested"); !logged) {
      return std::move(logged).take_error();
    }
  }
  if (Status up = bring_up(*this); !up) return std::move(up).take_error();
  return settle(*this, Kind::Running, "all managed services are running");
}

Result<RuntimeStatus> Orchestrator::stop() const {
  {
    Result<StateAccess> locked = lock_state();
    if (!locked) return std::move(locked).take_error();
    OrchestratorState& state = **locked;
    const Kind kind = state.status.state.kind;
    if (kind == Kind::Stopped || kind == Kind::Stopping) return state.status;
    state.status.state = ServiceState{Kind::Stopping, ""};
    if (Status logged = log_progress(state, "stop requested"); !logged) {
      return std::move(logged).take_error();
    }
  }
  if (Status stopped = stop_services(); !stopped) {
    return end_in_error(*this, std::move(stopped).take_error());
  }
  return settle(*this, Kind::Stopped, "all managed services are stopped");
}

std::vector<ServiceLaunch> Orchestrator::plan_service_launches(
    const ManagedAppBundleStatus& codex) const {
  std::optional<std::vector<std::string>> proxy_command;
  if (Result<StateAccess> state = lock_state(); state && (*state)->status.proxy_core) {
    proxy_command = (*state)->status.proxy_core->command;
  }
  std::vector<ServiceLaunch> launches;
  for (const ManagedServiceSpec& spec : services()) {
    if (auto launch = service_launch_for_spec(spec, proxy_command, codex.command)) {
      launches.push_back(std::move(*launch));
    }
  }
  return launches;
}

Status Orchestrator::start_service(const ServiceLaunch& launch) const {
  if (launch.command.empty()) return Error{launch.name + " has no configured command"};
  const std::string command = command_display_text(launch.command);
  if (is_detached_app_service(launch.name)) {
    Status logged = log_under_lock(*this, "launching " + launch.name + " with command: " + command);
    if (!logged) return logged;
    Result<uint32_t> pid = launch_detached_app(installer_operations(), launch.command);
    if (!pid) return std::move(pid).take_error();
    return log_under_lock(*this, launch.name + " launch requested pid=" + std::to_string(*pid));
  }
  {
    Result<StateAccess> locked = lock_state();
    if (!locked) return std::move(locked).take_error();
    Result<bool> spawned = spawn_tracked_service(**locked, launch);
    if (!spawned) return std::move(spawned).take_error();
    if (!*spawned) return ok_status();
  }
  Result<StateAccess> locked = lock_state();
  if (!locked) return std::move(locked).take_error();
  return confirm_service_running(**locked, launch.name);
}

Status Orchestrator::stop_services() const {
  for (auto spec = services().rbegin(); spec != services().rend(); ++spec) {
    Result<std::optional<ChildProcess>> child = take_tracked_child(*this, spec->name);
    if (!child) return std::move(child).take_error();
    if (!child->has_value()) continue;
    Result<std::string> ended = end_tracked_service(spec->name, **child);
    if (!ended) return std::move(ended).take_error();
    if (Status logged = log_under_lock(*this, *ended); !logged) return logged;
  }
  return ok_status();
}

}  // namespace tovimera
