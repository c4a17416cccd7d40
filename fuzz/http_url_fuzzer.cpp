// Taking apart an "http://" URL: the pieces always put the URL back together,
// and a URL a client accepts never breaks the request line it goes into.
#include <algorithm>
#include <string>

#include "common/http_url.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tovimera;
  const std::string_view after_scheme = fuzz::input_text(data, size);
  const HttpTarget target = split_http_target(after_scheme);
  fuzz::check(target.path.starts_with('/'), "the path starts with a slash");
  fuzz::check(after_scheme.starts_with(target.authority), "the authority leads the URL");
  fuzz::check(target.authority.starts_with(target.host), "the host leads the authority");
  const std::string url = "http://" + std::string(after_scheme);
  if (Result<HttpTarget> accepted = parse_request_url(url, {.url = "fuzz URL", .host = "fuzz host"})) {
    const std::string line = "GET " + accepted->path + " HTTP/1.1";
    fuzz::check(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
                "an accepted URL adds no line to the request");
    fuzz::check(std::ranges::count(line, ' ') == 2, "an accepted URL keeps the request line in three parts");
  }
  return 0;
}
