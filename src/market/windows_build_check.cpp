#include "market/windows_build_check.h"

#include "common/env.h"
#include "common/text.h"
#include "platform/installer_script_runs.h"

namespace tovimera {
namespace {

std::optional<uint32_t> queried_windows_build(InstallerOperations& operations) {
  const Result<ProcessOutput> answer = operations.query_windows_build(windows_build_query_command());
  if (!answer || answer->exit_code != 0) return std::nullopt;
  const std::string printed = lossy_utf8(answer->standard_output);
  return parse_windows_build_number(trim_white_space(printed));
}

}  // namespace

WindowsCommand windows_build_query_command() {
  return {"powershell.exe", "-NoProfile", "-Command",
          "(Get-CimInstance Win32_OperatingSystem).BuildNumber"};
}

std::optional<std::string> check_codex_windows_build(InstallerOperations& operations) {
  std::optional<uint32_t> build;
  if (const std::optional<std::string> override_text = optional_env("TOVIMERA_WINDOWS_BUILD_NUMBER")) {
    build = parse_windows_build_number(*override_text);
  }
  if (!build) build = queried_windows_build(operations);
  if (!build || *build >= kStorePackageMinimumBuild) return std::nullopt;
  return unsupported_windows_build_text(*build);
}

std::string unsupported_windows_build_text(uint32_t build) {
  return "当前 Windows build " + std::to_string(build) +
         " 不支持 Codex，需升级到 Windows 10 2004 / build 19041 或更高版本后再安装";
}

}  // namespace tovimera
