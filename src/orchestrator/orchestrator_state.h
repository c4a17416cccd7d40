// The one runtime state of the system, kept behind the orchestrator's lock:
// the status snapshot every reply copies, the signed-in account, the
// tracked service processes, where the log goes and when the bundles were
// last rescanned. Nothing outside the lock keeps a reference into it.
#ifndef TOVIMERA_ORCHESTRATOR_ORCHESTRATOR_STATE_H_
#define TOVIMERA_ORCHESTRATOR_ORCHESTRATOR_STATE_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_session.h"
#include "market/bundle_status.h"
#include "orchestrator/runtime_status.h"
#include "orchestrator/wall_clock.h"
#include "platform/process.h"

namespace tovimera {

struct OrchestratorState {
  // Stopped, quota 0, signed out, empty lists, plan "free", the log path as
  // text; no session, no children or lingering groups, never rescanned.
  explicit OrchestratorState(std::filesystem::path log_file);

  RuntimeStatus status;
  // Fixed at construction.
  std::filesystem::path log_path;
  // Absent while signed out; set with `authenticated` and `account`.
  std::optional<AccountSession> session;
  // The tracked services by name, only processes this state started; an
  // entry removed closes its handles and leaves the process alone.
  std::map<std::string, ChildProcess> children;
  // Tracked services whose leader was reaped from `children` while others
  // of its process group ran on (a launcher whose work goes on). The ended
  // leader is never waited for here, so the group's id stays theirs until
  // stop, or the service's next start, ends the group.
  std::map<std::string, ChildProcess> lingering_groups;
  // The end of the last bundle rescan.
  std::optional<WallTime> last_bundle_refresh;
  // How often the apps' files were changed outside a rescan (a market task
  // ended), and that count as the last rescan began: while they differ the
  // stored bundles may be out of date, whatever the window says.
  uint64_t bundle_changes = 0;
  uint64_t bundle_changes_scanned = 0;

  // Puts one freshly inspected bundle into the status: "openclaw" is
  // dropped, "codex" replaces the Codex bundle, any other id replaces the
  // first market bundle with the bundle's own app id, or is appended.
  void store_bundle_status(std::string_view app_id, ManagedAppBundleStatus bundle);

  // Stores one account answer: signed in, its plan active, its quota and
  // account snapshot shown, the session replacing the previous one. The
  // last recharge receipt is left as it is. The caller holds the state.
  void apply_account_session(AccountSession answer);
};

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_ORCHESTRATOR_STATE_H_
