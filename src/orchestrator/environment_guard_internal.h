// The environment guard's steps, open to its tests: the blocked lists, the
// readers of the Windows tools' output and the comparison of listed names.
#ifndef TOVIMERA_ORCHESTRATOR_ENVIRONMENT_GUARD_INTERNAL_H_
#define TOVIMERA_ORCHESTRATOR_ENVIRONMENT_GUARD_INTERNAL_H_

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "orchestrator/environment_check_result.h"

namespace tovimera {

inline constexpr std::array<std::string_view, 9> DEFAULT_BLOCKED_PROCESSES = {
    "QQPCMgr.exe", "QQPCRTP.exe",     "QQPCTray.exe",
    "QQPCNetFlow.exe", "QQPCRealTimeSpeedup.exe", "QQSysMonX64.exe",
    "qmbsrv.exe",  "TsQBDrv.exe",     "XLWFP.exe"};

inline constexpr std::array<std::string_view, 5> DEFAULT_BLOCKED_DRIVERS = {
    "TSSysKit", "QQSysMonX64", "qmbsrv", "TsQBDrv", "XLWFP"};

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

#endif  // TOVIMERA_ORCHESTRATOR_ENVIRONMENT_GUARD_INTERNAL_H_
