// Fetching one bundle file from the controlled mirror: a plain HTTP/1.1 GET
// on a fresh blocking connection to each endpoint in turn, the body streamed
// into the target file as it arrives. Only URLs under the mirror base are
// ever fetched; redirects are not followed.
#ifndef TOVIMERA_MARKET_MIRROR_DOWNLOAD_H_
#define TOVIMERA_MARKET_MIRROR_DOWNLOAD_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/socket.h"
#include "common/trickle_rule.h"

namespace tovimera {

// Called with the body bytes written so far and the declared total, if any.
// It cannot stop the download.
using MirrorProgress = std::function<void(uint64_t written, std::optional<uint64_t> total)>;

// The mirror's own time-outs; tests shorten them. There is no deadline on
// the whole transfer, but a reply must keep the trickle rule's minimum rate.
struct MirrorDownloadSettings {
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(8);  // per resolved address
  std::chrono::milliseconds head_read_timeout = std::chrono::seconds(20);
  std::chrono::milliseconds body_read_timeout = std::chrono::seconds(120);
  std::chrono::milliseconds write_timeout = std::chrono::seconds(30);
  // Windows longer than the body read time-out, so one quiet spell that the
  // time-out allows never fails the rule alone.
  TrickleLimits trickle{.window = std::chrono::minutes(5), .min_bytes_per_second = 1024};
};

// A connected stream to `host`:`port`, each resolved address tried for at
// most `connect_timeout`. Errors (kTransport): "<host>:<port> resolve failed:
// <text>", "<host>:<port> resolved to no addresses", or "<address>: <text>"
// for the last address tried.
[[nodiscard]] Result<Socket> connect_mirror(const std::string& host, uint16_t port,
                                            std::chrono::milliseconds connect_timeout);

// Downloads `url` into `target` (its folder created first), trying each
// endpoint of the URL until one succeeds. The target is deleted before every
// attempt; after a failed attempt it may hold a partial length-delimited
// body. A chunked body is decoded on the fly and reported once, at the end.
// URL and folder failures come back unchanged; failed attempts as
// "controlled mirror download failed: public=<text>; lan fallback=<text>",
// with the kind of the last attempt's failure.
[[nodiscard]] Status mirror_download(std::string_view url, const std::filesystem::path& target,
                                     const MirrorProgress& progress = {},
                                     const MirrorDownloadSettings& settings = {});

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_MIRROR_DOWNLOAD_H_
