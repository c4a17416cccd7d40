#include "market/mirror_url.h"

#include <algorithm>

#include "build_settings.h"
#include "common/env.h"
#include "common/http_url.h"
#include "common/ascii_case.h"
#include "common/text.h"
#include "market/controlled_mirror.h"

namespace tovimera {
namespace {

constexpr std::string_view kScheme = "http://";
constexpr uint16_t kMirrorPort = 9999;
constexpr uint16_t kLanFallbackPort = 80;

// The URL with every blank or control byte written as %XX, so the refusal
// shows where they are without carrying a line break into a log or a page.
std::string with_blanks_escaped(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : url) {
    if (!is_ascii_blank_or_control(c)) {
      out += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

}  // namespace

Result<MirrorUrl> parse_mirror_url(std::string_view url) {
  if (Status allowed = require_controlled_mirror_url(url); !allowed) {
    return std::move(allowed).take_error();
  }
  // The path goes into the request line as it is: a line break there would
  // add request lines of the URL's choosing, a blank would split the line.
  if (std::ranges::any_of(url, is_ascii_blank_or_control)) {
    return Error{ErrorCode::kInvalidInput,
                 "controlled mirror URL must not contain blanks or control characters; rejected " +
                     with_blanks_escaped(url)};
  }
  if (!url.starts_with(kScheme)) {
    return Error{ErrorCode::kInvalidInput,
                 "only http:// controlled mirror URLs are supported in this build"};
  }
  HttpTarget target = split_http_target(url.substr(kScheme.size()));
  if (trim_white_space(target.host).empty()) {
    return Error{ErrorCode::kInvalidInput, "controlled mirror host is required"};
  }
  return MirrorUrl{std::move(target.host), target.port, std::move(target.path)};
}

std::vector<MirrorEndpoint> mirror_endpoints(const MirrorUrl& url) {
  std::vector<MirrorEndpoint> endpoints{{"public", url.host, url.port}};
  if (!env_flag_truthy("TOVIMERA_DISABLE_LAN_MIRROR_FALLBACK") &&
      equals_ignoring_ascii_case(url.host, build_settings::kDownloadHost) &&
      url.port == kMirrorPort) {
    endpoints.push_back({"lan fallback", build_settings::kMirrorLanFallback, kLanFallbackPort});
  }
  return endpoints;
}

}  // namespace tovimera
