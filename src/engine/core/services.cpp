#include "engine/core/services.h"

namespace kelvari {

void ServiceRegistry::remove(std::type_index key) {
  for (auto it = _entries.begin(); it != _entries.end(); ++it) {
    if (it->key == key) {
      // Take it out before destroying, so a destructor that looks up services
      // never finds a half-destroyed one.
      Entry doomed = std::move(*it);
      _entries.erase(it);
      doomed.holder.reset();
      return;
    }
  }
}

void ServiceRegistry::reset() {
  while (!_entries.empty()) {
    Entry doomed = std::move(_entries.back());
    _entries.pop_back();
    doomed.holder.reset();
  }
}

ServiceRegistry& services() {
  static ServiceRegistry registry;
  return registry;
}

}  // namespace kelvari
