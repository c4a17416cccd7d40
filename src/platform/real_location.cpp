/*
 * Resolves paths the way the kernel does. realpath handles the part that exists, and real_form
 * rebuilds a missing tail by recursing up to the deepest existing ancestor. real_place resolves
 * only an entry's folder, so a link at the entry itself stays as named. The descriptor variants
 * read the /proc/self/fd link of an open folder. lies_inside joins these resolutions with a
 * component-by-component prefix test.
 */
#include "platform/real_location.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace tovimera {

namespace fs = std::filesystem;

namespace {

// The kernel's own name of an open descriptor: a link to where it really is.
std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

std::optional<fs::path> existing_real_path(const fs::path& path) {
  // realpath allocates the result when given nullptr; the unique_ptr frees it on every return
  // path.
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  if (!real) return std::nullopt;
  return fs::path(real.get());
}

fs::path without_trailing_separators(const fs::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

fs::path real_form(const fs::path& path) {
  const fs::path trimmed = without_trailing_separators(path);
  if (std::optional<fs::path> real = existing_real_path(trimmed)) return *real;
  const fs::path parent = trimmed.parent_path();
  // The recursion stops at the root or an empty path. For example, with /a/link pointing to /data
  // and "new" missing, /a/link/new becomes /data/new.
  if (trimmed.empty() || parent == trimmed) return trimmed;
  // Only the kernel may say where a ".." leads, so what does not exist yet
  // stays as written.
  return real_form(parent) / trimmed.filename();
}

fs::path real_place(const fs::path& path) {
  const fs::path trimmed = without_trailing_separators(path);
  // A path with no filename, such as "/", has no entry of its own to leave unresolved.
  if (!trimmed.has_filename()) return real_form(trimmed);
  return real_form(trimmed.parent_path()) / trimmed.filename();
}

std::optional<fs::path> real_path_of(int folder_fd) {
  const std::string link = descriptor_path(folder_fd);
  char buffer[PATH_MAX];
  const ssize_t size = ::readlink(link.c_str(), buffer, sizeof buffer);
  // A link exactly the size of the buffer may be cut short, so it is refused.
  if (size <= 0 || static_cast<size_t>(size) >= sizeof buffer) return std::nullopt;
  return fs::path(std::string(buffer, static_cast<size_t>(size)));
}

std::optional<fs::path> existing_real_path_at(int folder_fd, const std::string& name) {
  return existing_real_path(descriptor_path(folder_fd) + "/" + name);
}

bool is_same_or_ancestor(const fs::path& candidate, const fs::path& folder) {
  auto folder_part = folder.begin();
  // Every component of candidate must match folder's in turn: /a is an ancestor of /a/b, but /a/c
  // is not.
  for (const fs::path& part : candidate) {
    if (folder_part == folder.end() || *folder_part != part) return false;
    ++folder_part;
  }
  return true;
}

bool holds_dot_names(const fs::path& path) {
  for (const fs::path& part : path) {
    if (part == "." || part == "..") return true;
  }
  return false;
}

bool lies_inside(const fs::path& place, const fs::path& folder) {
  const fs::path real = real_place(place);
  if (holds_dot_names(real) || !real.has_filename()) return false;
  // Testing folder against the place's parent makes the match strict: /a/b/c lies inside /a/b, but
  // /a/b itself does not.
  return is_same_or_ancestor(real_form(folder), real.parent_path());
}

}  // namespace tovimera
