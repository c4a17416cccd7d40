// Where the account's model gateway is reached: the bases every managed
// profile and the Codex switch write into the tools' configuration. Read from
// the environment on every call.
#ifndef TOVIMERA_ACCOUNT_MODEL_GATEWAY_H_
#define TOVIMERA_ACCOUNT_MODEL_GATEWAY_H_

#include <string>

namespace tovimera {

// The built-in OpenAI-style gateway base: http://<service host>:9999/v1.
std::string built_in_gateway_base_url();

// The OpenAI-style gateway base: TOVIMERA_GATEWAY_BASE_URL (trimmed, blank
// is unset) or the built-in http://<service host>:9999/v1, every trailing
// "/" removed. May be empty when the variable holds only slashes.
std::string gateway_base_url();

// The Anthropic-style root: TOVIMERA_ANTHROPIC_BASE_URL or the built-in
// http://<service host>:9999, independent of the gateway base variable.
std::string anthropic_gateway_base_url();

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_MODEL_GATEWAY_H_
