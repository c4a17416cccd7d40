// Zip archives written entry by entry: the demo bundles (a Store package is a
// zip, and so is the Hermes Agent archive) and the tests' own archives,
// hostile ones included ("../x", absolute names, links that point out).
#ifndef TOVIMERA_TOOLS_DEMO_MIRROR_ZIP_WRITER_H_
#define TOVIMERA_TOOLS_DEMO_MIRROR_ZIP_WRITER_H_

#include <string>
#include <vector>

#include "common/result.h"

namespace tovimera {

struct ZipEntry {
  enum Kind { kFile, kFolder, kLink };
  // Written as given, never checked: a test may want a hostile name.
  std::string name;
  // The file's bytes, or the link's target.
  std::string content = {};
  Kind kind = kFile;
  int mode = 0644;
};

// The archive's bytes. Every entry carries the same fixed time, so the same
// entries always give the same bytes (and the same digest). Error: "cannot
// write zip entry <name>: <libarchive's words>".
[[nodiscard]] Result<std::string> zip_archive_bytes(const std::vector<ZipEntry>& entries);

}  // namespace tovimera

#endif  // TOVIMERA_TOOLS_DEMO_MIRROR_ZIP_WRITER_H_
