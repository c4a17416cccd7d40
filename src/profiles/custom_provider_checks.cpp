/*
 * Validates and normalises the four fields of a custom provider request. check_custom_provider
 * runs the checks on the id, model, base URL and key in that order and returns the first error it
 * meets, so a request with several bad fields reports only the earliest.
 */
#include "profiles/custom_provider_checks.h"

#include "common/ascii_case.h"
#include "common/text.h"

namespace tovimera {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

Result<std::string> normalized_provider_id(std::string_view input) {
  // Example: " My_Provider " becomes "my-provider". The empty test comes after trimming, so an
  // all-blank id becomes "custom-provider".
  std::string id = ascii_lowercase(trim_white_space(input));
  for (char& c : id) {
    if (c == ' ' || c == '_') c = '-';
  }
  if (id.empty()) return std::string("custom-provider");
  for (char c : id) {
    if (!is_ascii_alnum(c) && c != '-') {
      return Error{"provider_id only supports letters, numbers and '-'"};
    }
  }
  // The reserved name is tested on the normalised form, so " ToVimera " is refused too.
  if (id == "tovimera") return Error{"provider_id tovimera is reserved for Vimera managed config"};
  return id;
}

Result<std::string> required(std::string_view field, std::string_view value) {
  const std::string_view trimmed = trim_white_space(value);
  if (trimmed.empty()) return Error{std::string(field) + " is required"};
  return std::string(trimmed);
}

Result<std::string> normalized_base_url(std::string_view input) {
  std::string url(trim_white_space(input));
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (url.empty()) return Error{"base_url is required"};
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    return Error{"base_url must start with http:// or https://"};
  }
  return url;
}

}  // namespace

Result<CustomProvider> check_custom_provider(std::string_view provider_id, std::string_view model,
                                             std::string_view base_url, std::string_view api_key) {
  Result<std::string> id = normalized_provider_id(provider_id);
  if (!id) return std::move(id).take_error();
  Result<std::string> trimmed_model = required("model", model);
  if (!trimmed_model) return std::move(trimmed_model).take_error();
  Result<std::string> url = normalized_base_url(base_url);
  if (!url) return std::move(url).take_error();
  Result<std::string> key = required("api_key", api_key);
  if (!key) return std::move(key).take_error();
  return CustomProvider{*id, *trimmed_model, *url, *key};
}

}  // namespace tovimera
