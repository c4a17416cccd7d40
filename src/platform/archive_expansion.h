// Unpacking downloaded zip archives (Store packages, the Hermes Agent
// archive). An archive comes from outside, so no entry may land outside the
// destination: names with "..", absolute names, links whose target climbs
// out as written and entries written through a link are refused before
// anything is written, and libarchive's own secure-extraction checks guard
// the writing itself. A link may still climb out through another link, so
// once the archive is laid out every link is judged where it finally leads.
#ifndef TOVIMERA_PLATFORM_ARCHIVE_EXPANSION_H_
#define TOVIMERA_PLATFORM_ARCHIVE_EXPANSION_H_

#include <filesystem>
#include "common/result.h"

namespace tovimera {

// Unpacks every entry of the zip archive `archive` into `destination`
// (created with its parents; entries already there are replaced). Every
// entry is checked before the first one is written. After the last one,
// each link is followed step by step from the destination, through the
// links of the archive and those already there; a link that does not end
// inside it (or loops) is removed again and the archive refused. What else
// was written stays in the destination, as after an extraction that fails
// midway: callers unpack into a staging folder of their own. Errors:
// "archive entry <name> is refused: <reason>" (kRefused), "failed to read
// archive <path>: <libarchive's text>" or "failed to extract <name>:
// <text>" (kIo).
[[nodiscard]] Status expand_archive_securely(const std::filesystem::path& archive,
                                             const std::filesystem::path& destination);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_ARCHIVE_EXPANSION_H_
