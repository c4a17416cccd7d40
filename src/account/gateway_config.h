// Which account service a process talks to: the built-in addresses and the
// rules that read TOVIMERA_ACCOUNT_GATEWAY_URL and
// TOVIMERA_ACCOUNT_GATEWAY_FAILOVER_URL.
#ifndef TOVIMERA_ACCOUNT_GATEWAY_CONFIG_H_
#define TOVIMERA_ACCOUNT_GATEWAY_CONFIG_H_

#include <optional>
#include <string>
#include <string_view>

namespace tovimera {

// "http://<account host>:9999/api/tovimera", no trailing "/".
std::string built_in_account_base();
// "http://<LAN failover host>:8000/api/tovimera", no trailing "/".
std::string built_in_account_failover_base();

// An address variable as the gateway reads it: set, valid UTF-8, trimmed of
// white space, trailing "/" removed; absent when nothing is left.
std::optional<std::string> address_from_env(std::string_view name);

// True for exactly "local" in any letter case: the development backend.
bool names_local_backend(std::string_view address);

// The failover base for a remote gateway with primary `base_url`: the
// failover variable (none for "off", "none" or "disabled"), else the built-in
// LAN failover base when the primary is the built-in base, else none.
std::optional<std::string> failover_base_for(std::string_view base_url);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_GATEWAY_CONFIG_H_
