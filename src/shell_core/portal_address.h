// Which addresses an enterprise portal window may show: the portal is an
// outside web page, so it stays on the web. Local files, script addresses
// and the packaged scheme (whose pages may issue commands) are never loaded.
#ifndef TOVIMERA_SHELL_CORE_PORTAL_ADDRESS_H_
#define TOVIMERA_SHELL_CORE_PORTAL_ADDRESS_H_

#include <string_view>

namespace tovimera {

// True for an absolute "http" or "https" URL (scheme in any letter case)
// with a host, holding no white space or control character.
bool is_portal_address(std::string_view address);

// Where a portal page may navigate later, in any frame: a portal address, or
// the empty documents "about:blank" and "about:srcdoc", which load nothing.
bool is_portal_navigation(std::string_view address);

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_CORE_PORTAL_ADDRESS_H_
