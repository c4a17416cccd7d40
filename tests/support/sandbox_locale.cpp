/*
 * Prepares a German UTF-8 locale inside the sandbox and switches the process to it, for tests that
 * need a locale whose decimal separator is a comma. The constructor builds the locale with
 * localedef, points LOCPATH and LANG at it, applies it, and checks that 1.5 prints as "1,5". A
 * failing step leaves its reason in failure_, and a missing localedef is flagged separately. The
 * destructor restores the C locale.
 */
#include "support/sandbox_locale.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/process.h"
#include "support/sandbox.h"

namespace tovimera::testing {
namespace {

namespace fs = std::filesystem;

bool localedef_on_path() {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "";
  // Walks PATH one colon-separated folder at a time; an unset PATH gives no folders and so false.
  // An empty entry yields the relative name "localedef".
  while (!folders.empty()) {
    const size_t colon = folders.find(':');
    const fs::path program = fs::path(folders.substr(0, colon)) / "localedef";
    if (::access(program.c_str(), X_OK) == 0) return true;
    folders = colon == std::string_view::npos ? "" : folders.substr(colon + 1);
  }
  return false;
}

}  // namespace

SandboxLocale::SandboxLocale() {
  if (!localedef_on_path()) {
    localedef_missing_ = true;
    return;
  }
  const fs::path locales = sandbox().root() / "locale";
  fs::create_directories(locales);
  // A path with a "/" makes localedef write the compiled locale there
  // instead of into the machine's locale archive.
  Result<ProcessOutput> built = run_captured(
      {"localedef", "-i", "de_DE", "-f", "UTF-8", (locales / "de_DE.UTF-8").string()});
  if (!built) {
    failure_ = "localedef could not run: " + built.error();
    return;
  }
  // localedef exits 1 for warnings only; the setlocale below tells whether
  // the locale was written.
  if (built->exit_code > 1) {
    failure_ = "localedef failed (are the locale sources in /usr/share/i18n/locales?): " +
               built->standard_error;
    return;
  }
  set_env("LOCPATH", locales.string());
  set_env("LANG", "de_DE.UTF-8");
  // LC_ALL and LC_NUMERIC would take precedence over LANG for numbers, so both are removed before
  // setlocale reads the environment.
  unset_env("LC_ALL");
  unset_env("LC_NUMERIC");
  if (std::setlocale(LC_ALL, "") == nullptr) {
    failure_ = "setlocale refused de_DE.UTF-8 from " + locales.string();
    return;
  }
  char written[16];
  // The final probe: with a comma separator 1.5 prints as "1,5", and any other text is recorded as
  // the failure.
  std::snprintf(written, sizeof written, "%.1f", 1.5);
  if (std::string_view(written) != "1,5") {
    failure_ = std::string("the locale writes 1.5 as ") + written;
  }
}

SandboxLocale::~SandboxLocale() { std::setlocale(LC_ALL, "C"); }

}  // namespace tovimera::testing
