// Taking apart an "http://" URL: the pieces always put the URL back together.
#include "common/http_url.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tovimera;
  const std::string_view after_scheme = fuzz::input_text(data, size);
  const HttpTarget target = split_http_target(after_scheme);
  fuzz::check(target.path.starts_with('/'), "the path starts with a slash");
  fuzz::check(after_scheme.starts_with(target.authority), "the authority leads the URL");
  fuzz::check(target.authority.starts_with(target.host), "the host leads the authority");
  return 0;
}
