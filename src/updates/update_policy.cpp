#include "updates/update_policy.h"

#include "build_settings.h"
#include "common/path_from_text.h"
#include "common/text.h"

namespace tovimera {
namespace {

constexpr std::string_view kHttpScheme = "http://";
constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kRelativePrefix = "./";

Error unsupported_artifact_url(std::string_view url) {
  return Error{"unsupported artifact url: " + std::string(url)};
}

}  // namespace

const std::string& update_base_url() {
  // Built once on first use. The trailing "/" stops the prefix check from matching a sibling such
  // as ".../tovimera-bundles2/".
  static const std::string base = std::string(kHttpScheme) + build_settings::kDownloadHost +
                                  ":9999/downloads/tovimera-bundles/";
  return base;
}

// A plain, case-sensitive prefix comparison with no normalisation of the URL.
bool is_under_update_base(std::string_view url) { return url.starts_with(update_base_url()); }

std::string update_base_refusal(std::string_view url) {
  // Quoted with blanks and control bytes as %XX, like every URL refusal:
  // the text reaches logs and the page.
  return "TOVIMERA only downloads updates from " + update_base_url() + "; rejected " +
         escape_blanks_and_controls(url);
}

Status check_artifact_url_policy(const ManifestOrigin& origin, std::string_view url) {
  const std::string_view trimmed = trim_white_space(url);
  if (trimmed.starts_with(kFileScheme)) return ok_status();
  if (trimmed.starts_with(kRelativePrefix)) {
    const std::optional<std::string> resolved = origin.resolve_relative_url(trimmed);
    // A "./" URL that the origin cannot resolve passes here. Only a resolved URL outside the base
    // is refused.
    if (resolved && !is_under_update_base(*resolved)) return Error{update_base_refusal(*resolved)};
    return ok_status();
  }
  if (trimmed.starts_with(kHttpScheme)) {
    if (!is_under_update_base(trimmed)) return Error{update_base_refusal(trimmed)};
    return ok_status();
  }
  return unsupported_artifact_url(trimmed);
}

Result<std::string> resolve_artifact_url(const ManifestOrigin& origin, std::string_view url) {
  const std::string_view trimmed = trim_white_space(url);
  // No base check is made here: absolute URLs are returned as trimmed.
  if (trimmed.starts_with(kHttpScheme) || trimmed.starts_with(kFileScheme)) {
    return std::string(trimmed);
  }
  if (std::optional<std::string> resolved = origin.resolve_relative_url(trimmed)) {
    return std::move(*resolved);
  }
  return unsupported_artifact_url(trimmed);
}

Result<std::optional<std::filesystem::path>> local_artifact_candidate(const ManifestOrigin& origin,
                                                                      std::string_view url) {
  using Candidate = std::optional<std::filesystem::path>;
  if (url.starts_with(kFileScheme)) {
    Result<std::filesystem::path> path = path_from_text(url.substr(kFileScheme.size()));
    if (!path) return std::move(path).take_error();
    return Candidate(std::move(*path));
  }
  const std::filesystem::path* folder = origin.folder();
  // A "./" URL maps to disk only when the origin has a folder. A manifest fetched from a URL
  // yields no local candidate.
  if (url.starts_with(kRelativePrefix) && folder != nullptr) {
    Result<std::filesystem::path> rest = path_from_text(url.substr(kRelativePrefix.size()));
    if (!rest) return std::move(rest).take_error();
    return Candidate(*folder / *rest);
  }
  // An empty candidate means no local file applies to this URL. It is not an error.
  return Candidate();
}

std::string default_rejection_reason() { return "manifest rejected"; }

}  // namespace tovimera
