// Hostile update manifests inside the 16 MiB cap: padding that the records
// ignore or refuse must cost no more memory than a few times the text.
#include <gtest/gtest.h>

#include <string>

#include "support/peak_memory.h"
#include "updates/update_manifest.h"

namespace tovimera {
namespace {

using testing::empty_object_elements;
using testing::extra_peak_memory;
using testing::zero_elements;

// Just under the 16 MiB cap, so every case is parsed rather than refused for size.
constexpr size_t kTextBytes = 16 * 1024 * 1024 - 4096;

// Opens one module with an extra "pad" member left as an open array; callers append elements and
// then close the array and the module with "]}".
constexpr std::string_view kModuleStart =
    R"({"name":"core","version":"1.0","sha256":"ab","url":"./a.zip","required":true,"pad":[)";

// Wraps module text and trailing members into a top-level manifest; `extra` must start with a
// comma to keep the JSON valid.
std::string manifest_with(std::string_view modules, std::string_view extra) {
  return R"({"version":"0.2.0","released_at":"today","modules":[)" + std::string(modules) +
         R"(],"signature":"sig")" + std::string(extra) + "}";
}

TEST(ManifestMemory, PaddedManifestsAreReadInBoundedMemory) {
  // Leaves 512 bytes for the manifest frame around the padding so each text stays within
  // kTextBytes.
  const size_t padding = kTextBytes - 512;
  struct Case {
    std::string_view name;
    std::string text;
    std::string_view outcome;
  };
  // A root array is read in the positional form whose first member must be a string, so a list of
  // empty objects is refused with that type error.
  const Case cases[] = {
      {"ignored member", manifest_with("", ",\"x\":[" + zero_elements(padding) + "]"), "ok"},
      {"list of empty objects", "[" + empty_object_elements(padding) + "]",
       "invalid type: map, expected a string at line 1 column 1"},
      {"padding inside one module",
       manifest_with(std::string(kModuleStart) + zero_elements(padding) + "]}", ""), "ok"},
  };
  for (const Case& c : cases) {
    ASSERT_LE(c.text.size(), kTextBytes) << c.name;
    // The first read is measured for added peak memory, capped at four times the text size; the
    // second read, outside the measurement, checks the outcome.
    const std::optional<uint64_t> extra =
        extra_peak_memory([&] { (void)read_update_manifest(c.text); });
    ASSERT_TRUE(extra.has_value());
    EXPECT_LE(*extra, 4 * c.text.size()) << c.name;
    Result<UpdateManifest> manifest = read_update_manifest(c.text);
    EXPECT_EQ(manifest.ok() ? "ok" : manifest.error(), c.outcome) << c.name;
  }
}

}  // namespace
}  // namespace tovimera
