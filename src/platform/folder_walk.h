// Walking names below an open folder the way the kernel walks a path, so a
// decision about what lies inside that folder rests on where a name really
// leads, not on how it is written. Used for what an archive laid out and for
// the files of an unpacked package.
#ifndef TOVIMERA_PLATFORM_FOLDER_WALK_H_
#define TOVIMERA_PLATFORM_FOLDER_WALK_H_

#include <span>
#include <string>

#include "common/result.h"
#include "common/unique_fd.h"

namespace tovimera {

// Opens the folder reached by `names` below the open folder `start`, one
// name at a time, following no link: a link or a file on the way gives the
// operating system's error ("Not a directory (os error 20)"), a missing name
// kNotFound. No names opens `start` itself again. The descriptor serves only
// as the folder of *at calls (O_PATH).
[[nodiscard]] Result<UniqueFd> open_folder_below(int start, std::span<const std::string> names);

// Where the entry at `names` below `folder` finally leads when every link is
// followed step by step as the kernel would.
enum class LinkEnd {
  kInside,
  // A ".." climbs above `folder`, or a link names an absolute path.
  kOutside,
  // More links than the kernel follows in one path (40): a loop.
  kLoop,
};

// A name that does not exist yet, or stands below a file, is taken as
// written (a folder that may still be made), so a link is never judged
// inside only because part of its way is missing now. Errors: the operating
// system's text of a look that failed for another reason.
[[nodiscard]] Result<LinkEnd> where_entry_leads(int folder, std::span<const std::string> names);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_FOLDER_WALK_H_
