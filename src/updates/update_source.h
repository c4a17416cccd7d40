// Where the update commands read a manifest from: a source that begins with
// "http://" is fetched, and must lie under the update base before anything
// is sent; every other source is a local file path.
#ifndef TOVIMERA_UPDATES_UPDATE_SOURCE_H_
#define TOVIMERA_UPDATES_UPDATE_SOURCE_H_

#include <string>
#include <string_view>

#include "common/result.h"
#include "updates/manifest_origin.h"
#include "updates/update_http.h"

namespace tovimera {

struct FetchedManifest {
  std::string text;
  ManifestOrigin origin;
};

// Refuses a source outside the update base with the base refusal, then
// fetches it as text.
[[nodiscard]] Result<FetchedManifest> fetch_manifest(std::string_view source,
                                                     const UpdateHttpSettings& settings);

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_UPDATE_SOURCE_H_
