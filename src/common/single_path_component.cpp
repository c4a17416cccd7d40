/*
 * Refuses names that would not stay one path component when joined onto a folder, and joins the
 * names that pass.
 */
#include "common/single_path_component.h"

#include <string>

#include "common/json_record.h"
#include "common/text.h"

namespace tovimera {

bool is_plain_path_component(std::string_view name) {
  // The view is built with an explicit length of 4 so that NUL is part of the refused set; a bare
  // literal would stop at the NUL.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

Status check_single_path_component(std::string_view what, std::string_view name) {
  if (is_plain_path_component(name)) return ok_status();
  return Error{ErrorCode::kInvalidInput, std::string(what) + " must be a single file name; got " +
                                             Json(lossy_utf8(name)).dump()};
}

Result<std::filesystem::path> join_single_path_component(const std::filesystem::path& folder,
                                                         std::string_view what,
                                                         std::string_view name) {
  if (Status plain = check_single_path_component(what, name); !plain) {
    return std::move(plain).take_error();
  }
  // Reached only after the check, so the result always names an entry directly inside `folder`.
  return folder / name;
}

}  // namespace tovimera
