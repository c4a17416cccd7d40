// The checks a custom profile request passes before anything is written,
// shared by the custom OpenClaw profile and the custom market profiles: the
// provider id, the model, the base URL and the key, in this order, with the
// texts the page shows. Each caller then maps its own API style.
#ifndef TOVIMERA_PROFILES_CUSTOM_PROVIDER_CHECKS_H_
#define TOVIMERA_PROFILES_CUSTOM_PROVIDER_CHECKS_H_

#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// The four fields, trimmed and normalised.
struct CustomProvider {
  std::string provider_id;
  std::string model;
  std::string base_url;
  std::string api_key;
};

// Provider id: trimmed, ASCII lower case, blanks and underscores as "-",
// empty becomes "custom-provider"; only ASCII letters, digits and "-", and
// never "tovimera". Model and key: trimmed, not empty. Base URL: trimmed,
// trailing "/" removed, not empty, "http://" or "https://" prefix.
Result<CustomProvider> check_custom_provider(std::string_view provider_id, std::string_view model,
                                             std::string_view base_url, std::string_view api_key);

}  // namespace tovimera

#endif  // TOVIMERA_PROFILES_CUSTOM_PROVIDER_CHECKS_H_
