// How the remote backend finds its single sign-on address, open to its tests.
#ifndef TOVIMERA_ACCOUNT_REMOTE_ACCOUNT_GATEWAY_INTERNAL_H_
#define TOVIMERA_ACCOUNT_REMOTE_ACCOUNT_GATEWAY_INTERNAL_H_

#include <string>
#include <string_view>

namespace tovimera {

// The address without trailing "/" and without a last "/tovimera" segment
// (in any letter case): the SSO base, "/api/tovimera" becoming "/api".
std::string strip_tovimera_path_suffix(std::string_view address);

// Where single sign-on is asked for under `base`: the stripped base without
// trailing "/", then "/enterprise/sso/issue".
std::string sso_address(std::string_view base);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_REMOTE_ACCOUNT_GATEWAY_INTERNAL_H_
