// The rules every provider profile rests on: how a JSON profile file is
// read, recognised as ours and written, and where Dravik keeps its files.
// (Plans and the model gateway belong to the account: account/plans.h,
// account/model_gateway.h.) Nothing here keeps state: each call reads the
// environment and the file it is given at that moment.
#ifndef TOVIMERA_PROFILES_PROFILE_RULES_H_
#define TOVIMERA_PROFILES_PROFILE_RULES_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "common/json_record.h"
#include "common/managed_file_writer.h"
#include "common/result.h"

namespace tovimera {

// The marker member of a JSON profile file written by this system.
inline constexpr const char* kManagedByKey = "managedBy";
inline constexpr const char* kManagedByValue = "tovimera";

// The file's top-level JSON object, members in file order, every number
// kept as the text the file holds (kept_json_number), so that a merge writes
// back what it does not own byte for byte. A missing file is an empty object. Errors: "failed to read <path>: <reason>", the parser's
// own description (an empty file and a byte-order mark included), or
// "<path> must be a JSON object".
Result<Json> read_json_object_file(const std::filesystem::path& path);

// Whether the file's top-level object has "managedBy": "tovimera". Any read
// or parse failure is false.
bool json_file_managed_by_tovimera(const std::filesystem::path& path);

// TOVIMERA_DRAVIK_HOME verbatim when set, else <home>/.tovimera/dravik.
std::filesystem::path dravik_home();

// The profile writers' names for the managed file writer.
inline Status write_market_profile_text(const std::filesystem::path& path,
                                        std::string_view text,
                                        mode_t mode = kPlainFileMode) {
  return write_text_atomically(path, text, mode);
}

inline Status write_market_profile_json(const std::filesystem::path& path, const Json& value,
                                        mode_t mode = kPlainFileMode) {
  return write_json_pretty_atomically(path, value, mode);
}

}  // namespace tovimera

#endif  // TOVIMERA_PROFILES_PROFILE_RULES_H_
