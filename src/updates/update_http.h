// The updater's own HTTP/1.1 client: one GET per fresh connection, plain
// http:// only, Host without the port, 15-second read and write time-outs,
// a 2xx status required and the chunked coding decoded by the update rules.
// Manifests are read into memory under a size cap and a deadline; artifacts
// stream to disk with no size cap but under the trickle rule, and their
// reading stops as soon as the outcome is known (a non-2xx head, the last
// chunk). Callers check every URL against the update base first: the client
// itself knows nothing of it. A URL with a blank or control byte is refused
// before any connection: "update URL must not contain blanks or control
// characters; rejected <URL with those bytes as %XX>", and so is a malformed
// bracketed IPv6 host: "update URL must write an IPv6 host as [address] or
// [address]:port; rejected <URL>". An IPv6 host stays in brackets in the
// Host header ("Host: [::1]").
#ifndef TOVIMERA_UPDATES_UPDATE_HTTP_H_
#define TOVIMERA_UPDATES_UPDATE_HTTP_H_

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/dial.h"
#include "common/result.h"
#include "common/socket.h"
#include "common/trickle_rule.h"

namespace tovimera {

// Tests shorten these; the defaults are the client's own.
struct UpdateHttpSettings {
  std::chrono::milliseconds connect_timeout = kDefaultConnectTimeout;
  std::chrono::milliseconds read_timeout = std::chrono::seconds(15);   // each single read
  std::chrono::milliseconds write_timeout = std::chrono::seconds(15);  // each single write
  ReadLimits in_memory_limits;  // replies read whole: 16 MiB and a total deadline
  TrickleLimits trickle;        // streamed artifacts: a minimum average rate
};

// The body of a 2xx reply, read whole into memory.
[[nodiscard]] Result<std::string> http_get(std::string_view url,
                                           const UpdateHttpSettings& settings = {});

// http_get, then the body must be UTF-8: "http response is not utf-8: <reason>".
[[nodiscard]] Result<std::string> fetch_text(std::string_view url,
                                             const UpdateHttpSettings& settings = {});

// Streams the body of a 2xx reply into `target` (its folders created once the
// reply's status is known good). The bytes go to a temporary sibling that
// replaces `target` only when the whole exchange succeeded, so a failed
// download never destroys an earlier file. A non-2xx head fails at once,
// a chunked body ends at its zero-size chunk, and a body that trickles ends
// with "http read failed: reply arrived slower than ..." (kTimeout).
[[nodiscard]] Status http_download(std::string_view url, const std::filesystem::path& target,
                                   const UpdateHttpSettings& settings = {});

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_UPDATE_HTTP_H_
