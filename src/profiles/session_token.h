// The session token as the managed profile writers accept it.
#ifndef TOVIMERA_PROFILES_SESSION_TOKEN_H_
#define TOVIMERA_PROFILES_SESSION_TOKEN_H_

#include <string>
#include <string_view>

#include "common/result.h"
#include "common/text.h"

namespace tovimera {

// The token without surrounding white space; a blank token is refused with
// "missing TOVIMERA session token".
inline Result<std::string> trimmed_session_token(std::string_view token) {
  const std::string_view trimmed = trim_white_space(token);
  if (trimmed.empty()) return Error{"missing TOVIMERA session token"};
  return std::string(trimmed);
}

}  // namespace tovimera

#endif  // TOVIMERA_PROFILES_SESSION_TOKEN_H_
