// Which desktop installation calls the account service, and for which
// enterprise and in which role. Decided once when the account-service client
// is created; the client id survives restarts in the small `client_id` file.
#ifndef TOVIMERA_ACCOUNT_CLIENT_IDENTITY_H_
#define TOVIMERA_ACCOUNT_CLIENT_IDENTITY_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_enums.h"

namespace tovimera {

struct ClientIdentity {
  std::string user_id;
  std::optional<std::string> enterprise_id;
  AccountKind account_kind = AccountKind::Personal;
};

// Reads TOVIMERA_ACCOUNT_KIND, TOVIMERA_ENTERPRISE_ID and TOVIMERA_USER_ID;
// without a user id there, reads the client id file, or makes a new id and
// saves it. Never fails: every problem falls back to a working identity.
ClientIdentity load_client_identity();

// Where the client id lives: TOVIMERA_CLIENT_ID_PATH, else
// TOVIMERA_HOME/client_id, else <home>/.tovimera/client_id (all raw).
std::filesystem::path client_id_path();

// 8 to 72 bytes, "desktop_" first, only a-z, 0-9 and "_".
bool is_valid_client_id(std::string_view id);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_CLIENT_IDENTITY_H_
