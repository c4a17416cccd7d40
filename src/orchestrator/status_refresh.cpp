/*
 * Keeps the status snapshot current. get_status decides under the lock whether a bundle rescan is
 * due, runs the Codex, OpenClaw and market inspections without the lock, then stores their results
 * and rebuilds the service list. Rebuilding first reaps exited children and moves ended leaders
 * whose group runs on into lingering_groups. It then lists every configured service with its shown
 * command and, for a live child, its pid. note_bundles_changed bumps a counter that makes the next
 * get_status rescan.
 */
#include "orchestrator/status_refresh.h"

#include <optional>
#include <utility>

#include "codex/codex_history.h"
#include "market/app_catalogue.h"
#include "market/bundle_inspection.h"
#include "market/powershell_invocation.h"
#include "orchestrator/orchestrator.h"
#include "orchestrator/orchestrator_log.h"

namespace tovimera {
namespace {

// What one rescan found; a failed Codex or OpenClaw inspection is absent.
struct BundleScan {
  std::optional<ManagedAppBundleStatus> codex;
  std::optional<ManagedAppBundleStatus> openclaw;
  std::vector<ManagedAppBundleStatus> market;
};

// A failed inspection becomes absent, so get_status keeps the previously stored status instead of
// clearing it.
std::optional<ManagedAppBundleStatus> inspected_or_none(Result<ManagedAppBundleStatus> inspected) {
  if (!inspected) return std::nullopt;
  return std::move(inspected).value();
}

BundleScan scan_bundles(InstallerOperations& operations, BundleDigestCache& digests) {
  BundleScan scan;
  scan.codex = inspected_or_none(
      inspect_bundle_reusing_digests(operations, codex_bundle_spec(), digests));
  // OpenClaw's own settings decide whether it still counts as enabled.
  scan.openclaw = inspected_or_none(
      inspect_bundle_reusing_digests(operations, openclaw_bundle_spec(false), digests));
  // A market app that fails is left out of the list rather than making the whole list absent.
  scan.market = collect_market_bundle_statuses(operations, digests, kRescannedMarketApps);
  return scan;
}

// The exit test counts as running only when it says so; a failing test is
// not logged here (the reaping just before has done that).
bool still_running(ChildProcess& child) {
  Result<std::optional<int>> exit_code = child.try_exit_code();
  return exit_code && !exit_code->has_value();
}

}  // namespace

std::vector<ManagedAppBundleStatus> collect_market_bundle_statuses(
    InstallerOperations& operations, BundleDigestCache& digests,
    std::span<const std::string_view> app_ids) {
  std::vector<ManagedAppBundleStatus> statuses;
  statuses.reserve(4);
  for (std::string_view app_id : app_ids) {
    // Every market app is inspected as disabled. An id without a spec, or whose inspection fails,
    // is skipped without a log line.
    Result<ManagedBundleSpec> spec = market_bundle_spec(app_id, /*enabled=*/false);
    if (!spec) continue;
    Result<ManagedAppBundleStatus> inspected =
        inspect_bundle_reusing_digests(operations, std::move(spec).value(), digests);
    if (inspected) statuses.push_back(std::move(inspected).value());
  }
  return statuses;
}

void reap_exited_services(std::map<std::string, ChildProcess>& children,
                          std::map<std::string, ChildProcess>& lingering_groups,
                          const std::filesystem::path& log_path) {
  // erase returns the next iterator, so the loop advances by hand only past children that are
  // still running.
  for (auto entry = children.begin(); entry != children.end();) {
    const std::string& name = entry->first;
    Result<std::optional<int>> exit_code = entry->second.try_exit_code();
    // Running means the check succeeded and found no exit code. A failed check counts as ended, so
    // that child is removed too.
    if (exit_code && !exit_code->has_value()) {
      ++entry;
      continue;
    }
    const std::string line = exit_code ? name + " exited with " + exit_status_text(**exit_code)
                                       : name + " status check failed: " + exit_code.error();
    // The status goes on whether or not the line could be written.
    static_cast<void>(append_orchestrator_log(log_path, line));
    // Only a child whose exit code was read can move to lingering_groups; one whose check failed
    // drops out of tracking. insert_or_assign replaces an earlier entry under the same name.
    if (exit_code && entry->second.leaves_group_running()) {
      lingering_groups.insert_or_assign(name, std::move(entry->second));
    }
    entry = children.erase(entry);
  }
}

// Uses the plan's command and the inspected Codex command once they are stored, else the spec's.
// OpenClaw shows its command only when it is inspected and enabled, otherwise the fixed text.
std::string shown_service_command(const ManagedServiceSpec& spec, const RuntimeStatus& status) {
  if (spec.name == "proxy-core" && status.proxy_core) {
    return command_display_text(status.proxy_core->command);
  }
  if (spec.name == "codex-bundle" && status.codex_bundle) {
    return command_display_text(status.codex_bundle->command);
  }
  if (spec.name == "openclaw-bundle") {
    if (status.openclaw_bundle && status.openclaw_bundle->enabled) {
      return command_display_text(status.openclaw_bundle->command);
    }
    return "optional disabled";
  }
  return command_display_text(spec.command());
}

Result<RuntimeStatus> Orchestrator::get_status() const {
  bool rescan = false;
  uint64_t changes = 0;
  {
    Result<StateAccess> state = lock_state();
    if (!state) return std::move(state).take_error();
    changes = (*state)->bundle_changes;
    // A rescan is due when bundle_rescan_due accepts the last refresh time, or when a change has
    // been noted since the last scan. For example, bundle_changes 3 against bundle_changes_scanned
    // 2 forces one.
    rescan = bundle_rescan_due((*state)->last_bundle_refresh, clock_()) ||
             changes != (*state)->bundle_changes_scanned;
  }

  // Inspections hash files and may query the system: never under the lock.
  // A market worker may store bundles meanwhile; the rescan overwrites them.
  std::optional<BundleScan> scan;
  if (rescan) scan = scan_bundles(*installer_operations_, *bundle_digests_);

  Result<StateAccess> locked = lock_state();
  if (!locked) return std::move(locked).take_error();
  OrchestratorState& state = **locked;
  if (scan) {
    if (scan->codex) state.status.codex_bundle = std::move(scan->codex);
    if (scan->openclaw) state.status.openclaw_bundle = std::move(scan->openclaw);
    // Unlike Codex and OpenClaw, the market list is replaced outright, even by an empty one.
    state.status.market_bundles = std::move(scan->market);
    state.last_bundle_refresh = clock_();
    // A change noted while this scan ran is not in it: the next call scans.
    state.bundle_changes_scanned = changes;
  }
  refresh_managed_services(state);
  return state.status;
}

void Orchestrator::note_bundles_changed() const {
  Result<StateAccess> state = lock_state();
  if (state) ++(*state)->bundle_changes;
}

void Orchestrator::refresh_managed_services(OrchestratorState& state) const {
  reap_exited_services(state.children, state.lingering_groups, state.log_path);
  std::vector<ManagedServiceStatus> listed;
  for (const ManagedServiceSpec& spec : services()) {
    ManagedServiceStatus service{spec.name, false, std::nullopt,
                                 shown_service_command(spec, state.status)};
    // Children left after reaping are checked again, so one that ends between the two checks is
    // listed as not running. Entries in lingering_groups are never listed as running.
    if (auto child = state.children.find(spec.name);
        child != state.children.end() && still_running(child->second)) {
      service.running = true;
      service.pid = child->second.pid();
    }
    listed.push_back(std::move(service));
  }
  state.status.managed_services = std::move(listed);
}

Status Orchestrator::refresh_codex_history(std::string_view source) const {
  // The scan runs before the lock is taken. If the log line fails, the scan is discarded and the
  // stored history stays as it was.
  CodexHistoryStatus scan = scan_codex_history();
  Result<StateAccess> locked = lock_state();
  if (!locked) return std::move(locked).take_error();
  OrchestratorState& state = **locked;
  Status logged = append_orchestrator_log(
      state.log_path, "codex-history refreshed source=" + std::string(source) +
                          " sessions=" + std::to_string(scan.active_session_files) +
                          " archived=" + std::to_string(scan.archived_session_files) +
                          " missing_providers=" +
                          std::to_string(scan.missing_history_providers.size()));
  if (!logged) return logged;
  state.status.codex_history = std::move(scan);
  return ok_status();
}

}  // namespace tovimera
