// Offline manifest fixtures for the market tests: the files under
// fixtures/market/manifests with "@MIRROR@" standing for the controlled
// mirror's base, so they hold whatever download host the build has.
#ifndef TOVIMERA_TESTS_MARKET_MANIFEST_FIXTURES_H_
#define TOVIMERA_TESTS_MARKET_MANIFEST_FIXTURES_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "market/controlled_mirror.h"
#include "support/sandbox.h"

namespace tovimera::testing {

inline std::string manifest_fixture(std::string_view name) {
  std::string text = read_file(std::filesystem::path(TOVIMERA_TEST_FIXTURES) / "market" /
                               "manifests" / name);
  const std::string_view placeholder = "@MIRROR@";
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
    text.replace(at, placeholder.size(), controlled_mirror_base_url());
  }
  return text;
}

// Writes the fixture as `folder`/bundle-manifest.json.
inline void install_manifest(std::string_view fixture, const std::filesystem::path& folder) {
  write_file(folder / "bundle-manifest.json", manifest_fixture(fixture));
}

inline std::string digest_of(char c) { return std::string(64, c); }

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_MARKET_MANIFEST_FIXTURES_H_
