/*
 * Resolves the model gateway base URLs from the environment. When a variable is absent, it falls
 * back to a root built from the compiled-in account host on port 9999. Trailing slashes are
 * stripped from whichever value is used.
 */
#include "account/model_gateway.h"

#include <string_view>

#include "build_settings.h"
#include "common/env.h"

namespace tovimera {
namespace {

std::string built_in_gateway_root() {
  return std::string("http://") + build_settings::kAccountHost + ":9999";
}

std::string without_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::string configured_url(std::string_view variable, std::string built_in) {
  return without_trailing_slashes(optional_env(variable).value_or(std::move(built_in)));
}

}  // namespace

std::string built_in_gateway_base_url() { return built_in_gateway_root() + "/v1"; }

std::string gateway_base_url() {
  return configured_url("TOVIMERA_GATEWAY_BASE_URL", built_in_gateway_base_url());
}

std::string anthropic_gateway_base_url() {
  return configured_url("TOVIMERA_ANTHROPIC_BASE_URL", built_in_gateway_root());
}

}  // namespace tovimera
