/*
 * Applies the bundle rule: any spec's download URL must pass the controlled-mirror rule, and a
 * Codex spec that requires the official package must carry the official channel, one of two
 * build-pinned digests and a Store package file name. The checks run in a fixed order and the
 * first failure is returned, so a refused manifest hides every later problem.
 */
#include "market/official_package.h"

#include <array>
#include <string_view>

#include "common/sha256.h"
#include "common/text.h"
#include "market/codex_store_app.h"
#include "market/controlled_mirror.h"
#include "market/market_build_settings.h"
#include "market/path_components.h"

namespace tovimera {
namespace {

constexpr std::array<std::string_view, 4> kStorePackageSuffixes = {".msix", ".appx", ".msixbundle",
                                                                   ".appxbundle"};

bool is_pinned_official_digest(std::string_view expected) {
  // A digest of any length but 64 is refused before sha256_equal is called.
  if (expected.size() != 64) return false;
  return sha256_equal(expected, official_codex_arm64_package_sha256()) ||
         sha256_equal(expected, official_codex_x64_package_sha256());
}

// The name the package arrives under: the URL's last segment as it stands
// (a URL ending in "/" names nothing), else the local package's name, else
// the name it is prepared under.
std::string package_file_name(const ManagedBundleSpec& spec) {
  if (spec.download_url) {
    const std::string& url = *spec.download_url;
    const size_t slash = url.rfind('/');
    // A URL without "/" is taken whole as the name. One ending in "/" gives an empty name, which
    // has no suffix and is refused.
    return slash == std::string::npos ? url : url.substr(slash + 1);
  }
  // No given name is passed, so the bundle path's last component is used, else executable_name.
  return bundle_package_file_name(std::nullopt, spec).value_or(spec.executable_name);
}

bool has_store_package_suffix(std::string_view name) {
  for (const std::string_view suffix : kStorePackageSuffixes) {
    // The suffix match keeps letter case, so "app.MSIX" is refused.
    if (name.ends_with(suffix)) return true;
  }
  return false;
}

}  // namespace

Status check_official_codex_package(const ManagedBundleSpec& spec) {
  if (spec.manifest_error) return Error{ErrorCode::kInvalidInput, *spec.manifest_error};
  if (spec.download_url) {
    if (Status allowed = require_controlled_mirror_url(*spec.download_url); !allowed) {
      return allowed;
    }
  }
  // Apps other than Codex, and Codex without official_package_required, pass once the URL rule
  // holds.
  if (spec.app_id != "codex" || !spec.official_package_required) return ok_status();
  if (spec.version != kCodexOfficialChannel) {
    return Error{ErrorCode::kRefused, "Codex must use official full Codex Store package channel " +
                                          std::string(kCodexOfficialChannel) + "; got " +
                                          spec.version};
  }
  if (!spec.expected_sha256) {
    return Error{ErrorCode::kRefused, "Codex official full Codex Store package sha256 is required"};
  }
  if (!is_pinned_official_digest(*spec.expected_sha256)) {
    return Error{ErrorCode::kRefused,
                 "Codex official full Codex Store package sha256 must be one of " +
                     std::string(official_codex_arm64_package_sha256()) + " or " +
                     std::string(official_codex_x64_package_sha256()) + "; got " +
                     *spec.expected_sha256};
  }
  const std::string name = package_file_name(spec);
  if (!has_store_package_suffix(name)) {
    return Error{ErrorCode::kRefused,
                 "Codex must be the official full Codex Store package "
                 "(.msix/.msixbundle/.appx/.appxbundle), got " +
                     name};
  }
  return ok_status();
}

std::optional<std::string> bundle_package_file_name(std::optional<std::string> given,
                                                    const ManagedBundleSpec& spec) {
  // A given name is returned as it stands, without the UTF-8 check that a name taken from the path
  // gets.
  if (given) return given;
  if (!spec.bundle_path) return std::nullopt;
  std::optional<std::string> name = last_normal_component(*spec.bundle_path);
  // A last name that is missing or not valid UTF-8 gives nothing, and package_file_name then falls
  // back to executable_name.
  if (!name || !is_valid_utf8(*name)) return std::nullopt;
  return name;
}

}  // namespace tovimera
