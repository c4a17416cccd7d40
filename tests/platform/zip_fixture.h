// Zip archives made by the tests themselves, entry by entry, so that hostile
// names ("../x", absolute paths, links that point out) can be written as a
// hostile archive would hold them.
#ifndef TOVIMERA_TESTS_PLATFORM_ZIP_FIXTURE_H_
#define TOVIMERA_TESTS_PLATFORM_ZIP_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "demo-mirror/zip_writer.h"
#include "support/sandbox.h"

namespace tovimera::testing {

using tovimera::ZipEntry;

inline void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  const Result<std::string> bytes = zip_archive_bytes(entries);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  write_file(path, *bytes);
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_PLATFORM_ZIP_FIXTURE_H_
