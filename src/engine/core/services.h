#pragma once
// The registry of the single-instance services (SignalBus, GameDatabase,
// RunManager, ...). Services are created in a fixed order at start-up and
// destroyed in reverse order; tests reset the registry between cases so that no
// test sees another's leftovers.

#include <cassert>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelvari {

class ServiceRegistry {
 public:
  // Creates (or replaces) the instance of T. Replacing destroys the old one.
  template <class T, class... A>
  T& create(A&&... args) {
    return provide<T>(std::make_unique<T>(std::forward<A>(args)...));
  }
  // Installs an instance of T, or of a subclass (a test double), under T.
  template <class T, class Impl = T>
  T& provide(std::unique_ptr<Impl> instance) {
    const std::type_index key(typeid(T));
    remove(key);
    T* raw = instance.get();
    _entries.push_back(Entry{
        key, std::shared_ptr<void>(std::move(instance).release(), [](void* p) { delete static_cast<Impl*>(p); }), raw});
    return *raw;
  }
  template <class T>
  T* find() const {
    const std::type_index key(typeid(T));
    for (const auto& e : _entries)
      if (e.key == key) return static_cast<T*>(e.raw);
    return nullptr;
  }
  template <class T>
  T& get() const {
    T* p = find<T>();
    assert(p && "service not created");
    return *p;
  }
  template <class T>
  bool has() const {
    return find<T>() != nullptr;
  }
  template <class T>
  void destroy() {
    remove(std::type_index(typeid(T)));
  }
  // Destroys every service, newest first.
  void reset();
  size_t size() const { return _entries.size(); }

 private:
  struct Entry {
    std::type_index key;
    std::shared_ptr<void> holder;
    void* raw;
  };
  void remove(std::type_index key);
  std::vector<Entry> _entries;
};

ServiceRegistry& services();

}  // namespace kelvari
