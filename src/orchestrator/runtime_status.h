// The status snapshot most commands answer with. The orchestrator keeps one
// current inside its locked state and hands out copies; the page renders
// every view from it. The session token never appears: the account part
// says only whether one is held.
#ifndef TOVIMERA_ORCHESTRATOR_RUNTIME_STATUS_H_
#define TOVIMERA_ORCHESTRATOR_RUNTIME_STATUS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "account/account_runtime_status.h"
#include "account/recharge_receipt.h"
#include "codex/codex_history_status.h"
#include "common/json_record.h"
#include "market/bundle_status.h"
#include "orchestrator/environment_check_result.h"
#include "orchestrator/proxy_core.h"
#include "profiles/openclaw_profile_records.h"

namespace tovimera {

// Run state of the managed services: a bare name, or {"Error": text}.
struct ServiceState {
  enum class Kind { Stopped, Starting, Running, Stopping, Error };

  Kind kind = Kind::Stopped;
  std::string error_message;  // only for Kind::Error

  static ServiceState error(std::string message) { return {Kind::Error, std::move(message)}; }
  bool operator==(const ServiceState&) const = default;
  Json to_json() const;
};

struct ManagedServiceStatus {
  std::string name;
  bool running = false;
  std::optional<uint32_t> pid;
  // The command line as one text.
  std::string command;

  Json to_json() const;
};

struct RuntimeStatus {
  ServiceState state;
  int64_t quota_remaining = 0;
  bool authenticated = false;
  std::optional<AccountRuntimeStatus> account;
  std::optional<RechargeReceipt> last_recharge;
  std::optional<EnvironmentCheckResult> environment;
  std::optional<ProxyCoreApplyResult> proxy_core;
  std::optional<ManagedAppBundleStatus> codex_bundle;
  std::optional<ManagedAppBundleStatus> openclaw_bundle;
  std::vector<ManagedAppBundleStatus> market_bundles;
  std::optional<OpenClawProfileApplyResult> openclaw_profile;
  std::optional<CodexHistoryStatus> codex_history;
  std::vector<ManagedServiceStatus> managed_services;
  std::string log_path;
  // The active plan; held for the commands, never written to JSON.
  std::string active_profile = "free";

  Json to_json() const;
};

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_RUNTIME_STATUS_H_
