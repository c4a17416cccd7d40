// How the account commands name a phone in the orchestrator's log: never
// the whole number, only enough for the user to recognise it.
#ifndef TOVIMERA_ORCHESTRATOR_PHONE_MASK_H_
#define TOVIMERA_ORCHESTRATOR_PHONE_MASK_H_

#include <string>
#include <string_view>

namespace tovimera {

// Trimmed; exactly 11 characters give the first three, "****" and the last
// four ("139****1111"); any other text gives "***".
std::string mask_phone(std::string_view phone);

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_PHONE_MASK_H_
