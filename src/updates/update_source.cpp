/*
 * Fetches a manifest over HTTP and returns its text together with the URL it came from.
 */
#include "updates/update_source.h"

#include "updates/update_policy.h"

namespace tovimera {

Result<FetchedManifest> fetch_manifest(std::string_view source,
                                       const UpdateHttpSettings& settings) {
  // This check runs before fetch_text, so no request is ever sent to a host outside the update
  // base.
  if (!is_under_update_base(source)) return Error{update_base_refusal(source)};
  Result<std::string> text = fetch_text(source, settings);
  if (!text) return std::move(text).take_error();
  return FetchedManifest{std::move(*text), ManifestOrigin::of_url(source)};
}

}  // namespace tovimera
