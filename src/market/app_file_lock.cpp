#include "market/app_file_lock.h"

#include <functional>
#include <map>
#include <string>

namespace tovimera {

std::unique_lock<std::mutex> lock_app_files(std::string_view app_id) {
  // Never destroyed: a detached market worker may still lock after main ends.
  static auto* const registry_lock = new std::mutex;
  static auto* const app_locks = new std::map<std::string, std::mutex, std::less<>>;
  std::mutex* app_lock = nullptr;
  {
    std::lock_guard<std::mutex> guard(*registry_lock);
    // Map nodes never move, so the mutex outlives this guard.
    app_lock = &app_locks->try_emplace(std::string(app_id)).first->second;
  }
  return std::unique_lock<std::mutex>(*app_lock);
}

}  // namespace tovimera
