#pragma once
// The registry of the single-instance services (SignalBus, GameDatabase,
// RunManager, ...). Services are created in a fixed order at start-up and
// destroyed in reverse order; tests reset the registry between cases so that no
// test sees another's leftovers.

#include <cassert>
#include <memory>
#include <string>
#include <tuple>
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
  // Installs an instance of T, or of a subclass (a test double), under T. An
  // implementation that names interfaces of a lower layer in
  // `using ServiceFaces = std::tuple<Interface...>;` is found under those too,
  // so a lower layer asks for what it needs without naming the class above it.
  template <class T, class Impl = T>
  T& provide(std::unique_ptr<Impl> instance) {
    const std::type_index key(typeid(T));
    remove(key);
    Impl* impl = instance.get();
    T* raw = impl;
    Entry entry{
        key, std::shared_ptr<void>(std::move(instance).release(), [](void* p) { delete static_cast<Impl*>(p); }), raw,
        {}};
    if constexpr (requires { typename Impl::ServiceFaces; })
      add_faces(entry, impl, static_cast<typename Impl::ServiceFaces*>(nullptr));
    _entries.push_back(std::move(entry));
    return *raw;
  }
  // The instance installed under T, else one that names T among its faces.
  template <class T>
  T* find() const {
    const std::type_index key(typeid(T));
    for (const auto& e : _entries)
      if (e.key == key) return static_cast<T*>(e.raw);
    for (const auto& e : _entries)
      for (const auto& [face, raw] : e.faces)
        if (face == key) return static_cast<T*>(raw);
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
    std::vector<std::pair<std::type_index, void*>> faces;
  };
  template <class Impl, class... Faces>
  static void add_faces(Entry& entry, Impl* impl, std::tuple<Faces...>*) {
    (entry.faces.emplace_back(std::type_index(typeid(Faces)), static_cast<void*>(static_cast<Faces*>(impl))), ...);
  }
  void remove(std::type_index key);
  std::vector<Entry> _entries;
};

ServiceRegistry& services();

}  // namespace kelvari
