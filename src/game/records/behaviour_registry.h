#pragma once
// The registry of behaviour classes: every ability, passive, item effect and
// event option class is registered under the script name that content records
// use, with a factory that makes a fresh instance.
//
// Each root class (Ability, Passive, ItemEffect, EventOption) lists its hooks
// once with KELVARI_DECLARE_HOOKS. When a class is registered, the set of hooks
// it overrides relative to its root is computed at compile time by comparing
// the type of &Derived::hook with that of &Root::hook: a hook that neither the
// class nor any class between it and the root declares still has the root's
// member type. Nobody has to list the hooks a class implements, so nobody can
// forget one. Hooks must not be overloaded, or &Derived::hook is ambiguous.
//
// Registration from a source file uses KELVARI_REGISTER_BEHAVIOUR at namespace
// scope. Such files hold nothing else the program refers to, so programs that
// use registered content link game_rules as a whole archive.

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"

namespace kelvari {

// The root class a record kind's queries make by default (the item record's
// effect, the trainer's and trinket's passive). The layer that defines the
// root specialises it, so a record names no type of a layer above it. A query
// takes `class Root = void` and makes RootFor<Root, Record>: void stands for
// the default, looked up only where the query is used, so it compiles where
// that specialisation is seen.
template <class Record>
struct DefaultBehaviourRoot;
template <class Root, class Record>
struct ResolveBehaviourRoot {
  using type = Root;
};
template <class Record>
struct ResolveBehaviourRoot<void, Record> {
  using type = typename DefaultBehaviourRoot<Record>::type;
};
template <class Root, class Record>
using RootFor = typename ResolveBehaviourRoot<Root, Record>::type;

// Specialised per root by KELVARI_DECLARE_HOOKS: `names` (the hook names in
// declaration order) and `overridden<Derived>()` (one flag per name).
template <class Root>
struct HookTable;

// The hooks one class overrides, by index into HookTable<Root>::names.
template <class Root>
class HookSet {
 public:
  static constexpr size_t SIZE = HookTable<Root>::names.size();

  constexpr HookSet() = default;
  constexpr explicit HookSet(const std::array<bool, SIZE>& flags) : _flags(flags) {}

  bool contains(std::string_view hook_name) const {
    const auto& names = HookTable<Root>::names;
    for (size_t i = 0; i < SIZE; ++i)
      if (names[i] == hook_name) return _flags[i];
    return false;
  }
  constexpr bool contains_index(size_t i) const { return i < SIZE && _flags[i]; }
  // The overridden hook names, in declaration order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < SIZE; ++i)
      if (_flags[i]) out.emplace_back(HookTable<Root>::names[i]);
    return out;
  }
  constexpr bool empty() const {
    for (bool f : _flags)
      if (f) return false;
    return true;
  }

 private:
  std::array<bool, SIZE> _flags{};
};

// Index of a hook name in the root's table at compile time (SIZE when unknown).
template <class Root>
constexpr size_t hook_index(std::string_view hook_name) {
  const auto& names = HookTable<Root>::names;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == hook_name) return i;
  return names.size();
}

// The overridden hooks of Derived, computed once per class.
template <class Root, class Derived>
const HookSet<Root>& hooks_of() {
  static_assert(std::is_base_of_v<Root, Derived>, "a behaviour class derives from its root");
  static const HookSet<Root> set(HookTable<Root>::template overridden<Derived>());
  return set;
}

template <class Root>
class BehaviourRegistry {
 public:
  using Factory = std::shared_ptr<Root> (*)();

  struct ClassInfo {
    std::string script;
    Factory factory = nullptr;
    const HookSet<Root>* hooks = nullptr;
    std::type_index type = typeid(Root);
  };

  static BehaviourRegistry& instance() {
    static BehaviourRegistry registry;
    return registry;
  }

  // Registers Derived under `script`. A second class under a name already taken
  // replaces the first, with a warning: content names one class per script.
  // Registering the same class again changes nothing.
  template <class Derived>
  bool add(std::string_view script) {
    static_assert(std::is_default_constructible_v<Derived>, "behaviour classes are made by their factory");
    ClassInfo info;
    info.script = std::string(script);
    info.factory = [] { return std::static_pointer_cast<Root>(std::make_shared<Derived>()); };
    info.hooks = &hooks_of<Root, Derived>();
    info.type = std::type_index(typeid(Derived));
    auto it = _by_script.find(info.script);
    if (it != _by_script.end()) {
      if (_classes[it->second].type != info.type)
        log_warning("BehaviourRegistry", "script " + info.script + " registered twice; the later class wins");
      _classes[it->second] = info;
    } else {
      _by_script.emplace(info.script, _classes.size());
      _classes.push_back(info);
    }
    _by_type[info.type] = info.hooks;
    return true;
  }

  // Remembers the hook set of a class that is made directly rather than through
  // a script (test doubles, classes private to one script).
  template <class Derived>
  void add_class() {
    _by_type[std::type_index(typeid(Derived))] = &hooks_of<Root, Derived>();
  }

  const ClassInfo* find(std::string_view script) const {
    auto it = _by_script.find(std::string(script));
    return it == _by_script.end() ? nullptr : &_classes[it->second];
  }
  bool contains(std::string_view script) const { return find(script) != nullptr; }

  // A fresh instance of the class registered under `script`; nullptr for "" and
  // for a name nobody registered.
  std::shared_ptr<Root> create(std::string_view script) const {
    const ClassInfo* info = find(script);
    return info ? info->factory() : nullptr;
  }

  // The hook set of an instance's dynamic class; nullptr when it was never registered.
  const HookSet<Root>* hooks_for(const Root& instance) const {
    auto it = _by_type.find(std::type_index(typeid(instance)));
    return it == _by_type.end() ? nullptr : it->second;
  }

  // The overridden hook names of the class of `script`; empty for an unknown script.
  std::vector<std::string> get_implemented_method_names(std::string_view script) const {
    const ClassInfo* info = find(script);
    return info ? info->hooks->names() : std::vector<std::string>{};
  }
  bool script_implements(std::string_view script, std::string_view hook_name) const {
    const ClassInfo* info = find(script);
    return info && info->hooks->contains(hook_name);
  }

  // Every registered script name, in registration order.
  std::vector<std::string> scripts() const {
    std::vector<std::string> out;
    out.reserve(_classes.size());
    for (const auto& c : _classes) out.push_back(c.script);
    return out;
  }
  size_t size() const { return _classes.size(); }

  // Drops one script (tests that register classes of their own clean up after themselves).
  void remove(std::string_view script) {
    auto it = _by_script.find(std::string(script));
    if (it == _by_script.end()) return;
    const size_t index = it->second;
    _classes.erase(_classes.begin() + static_cast<std::ptrdiff_t>(index));
    _by_script.clear();
    for (size_t i = 0; i < _classes.size(); ++i) _by_script.emplace(_classes[i].script, i);
  }

 private:
  BehaviourRegistry() = default;

  std::vector<ClassInfo> _classes;
  std::unordered_map<std::string, size_t> _by_script;
  std::unordered_map<std::type_index, const HookSet<Root>*> _by_type;
};

// A fresh instance of the behaviour class a record names.
template <class Root>
std::shared_ptr<Root> make_behaviour(std::string_view script) {
  return BehaviourRegistry<Root>::instance().create(script);
}

}  // namespace kelvari

#define KELVARI_DETAIL_CONCAT_INNER(a, b) a##b
#define KELVARI_DETAIL_CONCAT(a, b) KELVARI_DETAIL_CONCAT_INNER(a, b)

#define KELVARI_DETAIL_HOOK_NAME(name) std::string_view(#name),
#define KELVARI_DETAIL_HOOK_FLAG(name) (!std::is_same_v<decltype(&Derived::name), decltype(&RootType::name)>),

// Declares the hook list of a root class. LIST is an X-macro: LIST(X) expands
// X(hook) for every hook. Use at global scope, after the root's definition.
#define KELVARI_DECLARE_HOOKS(Root, LIST)                                 \
  template <>                                                             \
  struct kelvari::HookTable<Root> {                                       \
    using RootType = Root;                                                \
    static constexpr std::array names = {LIST(KELVARI_DETAIL_HOOK_NAME)}; \
    template <class Derived>                                              \
    static constexpr std::array<bool, names.size()> overridden() {        \
      return {LIST(KELVARI_DETAIL_HOOK_FLAG)};                            \
    }                                                                     \
  }

// Registers a class under a script name at start-up. Use at namespace scope.
#define KELVARI_REGISTER_BEHAVIOUR(Root, Class, script)                                     \
  [[maybe_unused]] static const bool KELVARI_DETAIL_CONCAT(kelvari_registered_, __LINE__) = \
      ::kelvari::BehaviourRegistry<Root>::instance().template add<Class>(script)
