// Codex's Store package needs Windows 10 2004 (build 19041) or later. The
// check refuses only when the build is known to be older: an override in the
// environment, else the build number Windows reports; when neither gives a
// usable answer the install goes on and the package script checks again.
#ifndef TOVIMERA_MARKET_WINDOWS_BUILD_CHECK_H_
#define TOVIMERA_MARKET_WINDOWS_BUILD_CHECK_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/installer_operations.h"

namespace tovimera {

// powershell.exe -NoProfile -Command (Get-CimInstance Win32_OperatingSystem).BuildNumber:
// the one query that takes neither the execution-policy pair nor a hidden
// console.
WindowsCommand windows_build_query_command();

// "当前 Windows build <build> 不支持 Codex，..." : why Codex cannot be
// installed on that build.
std::string unsupported_windows_build_text(uint32_t build);

// The refusal text for a build below 19041, or nothing when Codex may be
// installed or the build cannot be learned. TOVIMERA_WINDOWS_BUILD_NUMBER,
// when it parses, is the build and no query runs.
std::optional<std::string> check_codex_windows_build(InstallerOperations& operations);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_WINDOWS_BUILD_CHECK_H_
