/*
 * Answers the running program's folder unless a test has set an override. The override is one
 * process-wide object guarded by a mutex; while it is active, its answer is returned, even an
 * empty one.
 */
#include "market/executable_dir.h"

#include <mutex>

#include "market/executable_dir_internal.h"

namespace tovimera {
namespace {

struct Override {
  std::mutex mutex;
  bool active = false;
  std::optional<std::filesystem::path> answer;
};

Override& executable_dir_override() {
  static Override instance;
  return instance;
}

}  // namespace

std::optional<std::filesystem::path> executable_dir() {
  {
    Override& override = executable_dir_override();
    std::lock_guard lock(override.mutex);
    // The lock is held only for this check, and the system read below runs after the scope closes.
    if (override.active) return override.answer;
  }
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // A failed read, or a path with no parent, gives nothing.
  if (error || !executable.has_parent_path()) return std::nullopt;
  return executable.parent_path();
}

void override_executable_dir(std::optional<std::filesystem::path> answer) {
  Override& override = executable_dir_override();
  std::lock_guard lock(override.mutex);
  override.active = true;
  override.answer = std::move(answer);
}

void clear_executable_dir_override() {
  Override& override = executable_dir_override();
  std::lock_guard lock(override.mutex);
  override.active = false;
  override.answer.reset();
}

}  // namespace tovimera
