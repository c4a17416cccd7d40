/*
 * Checks an address by splitting out the scheme, authority and host by hand; fits_request_line
 * screens the whole text first. Beyond that, the host only has to be non-empty and not a bare
 * bracket.
 */
#include "shell_core/portal_address.h"

#include <string>

#include "common/ascii_case.h"
#include "common/http_url.h"

namespace tovimera {

bool is_portal_address(std::string_view address) {
  if (!fits_request_line(address)) return false;
  const size_t colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = ascii_lowercase(address.substr(0, colon));
  if (scheme != "http" && scheme != "https") return false;
  std::string_view rest = address.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  // The host ends at a port, except inside an IPv6 literal.
  const std::string_view host =
      authority.starts_with('[') ? authority.substr(0, authority.find(']') + 1)
                                 : authority.substr(0, authority.find(':'));
  // With an unclosed "[", find gives npos, and npos + 1 wraps to 0, so the host is empty; "[]" is
  // a bracket pair with nothing inside.
  return !host.empty() && host != "[" && host != "[]";
}

bool is_portal_navigation(std::string_view address) {
  if (is_portal_address(address)) return true;
  // Lowercasing accepts "ABOUT:BLANK". The match is exact, so "about:blank#x" is refused.
  const std::string lowered = ascii_lowercase(address);
  return lowered == "about:blank" || lowered == "about:srcdoc";
}

}  // namespace tovimera
