#include "engine/core/services.h"

namespace kelvari {

void ServiceRegistry::remove(std::type_index key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->key == key) {
      // Take it out before destroying, so a destructor that looks up services
      // never finds a half-destroyed one.
      Entry doomed = std::move(*it);
      entries_.erase(it);
      doomed.holder.reset();
      return;
    }
  }
}

void ServiceRegistry::reset() {
  while (!entries_.empty()) {
    Entry doomed = std::move(entries_.back());
    entries_.pop_back();
    doomed.holder.reset();
  }
}

ServiceRegistry& services() {
  static ServiceRegistry registry;
  return registry;
}

}  // namespace kelvari
