// The two read-only update commands: checking a manifest at a given source,
// and checking whether a newer release of the system itself is offered.
#ifndef TOVIMERA_UPDATES_UPDATE_COMMANDS_H_
#define TOVIMERA_UPDATES_UPDATE_COMMANDS_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "updates/manifest_origin.h"
#include "updates/update_http.h"
#include "updates/update_results.h"

namespace tovimera {

// A manifest file path, or an http:// URL under the update base.
[[nodiscard]] Result<UpdateCheckResult> check_update_manifest(
    std::string_view source, const UpdateHttpSettings& settings = {});

// Checks TOVIMERA_UPDATE_MANIFEST_URL when it is set (even blank), else the
// default manifest under the update base.
[[nodiscard]] Result<AppUpdateCheckResult> check_app_update(const UpdateHttpSettings& settings = {});

[[nodiscard]] Result<AppUpdateCheckResult> check_app_update_from(
    std::string_view source, const UpdateHttpSettings& settings = {});

// Where the new desktop program can be downloaded: an http URL under the
// update base, or "./rest" of a fetched manifest resolved against its URL
// folder. Errors: the base refusal, "unsupported update download url: <u>".
[[nodiscard]] Result<std::string> resolve_download_url(const ManifestOrigin& origin,
                                                       std::string_view url);

// The runs of ASCII digits of a version text, each without leading zeros
// ("" for zero); every other character only separates.
std::vector<std::string> parse_version_numbers(std::string_view version);

// True when `latest` is a later version than `current`: the numbers are
// compared position by position as numbers of any size, a missing one
// counting as zero.
bool is_newer_version(std::string_view latest, std::string_view current);

// Whether a rollout policy makes an available update mandatory.
bool is_mandatory_policy(std::string_view rollout_policy);

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_UPDATE_COMMANDS_H_
