// The start-up environment guard: the managed environment refuses to start
// on a PC that runs security, monitoring or policy software known to conflict
// with its local proxy components. It only refuses; it never stops anything.
#ifndef TOVIMERA_ORCHESTRATOR_ENVIRONMENT_GUARD_H_
#define TOVIMERA_ORCHESTRATOR_ENVIRONMENT_GUARD_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/json_record.h"

namespace tovimera {

struct EnvironmentRisk {
  // A process's image name as listed, or "driver:" + a driver's service name.
  std::string process_name;
  std::string reason;

  Json to_json() const;
};

struct EnvironmentCheckResult {
  bool supported = true;
  std::string message;
  uint64_t shutdown_grace_seconds = 0;
  std::vector<EnvironmentRisk> risks;

  Json to_json() const;
};

inline constexpr std::array<std::string_view, 9> DEFAULT_BLOCKED_PROCESSES = {
    "QQPCMgr.exe", "QQPCRTP.exe",     "QQPCTray.exe",
    "QQPCNetFlow.exe", "QQPCRealTimeSpeedup.exe", "QQSysMonX64.exe",
    "qmbsrv.exe",  "TsQBDrv.exe",     "XLWFP.exe"};

inline constexpr std::array<std::string_view, 5> DEFAULT_BLOCKED_DRIVERS = {
    "TSSysKit", "QQSysMonX64", "qmbsrv", "TsQBDrv", "XLWFP"};

// Lists the running processes and loaded drivers and compares them with the
// blocked lists. Never fails: a list that cannot be read contributes nothing.
EnvironmentCheckResult check_environment();

// The orchestrator's check, kept behind a callable so that the orchestrator
// does not depend on how the check is made.
struct EnvironmentCheck {
  EnvironmentCheckResult call() const { return check_environment(); }
};

// The comparison of already listed names with the blocked lists (defaults
// plus TOVIMERA_BLOCKED_PROCESSES / TOVIMERA_BLOCKED_DRIVERS): risks sorted by
// name, byte by byte, neighbouring duplicates removed.
EnvironmentCheckResult evaluate_environment(const std::vector<std::string>& running_processes,
                                            const std::vector<std::string>& listed_drivers);

// The defaults, then the variable's comma-separated entries, trimmed, empty
// ones dropped, duplicates kept.
std::vector<std::string> blocked_name_list(std::span<const std::string_view> defaults,
                                           std::string_view variable);

// The image names of `tasklist /FO CSV` output and the service names of
// `sc.exe query` output: decoded as UTF-8 with invalid bytes replaced, split
// at line feeds (one carriage return before each dropped), empty names left
// out, in output order.
std::vector<std::string> tasklist_image_names(std::string_view output);
std::vector<std::string> sc_service_names(std::string_view output);

// The image name in the first, quoted CSV field of one `tasklist` line
// (possibly empty).
std::string parse_tasklist_image_name(std::string_view line);

// The name of a "SERVICE_NAME:" line of `sc.exe`; nothing for other lines.
std::optional<std::string> parse_sc_service_name(std::string_view line);

// The comparison form: trimmed, unquoted, without a folder part, ASCII lower
// case, without a trailing ".exe".
std::string normalize_process_name(std::string_view name);

std::optional<EnvironmentRisk> blocked_process_risk(
    const std::unordered_set<std::string>& blocked_processes, std::string_view image_name);
std::optional<EnvironmentRisk> blocked_driver_risk(
    const std::unordered_set<std::string>& blocked_drivers, std::string_view service_name);

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_ENVIRONMENT_GUARD_H_
