/*
 * Picks the account backend for the process from one environment variable: a base naming the local
 * backend gives the development gateway, otherwise the remote gateway.
 */
#include "account/account_gateway.h"

#include "account/gateway_config.h"
#include "account/local_account_gateway.h"
#include "account/remote_account_gateway.h"

namespace tovimera {

std::shared_ptr<const AccountGateway> create_account_gateway() {
  const std::optional<std::string> base = address_from_env("TOVIMERA_ACCOUNT_GATEWAY_URL");
  if (base && names_local_backend(*base)) {
    return std::make_shared<LocalAccountGateway>(load_client_identity());
  }
  return std::make_shared<RemoteAccountGateway>(base ? *base : built_in_account_base());
}

}  // namespace tovimera
