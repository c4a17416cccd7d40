// Where the update commands read a manifest from: a source that begins with
// "http://" is fetched, and must lie under the update base before anything
// is sent; every other source is a local file path.
#ifndef TOVIMERA_UPDATES_UPDATE_SOURCE_H_
#define TOVIMERA_UPDATES_UPDATE_SOURCE_H_

#include <string>
#include <string_view>

#include "common/result.h"
#include "updates/update_http.h"

namespace tovimera {

// True for a (trimmed) source that names a manifest over HTTP.
bool is_http_source(std::string_view source);

struct FetchedManifest {
  std::string text;
  std::string base;  // the source up to, not including, its last "/"
};

// Refuses a source outside the update base with the base refusal, then
// fetches it as text.
[[nodiscard]] Result<FetchedManifest> fetch_manifest(std::string_view source,
                                                     const UpdateHttpSettings& settings);

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_UPDATE_SOURCE_H_
