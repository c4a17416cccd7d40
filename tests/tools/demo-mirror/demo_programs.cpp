/*
 * Builds the text of each demo file as a string: an SVG icon, a POSIX sh program that logs its
 * starts, a setup script that writes that program and icon under $LOCALAPPDATA/Programs, an
 * install script and shim for the agent archive, and an appx manifest. Program text, icon text,
 * folder and file names reach the scripts through quoted(), so spaces or quotes in them arrive
 * unchanged. The setup script takes the outputs of demo_program_script and demo_icon_svg as its
 * arguments. The install script and shim use only the header's fixed runtime and shim names.
 */
#include "demo-mirror/demo_programs.h"

#include "platform/shell_quote.h"

namespace tovimera {
namespace {

// Makes the text a single literal shell word; the scripts put it right after a double-quoted
// prefix, as in "$folder/"'name', and the shell joins the two into one word.
std::string quoted(std::string_view text) { return shell_single_quoted(text); }

}  // namespace

// The 60 by 60 tile sits 2 units in from each edge of the 64 by 64 view box; with text-anchor
// middle at x=32 and a baseline at y=41, the 24-unit initials land near the centre.
std::string demo_icon_svg(std::string_view initials, std::string_view colour) {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)"
         "\n"
         R"(  <rect x="2" y="2" width="60" height="60" rx="14" fill=")" +
         std::string(colour) + R"("/>)" "\n"
         R"(  <text x="32" y="41" font-family="sans-serif" font-size="24" font-weight="bold" )"
         R"(fill="#ffffff" text-anchor="middle">)" +
         std::string(initials) + "</text>\n</svg>\n";
}

// A --version check exits 0 before anything is logged, so it leaves no log line. "${*:+ with $*}"
// is empty with no arguments, so started with "a b" the line ends "started with a b", and with
// none it ends "started". Each start appends one line through >>.
std::string demo_program_script(std::string_view display_name, std::string_view version) {
  // Every printed and logged name carries the " (demo)" suffix, e.g. "Notes" becomes "Notes
  // (demo)".
  const std::string name = std::string(display_name) + " (demo)";
  return "#!/bin/sh\n"
         "# " + name + ": a stand-in made by tovimera's demo mirror, not the real app.\n"
         "if [ \"${1:-}\" = --version ]; then\n"
         "  echo " + quoted(name + " " + std::string(version)) + "\n"
         "  exit 0\n"
         "fi\n"
         "printf '%s %s started%s\\n' \"$(date '+%Y-%m-%d %H:%M:%S')\" " + quoted(name) +
         " \"${*:+ with $*}\" >> \"$HOME/" + std::string(kDemoLaunchLogName) + "\"\n";
}

// With set -eu the script stops at the first failing command or unset variable, and
// ${LOCALAPPDATA:?} stops it when that variable is empty or unset. Folder "My App" gives
// "$LOCALAPPDATA/Programs/My App". printf '%s' writes the icon and program bytes with no added
// newline.
std::string demo_setup_program_script(std::string_view display_name, std::string_view folder,
                                      std::string_view program_name, std::string_view program,
                                      std::string_view icon) {
  // The program is written to "$program.part", made executable, then moved over the final name, so
  // the final path never holds a partly written or non-executable file.
  return "#!/bin/sh\n"
         "# Setup program of " + std::string(display_name) +
         " (demo), made by tovimera's demo mirror: installs the stand-in\n"
         "# program where the app's own installer would put it.\n"
         "set -eu\n"
         "folder=\"${LOCALAPPDATA:?LOCALAPPDATA is not set}/Programs/\"" + quoted(folder) + "\n"
         "program=\"$folder/\"" + quoted(program_name) + "\n"
         "mkdir -p \"$folder\"\n"
         "printf '%s' " + quoted(icon) + " > \"$folder/icon.svg\"\n"
         "printf '%s' " + quoted(program) + " > \"$program.part\"\n"
         "chmod 755 \"$program.part\"\n"
         "mv -f \"$program.part\" \"$program\"\n"
         "echo \"" + std::string(display_name) + " (demo) installed at $program\"\n";
}

// The argument loop accepts only -MirrorBase followed by a value and drops both; any other
// argument, or a -MirrorBase with no value after it, exits with status 2. The files are copied
// from the script's own folder, so the runtime, icon and shim must sit beside it. The shim goes in
// through a .part name and mv -f, as in the setup script.
std::string demo_hermes_install_script() {
  const std::string runtime(kDemoHermesRuntimeName);
  const std::string shim(kDemoHermesShimName);
  return "#!/bin/sh\n"
         "# Install script of Hermes Agent (demo), made by tovimera's demo mirror. It takes\n"
         "# -MirrorBase like the real one but needs nothing from the mirror.\n"
         "set -eu\n"
         "while [ $# -gt 0 ]; do\n"
         "  case \"$1\" in\n"
         "    -MirrorBase) [ $# -ge 2 ] || { echo 'missing value for -MirrorBase' >&2; exit 2; }; shift 2 ;;\n"
         "    *) echo \"unknown argument: $1\" >&2; exit 2 ;;\n"
         "  esac\n"
         "done\n"
         "staging=\"$(dirname \"$0\")\"\n"
         "root=\"${LOCALAPPDATA:?LOCALAPPDATA is not set}/TOVIMERA\"\n"
         "mkdir -p \"$root/hermes-agent/runtime\" \"$root/bin\"\n"
         "cp \"$staging/icon.svg\" \"$root/hermes-agent/runtime/icon.svg\"\n"
         "cp \"$staging/" + runtime + "\" \"$root/hermes-agent/runtime/" + runtime + "\"\n"
         "chmod 755 \"$root/hermes-agent/runtime/" + runtime + "\"\n"
         "cp \"$staging/" + shim + "\" \"$root/bin/" + shim + ".part\"\n"
         "chmod 755 \"$root/bin/" + shim + ".part\"\n"
         "mv -f \"$root/bin/" + shim + ".part\" \"$root/bin/" + shim + "\"\n"
         "echo \"Hermes Agent (demo) installed; shim at $root/bin/" + shim + "\"\n";
}

// From $root/bin, "$(dirname "$0")/.." is $root, which leads to the runtime path the install
// script uses. exec replaces the shell, and "$@" passes every argument unchanged.
std::string demo_hermes_shim_script() {
  return "#!/bin/sh\n"
         "# Hermes Agent (demo) shim: runs the runtime installed beside this folder.\n"
         "exec \"$(dirname \"$0\")/../hermes-agent/runtime/" + std::string(kDemoHermesRuntimeName) +
         "\" \"$@\"\n";
}

// Returned exactly as written. Its Executable and Logo paths use backslashes and name the same
// files as the header's forward-slash archive entry names.
std::string demo_codex_appx_manifest() {
  return R"(<?xml version="1.0" encoding="utf-8"?>
<Package xmlns="http://schemas.microsoft.com/appx/manifest/foundation/windows10"
         xmlns:uap5="http://schemas.microsoft.com/appx/manifest/uap/windows10/5">
  <Identity Name="OpenAI.Codex" Publisher="CN=Tovimera Demo Mirror" Version="1.0.0.0" ProcessorArchitecture="neutral"/>
  <Properties>
    <DisplayName>Codex (demo)</DisplayName>
    <PublisherDisplayName>tovimera demo mirror</PublisherDisplayName>
    <Logo>Assets\codex.svg</Logo>
  </Properties>
  <Applications>
    <Application Id="App" Executable="app\Codex.exe">
      <Extensions>
        <uap5:Extension Category="windows.appExecutionAlias">
          <uap5:AppExecutionAlias><uap5:ExecutionAlias Alias="Codex.exe"/></uap5:AppExecutionAlias>
        </uap5:Extension>
      </Extensions>
    </Application>
  </Applications>
</Package>
)";
}

}  // namespace tovimera
