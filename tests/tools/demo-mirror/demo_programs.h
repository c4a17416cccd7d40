// What the demo bundles hold: small POSIX scripts that stand in for each
// app's program and installer, doing on this platform what the real ones
// would leave behind (a program where the app's detection and uninstall look,
// a shim for Hermes Agent), and artwork of the project's own. None of it is
// any maker's real software.
#ifndef TOVIMERA_TOOLS_DEMO_MIRROR_DEMO_PROGRAMS_H_
#define TOVIMERA_TOOLS_DEMO_MIRROR_DEMO_PROGRAMS_H_

#include <string>
#include <string_view>

namespace tovimera {

// The file in the home folder where every demo program notes its starts.
inline constexpr std::string_view kDemoLaunchLogName = "tovimera-demo-launches.log";

// A square SVG icon: `initials` on a rounded tile of `colour` ("#rrggbb").
std::string demo_icon_svg(std::string_view initials, std::string_view colour);

// The stand-in program of `display_name`: "--version" prints `version`;
// anything else appends "<time> <display_name> (demo) started [args]" to
// kDemoLaunchLogName in $HOME, and the program ends.
std::string demo_program_script(std::string_view display_name, std::string_view version);

// A setup program that writes `program` (mode 0755) and `icon` into
// $LOCALAPPDATA/Programs/<folder>, as <program_name> and icon.svg: where the
// app's own installer puts it, so its detection finds it and its uninstall
// removes it. Fails without LOCALAPPDATA.
std::string demo_setup_program_script(std::string_view display_name, std::string_view folder,
                                      std::string_view program_name, std::string_view program,
                                      std::string_view icon);

// The Hermes Agent archive: its top-level install script (the system runs
// it with "-MirrorBase <base>"), which copies the runtime and icon out of the
// staging folder into $LOCALAPPDATA/TOVIMERA/hermes-agent/runtime and puts
// the shim in $LOCALAPPDATA/TOVIMERA/bin; and that shim, which runs the
// runtime found from its own place.
inline constexpr std::string_view kDemoHermesRuntimeName = "hermes-agent";
inline constexpr std::string_view kDemoHermesShimName = "hermes.cmd";
std::string demo_hermes_install_script();
std::string demo_hermes_shim_script();

// The demo Codex package's AppxManifest.xml: the package name the system
// installs and queries ("OpenAI.Codex") under a publisher of the project's
// own, architecture neutral, with the program app\Codex.exe behind the
// execution alias Codex.exe and the logo Assets\codex.svg.
inline constexpr std::string_view kDemoCodexProgramEntry = "app/Codex.exe";
inline constexpr std::string_view kDemoCodexLogoEntry = "Assets/codex.svg";
std::string demo_codex_appx_manifest();

}  // namespace tovimera

#endif  // TOVIMERA_TOOLS_DEMO_MIRROR_DEMO_PROGRAMS_H_
