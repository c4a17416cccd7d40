// What a market task's bundle steps tell its pipeline: the app, its bundle,
// where the file lies, whether anything was downloaded, whether the app is
// ready, and the command that installs it. It lives only inside a task and
// is never sent or stored.
#ifndef TOVIMERA_MARKET_MARKET_BUNDLE_RESULT_H_
#define TOVIMERA_MARKET_MARKET_BUNDLE_RESULT_H_

#include <optional>
#include <string>

#include "common/result.h"
#include "market/bundle_spec.h"
#include "market/bundle_status.h"
#include "market/installer_commands.h"

namespace tovimera {

// Paths are held as text (lossily converted).
struct MarketBundleResult {
  std::string app_id;
  std::string display_name;
  std::string version;
  // "executable", "installer" or "archive_installer".
  std::string bundle_kind;
  std::string executable_path;
  std::string install_dir;
  std::string message;
  std::optional<std::string> download_url;
  // As configured, letter case kept.
  std::optional<std::string> expected_sha256;
  // The file the bundle was prepared from, or the planned download target.
  std::optional<std::string> source_path;
  // The Windows command that installs the bundle (program first, then its
  // arguments), with the operation this platform carries out for it.
  std::optional<InstallerCommand> install_command;
  bool required = false;
  bool enabled = false;
  // Nothing was downloaded: a prepared bundle, the local package or a
  // verified earlier download was used.
  bool reused_local_bundle = false;
  // Deployed, launch-ready and with a command to start it.
  bool ready = false;
};

// The result of a bundle status: its fields, with the ManagedBundleSpec's download URL
// and, when the status has no program path, the ManagedBundleSpec's prepared file path.
// An installer or archive installer that is installed and verified carries
// the command installer_command_for_bundle gives for its prepared file (its
// error is the error), never one for the installed program that detection
// may have put in the status; nothing else carries one, so an unverified
// bundle is never offered for installation.
[[nodiscard]] Result<MarketBundleResult> market_bundle_result_from_status(
    const ManagedBundleSpec& spec, ManagedAppBundleStatus status, bool reused_local_bundle);

// "<display name> is disabled".
MarketBundleResult disabled_market_bundle_result(const ManagedBundleSpec& spec);

// "ready to download from controlled mirror", with the download target as
// `source_path` when there is a URL (`target`), else none.
MarketBundleResult ready_to_download_result(const ManagedBundleSpec& spec,
                                            std::optional<std::string> target);

// Without a URL: "<display name> has no controlled mirror download URL" for
// a required app (kNotFound), the ManagedBundleSpec's unavailable message for an optional
// one (kNotFound).
Error missing_mirror_url_error(const ManagedBundleSpec& spec);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_MARKET_BUNDLE_RESULT_H_
