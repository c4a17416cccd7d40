// The market build settings of the test binaries (support/market_settings.h).
#include <mutex>

#include "market/market_build_settings.h"
#include "support/market_settings.h"

namespace tovimera {
namespace {

// The folder and its lock live together in one function-local static, built on first use, so every
// thread sees the same state.
struct BuiltInFolder {
  std::mutex mutex;
  std::string folder;
};

BuiltInFolder& built_in_folder() {
  static BuiltInFolder instance;
  return instance;
}

}  // namespace

std::string_view official_codex_arm64_package_sha256() {
  return testing::kOfficialCodexArm64PackageSha256;
}

std::string_view official_codex_x64_package_sha256() {
  return testing::kOfficialCodexX64PackageSha256;
}

// Empty until set_built_in_offline_bundles_dir is called.
std::string_view built_in_offline_bundles_dir() {
  BuiltInFolder& state = built_in_folder();
  std::lock_guard lock(state.mutex);
  return state.folder;
}

namespace testing {

// Replaces the folder under the lock; later calls to built_in_offline_bundles_dir return the new
// value.
void set_built_in_offline_bundles_dir(std::string folder) {
  BuiltInFolder& state = built_in_folder();
  std::lock_guard lock(state.mutex);
  state.folder = std::move(folder);
}

}  // namespace testing
}  // namespace tovimera
