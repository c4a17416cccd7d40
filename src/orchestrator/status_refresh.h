// The parts of the status that every `get_status` brings up to date: the app
// bundles (rescanned at most once per window, without the state lock) and
// the managed services (reaped and listed on every call).
#ifndef TOVIMERA_ORCHESTRATOR_STATUS_REFRESH_H_
#define TOVIMERA_ORCHESTRATOR_STATUS_REFRESH_H_

#include <array>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "market/bundle_digest_cache.h"
#include "market/bundle_status.h"
#include "orchestrator/managed_service_spec.h"
#include "orchestrator/runtime_status.h"
#include "platform/installer_operations.h"
#include "platform/process.h"

namespace tovimera {

// The market apps a status rescan covers, in this order.
inline constexpr std::array<std::string_view, 3> kRescannedMarketApps = {"claude_code",
                                                                         "hermes_agent", "dravik"};

// The inspected status of each app, in order; an app whose ManagedBundleSpec or
// inspection fails is left out. Never fails.
std::vector<ManagedAppBundleStatus> collect_market_bundle_statuses(
    InstallerOperations& operations, BundleDigestCache& digests,
    std::span<const std::string_view> app_ids);

// Tests every tracked service without waiting: one that exited is logged
// with its exit status and removed, one that cannot be tested is logged with
// the failure and removed; log failures are ignored. A removed process is
// not touched; one that exited leaving others of its group running moves to
// `lingering_groups`, so that stop can still end the group. The caller
// holds the state.
void reap_exited_services(std::map<std::string, ChildProcess>& children,
                          std::map<std::string, ChildProcess>& lingering_groups,
                          const std::filesystem::path& log_path);

// The command the status shows for a service: the proxy-core plan's and the
// Codex bundle's command when there is one, OpenClaw's only while its bundle
// is enabled ("optional disabled" otherwise), else the ManagedServiceSpec's command.
std::string shown_service_command(const ManagedServiceSpec& spec, const RuntimeStatus& status);

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_STATUS_REFRESH_H_
