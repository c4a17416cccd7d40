// Where a path really is, as the kernel finds it: every link and ".." on the
// way resolved by the kernel itself, never by reading the text. A decision
// about a folder (whether it may go, whether it lies inside another) must
// look where the act will land, and "link/.." is not where its text says.
#ifndef TOVIMERA_PLATFORM_REAL_LOCATION_H_
#define TOVIMERA_PLATFORM_REAL_LOCATION_H_

#include <filesystem>
#include <optional>
#include <string>

namespace tovimera {

// `path` without its trailing separators ("/" stays "/").
std::filesystem::path without_trailing_separators(const std::filesystem::path& path);

// The real path of `path`, every link on it followed (the last one too);
// nothing when it does not exist.
std::optional<std::filesystem::path> existing_real_path(const std::filesystem::path& path);

// The real path of `path`, every link on it followed (the last one too).
// The part that does not exist yet is kept as written after the real path
// of the deepest part that does.
std::filesystem::path real_form(const std::filesystem::path& path);

// The real place of the entry `path` names: its folder's real form and its
// own name, a link there not followed.
std::filesystem::path real_place(const std::filesystem::path& path);

// The real path of the open folder `folder_fd`, from the descriptor itself.
std::optional<std::filesystem::path> real_path_of(int folder_fd);

// Where the entry `name` of the open folder `folder_fd` leads, every link
// followed; nothing when that does not exist.
std::optional<std::filesystem::path> existing_real_path_at(int folder_fd, const std::string& name);

// Whether a "." or ".." stands in `path`. In a real form it can only stand
// in the part that does not exist yet, where nobody can tell where it leads.
bool holds_dot_names(const std::filesystem::path& path);

// Whether `candidate` is `folder` or one of its ancestors, component by
// component.
bool is_same_or_ancestor(const std::filesystem::path& candidate,
                         const std::filesystem::path& folder);

// Whether the entry `place` names lies strictly inside `folder`, both where
// they really are (a link at `place` itself judged where it lies). Never
// when a "." or ".." is left in the part of `place` that does not exist.
bool lies_inside(const std::filesystem::path& place, const std::filesystem::path& folder);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_REAL_LOCATION_H_
