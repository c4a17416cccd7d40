// What a user is told when an installer exits with a failure: one line taken
// from the Store script's summary or the installer's own output, cut to a
// readable length, and for Codex a plain explanation in place of the Store's
// words where one is known.
#ifndef TOVIMERA_MARKET_INSTALLER_FAILURE_DETAIL_H_
#define TOVIMERA_MARKET_INSTALLER_FAILURE_DETAIL_H_

#include <string>
#include <string_view>

namespace tovimera {

// The lines of `text` trimmed, blank ones dropped, the rest joined by single
// blanks.
std::string flatten_lines(std::string_view text);

// The detail of a failed run from the first non-empty of the trimmed
// summary, standard error and standard output, flattened to one line. For
// "codex": a build at or below 19040 named after "current build:" (any
// letter case) gives the unsupported-build text with that number; a mention
// of "Windows 10 2004" or "build 19041" the unsupported-version text; an
// "Add-AppxPackage failed" the Store's words after the first
// "Add-AppxPackage failed:", or a fixed text when there are none. Otherwise
// the line itself, or a fixed text when it is empty. At most 600 characters
// of the installer's words are kept.
std::string installer_failure_detail(std::string_view app_id, std::string_view summary,
                                     std::string_view standard_error,
                                     std::string_view standard_output);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_INSTALLER_FAILURE_DETAIL_H_
