/*
 * Answers whether an update manifest is acceptable and whether a newer release of the system is
 * offered. check_app_update takes its source from the environment or falls back to the default
 * manifest under the update base. check_app_update_from runs check_update_manifest, which reads a
 * local path or fetches an http source, and compares the manifest version with the build's version
 * through is_newer_version. Versions are compared as runs of digits produced by
 * parse_version_numbers. The offered download URL passes through resolve_download_url, so it must
 * lie under the update base.
 */
#include "updates/update_commands.h"

#include <algorithm>
#include <array>

#include "build_settings.h"
#include "common/ascii_case.h"
#include "common/env.h"
#include "common/path_from_text.h"
#include "common/text.h"
#include "updates/manifest_validation.h"
#include "updates/update_policy.h"
#include "updates/update_signing_key.h"
#include "updates/update_source.h"

namespace tovimera {
namespace {

constexpr std::string_view kVimeraShellModule = "vimera-shell";
// Matched as substrings of the trimmed, lowercased policy, so a policy such as "Critical-Fix" or
// "forced rollout" counts as mandatory.
constexpr std::array<std::string_view, 5> kMandatoryPolicyWords = {
    "mandatory", "force", "forced", "critical", "required"};

// Compares two numbers written without leading zeros.
int compare_numbers(std::string_view a, std::string_view b) {
  // Without leading zeros, a longer digit run is always the larger number: "10" against "9" gives
  // 1 on length alone. The empty text, which stands for zero, is shorter than any non-zero run.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Runs of equal length compare character by character, so "12" against "19" is negative. Callers
  // look only at the sign, not at -1 or 1.
  return a.compare(b);
}

// The download URL of the new desktop program: the vimera-shell module's,
// else the first required module's. Failures only leave it absent.
std::optional<std::string> download_url_of(const ManifestOrigin& origin,
                                           const std::vector<UpdateModuleResult>& modules) {
  // The shell module is preferred over any other module, even one marked required.
  const auto shell = std::find_if(modules.begin(), modules.end(), [](const UpdateModuleResult& m) {
    return m.name == kVimeraShellModule;
  });
  if (shell != modules.end()) {
    // If the shell URL fails to resolve or lies outside the base, the search falls through to the
    // first required module instead of giving up.
    if (Result<std::string> url = resolve_download_url(origin, shell->url)) return std::move(*url);
  }
  const auto required = std::find_if(modules.begin(), modules.end(),
                                     [](const UpdateModuleResult& m) { return m.required; });
  if (required == modules.end()) return std::nullopt;
  if (Result<std::string> url = resolve_download_url(origin, required->url)) return std::move(*url);
  return std::nullopt;
}

// update_base_url ends in "/", so the manifest path is appended directly.
std::string default_manifest_source() { return update_base_url() + "updates/tovimera/latest.json"; }

}  // namespace

Result<UpdateCheckResult> check_update_manifest(std::string_view source,
                                                const UpdateHttpSettings& settings) {
  const std::string_view trimmed = trim_white_space(source);
  // Any text that is_http_source does not accept is treated as a file path.
  if (!is_http_source(trimmed)) {
    Result<std::filesystem::path> path = path_from_text(trimmed);
    if (!path) return std::move(path).take_error();
    return check_local_manifest(*path, update_signing_key());
  }
  // A fetched manifest keeps its origin, so its "./" URLs can later resolve against the URL's
  // folder.
  Result<FetchedManifest> fetched = fetch_manifest(trimmed, settings);
  if (!fetched) return std::move(fetched).take_error();
  return parse_manifest(fetched->text, fetched->origin, update_signing_key());
}

Result<AppUpdateCheckResult> check_app_update(const UpdateHttpSettings& settings) {
  // Read as it is: a value that is set counts even when blank, which the
  // check then refuses; only an unset or non-UTF-8 value gives the default.
  std::optional<std::string> configured = raw_env("TOVIMERA_UPDATE_MANIFEST_URL");
  // A non-UTF-8 value is dropped and the default is used. A blank value is kept and is then
  // refused at the empty-source check.
  if (configured && !is_valid_utf8(*configured)) configured.reset();
  return check_app_update_from(configured.value_or(default_manifest_source()), settings);
}

Result<AppUpdateCheckResult> check_app_update_from(std::string_view source,
                                                   const UpdateHttpSettings& settings) {
  const std::string_view trimmed = trim_white_space(source);
  if (trimmed.empty()) return Error{"update manifest source is required"};
  Result<UpdateCheckResult> check = check_update_manifest(trimmed, settings);
  if (!check) return std::move(check).take_error();

  AppUpdateCheckResult result;
  result.current_version = build_settings::kSystemVersion;
  result.latest_version = check->manifest_version;
  // A rejected manifest never offers an update, even with a higher version. An equal version is
  // not newer.
  result.update_available =
      check->accepted && is_newer_version(check->manifest_version, result.current_version);
  // Mandatory only applies when an update is actually available.
  result.mandatory = result.update_available && is_mandatory_policy(check->rollout_policy);
  result.source = std::string(trimmed);
  result.released_at = check->released_at;
  result.rollout_policy = check->rollout_policy;
  result.min_shell_version = check->min_shell_version;
  result.accepted = check->accepted;
  result.signature_valid = check->signature_valid;
  result.rejection_reason = check->rejection_reason;
  // The download URL is computed before the modules are moved out of check, because
  // download_url_of reads that vector.
  result.download_url = download_url_of(ManifestOrigin::of_source(trimmed), check->modules);
  result.modules = std::move(check->modules);
  return result;
}

Result<std::string> resolve_download_url(const ManifestOrigin& origin, std::string_view url) {
  const std::string u(trim_white_space(url));
  // Only non-http text goes to the origin for relative resolution. The base check below applies to
  // both forms.
  std::optional<std::string> resolved =
      is_http_source(u) ? std::optional<std::string>(u) : origin.resolve_relative_url(u);
  if (!resolved) return Error{"unsupported update download url: " + u};
  if (!is_under_update_base(*resolved)) return Error{update_base_refusal(*resolved)};
  return std::move(*resolved);
}

// "v1.02.0-rc3" gives "1", "2", "" and "3": letters, dots and dashes only separate the runs.
std::vector<std::string> parse_version_numbers(std::string_view version) {
  std::vector<std::string> numbers;
  size_t i = 0;
  while (i < version.size()) {
    if (version[i] < '0' || version[i] > '9') {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < version.size() && version[i] >= '0' && version[i] <= '9') ++i;
    std::string_view digits = version.substr(start, i - start);
    while (digits.starts_with('0')) digits.remove_prefix(1);
    numbers.emplace_back(digits);
  }
  return numbers;
}

bool is_newer_version(std::string_view latest, std::string_view current) {
  const std::vector<std::string> a = parse_version_numbers(latest);
  const std::vector<std::string> b = parse_version_numbers(current);
  // A missing position is compared as the empty text, which means zero. So "1.2" against "1.2.0"
  // is not newer, while "1.2.1" against "1.2" is.
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string_view x = i < a.size() ? std::string_view(a[i]) : std::string_view();
    const std::string_view y = i < b.size() ? std::string_view(b[i]) : std::string_view();
    if (const int order = compare_numbers(x, y); order != 0) return order > 0;
  }
  // All positions equal: not newer.
  return false;
}

bool is_mandatory_policy(std::string_view rollout_policy) {
  const std::string lowered = ascii_lowercase(trim_white_space(rollout_policy));
  return std::any_of(kMandatoryPolicyWords.begin(), kMandatoryPolicyWords.end(),
                     [&](std::string_view word) { return lowered.find(word) != std::string::npos; });
}

}  // namespace tovimera
