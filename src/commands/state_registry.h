// The application-wide state objects (Orchestrator, MarketManager,
// EnterprisePortal), one per type, registered before the application is built
// and handed to every command that names them.
#ifndef TOVIMERA_COMMANDS_STATE_REGISTRY_H_
#define TOVIMERA_COMMANDS_STATE_REGISTRY_H_

#include <map>
#include <memory>
#include <typeindex>

namespace tovimera {

// Filled on the main thread before the first window exists and only read
// afterwards, so it needs no lock of its own; the objects guard themselves.
class StateRegistry {
 public:
  // Registers the one object of type T for the life of the process. A second
  // object of the same type is refused (false) and the first one stays.
  template <typename T>
  bool manage(std::shared_ptr<T> state) {
    if (!state) return false;
    return states_.try_emplace(std::type_index(typeid(T)), std::move(state)).second;
  }

  // The registered object of type T, or null when none was registered.
  template <typename T>
  std::shared_ptr<T> get() const {
    auto found = states_.find(std::type_index(typeid(T)));
    if (found == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_STATE_REGISTRY_H_
