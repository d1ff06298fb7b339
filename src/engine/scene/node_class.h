#pragma once
// Run-time description of node types: a name, a base, a factory, and the
// properties, methods and signals reachable by name. Scene files create nodes
// by type name and connect signals to methods by name, tweens and animation
// tracks write properties by name, and method tracks call methods by name; all
// go through this table.
//
// A node class declares itself with KELVARI_NODE(Type, Base) in its body and
// defines `Type::static_class()` with `NodeClass::define<Type>(...)`. Scene
// files find a type once it is registered: the engine's own types always are;
// the game registers its classes at start-up with `register_node_class<T>()`.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/scene/value.h"

namespace kelvari {

class Node;

struct PropertyInfo {
  std::string name;
  ValueKind kind = ValueKind::NONE;
  std::function<Value(const Node&)> get;
  std::function<void(Node&, const Value&)> set;
  // For integer properties that hold an enumeration: the names of 0, 1, ...,
  // which scene files may write instead of the numbers.
  std::vector<std::string> enum_names;
};

// A method callable from an animation track or a scene file connection. The
// arguments arrive as a JSON array.
struct MethodInfo {
  std::string name;
  std::function<void(Node&, const Dict& args)> call;
};

// A signal a scene file may connect by name. `connect` attaches `fn` to the
// signal of `source`; the signal's arguments reach `fn` as a JSON array, where
// those a file cannot write (pointers, events) stand as null.
struct SignalInfo {
  std::string name;
  std::function<Connection(Node& source, std::function<void(const Dict& args)> fn)> connect;
};

// Reads a scene-file node's "theme" and "theme_overrides" (either may be null)
// into what applies them to every node built from it. On a fault it returns
// nothing and sets `field` (below the node, "theme_overrides.colors.x") and `error`.
using ThemeReader = std::function<std::function<void(Node&)>(const Dict* theme, const Dict* overrides,
                                                             std::string& field, std::string& error)>;

// A signal argument as a scene-file method receives it.
template <class A>
Dict signal_argument(const A& a) {
  if constexpr (std::is_arithmetic_v<A> || std::is_convertible_v<const A&, std::string>)
    return Dict(a);
  else
    return Dict();
}

class NodeClass {
 public:
  using Factory = std::function<std::unique_ptr<Node>()>;

  NodeClass(std::string name, const NodeClass* base, Factory factory);

  const std::string& name() const { return _name; }
  const NodeClass* base() const { return _base; }
  // Null for abstract classes, which scene files cannot name.
  std::unique_ptr<Node> create() const { return _factory ? _factory() : nullptr; }
  bool can_create() const { return static_cast<bool>(_factory); }
  bool is_a(const NodeClass& other) const;

  // Lookups walk up to the bases; the most derived definition wins.
  const PropertyInfo* find_property(std::string_view name) const;
  const MethodInfo* find_method(std::string_view name) const;
  const SignalInfo* find_signal(std::string_view name) const;
  // Null when neither the class nor a base takes themes from scene files.
  const ThemeReader* find_theme_reader() const;
  // Own and inherited properties, base classes first.
  std::vector<const PropertyInfo*> all_properties() const;

  // Binds a property through a getter and a setter member function. The
  // getter may return by value or by const reference.
  template <class T, class G, class S>
  NodeClass& property(std::string name, G getter, S setter) {
    using V = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
    PropertyInfo info;
    info.name = std::move(name);
    info.kind = value_kind_of<V>();
    info.get = [getter](const Node& n) { return to_value<V>(std::invoke(getter, static_cast<const T&>(n))); };
    info.set = [setter](Node& n, const Value& v) { std::invoke(setter, static_cast<T&>(n), from_value<V>(v)); };
    _properties.push_back(std::move(info));
    return *this;
  }
  // Names the values of the property bound last (see PropertyInfo::enum_names).
  NodeClass& names(std::vector<std::string> value_names) {
    _properties.back().enum_names = std::move(value_names);
    return *this;
  }
  NodeClass& method(std::string name, std::function<void(Node&, const Dict& args)> call) {
    _methods.push_back({std::move(name), std::move(call)});
    return *this;
  }
  // A method without arguments, bound to a member function.
  template <class T>
  NodeClass& method(std::string name, void (T::*fn)()) {
    return method(std::move(name), [fn](Node& n, const Dict&) { (static_cast<T&>(n).*fn)(); });
  }

  // A signal member of T, connectable from scene files.
  template <class T, class... Args>
  NodeClass& signal(std::string name, Signal<Args...> T::*member) {
    SignalInfo info;
    info.name = std::move(name);
    info.connect = [member](Node& source, std::function<void(const Dict&)> fn) {
      return (static_cast<T&>(source).*member).connect([fn = std::move(fn)](const Args&... args) {
        Dict list = Dict::array();
        (list.push_back(signal_argument(args)), ...);
        fn(list);
      });
    };
    _signals.push_back(std::move(info));
    return *this;
  }
  NodeClass& theme_reader(ThemeReader reader) {
    _theme_reader = std::move(reader);
    return *this;
  }

  // Builds the class of T: its base is T::BaseType's class; abstract classes
  // and classes without a default constructor get no factory.
  template <class T, class Bind>
  static NodeClass define(std::string name, Bind bind) {
    Factory factory;
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
      factory = [] { return std::unique_ptr<Node>(new T()); };
    NodeClass cls(std::move(name), &T::BaseType::static_class(), std::move(factory));
    bind(cls);
    return cls;
  }

 private:
  std::string _name;
  const NodeClass* _base;
  Factory _factory;
  std::vector<PropertyInfo> _properties;
  std::vector<MethodInfo> _methods;
  std::vector<SignalInfo> _signals;
  ThemeReader _theme_reader;
};

// Every class a scene file may name, by name.
class NodeClassRegistry {
 public:
  void add(const NodeClass& cls);
  const NodeClass* find(std::string_view name) const;

 private:
  std::vector<const NodeClass*> _classes;
};

// The process-wide registry, holding the engine's own node types from the start.
NodeClassRegistry& node_classes();

template <class T>
void register_node_class() {
  node_classes().add(T::static_class());
}

}  // namespace kelvari

// In the body of a node class: declares its class description.
#define KELVARI_NODE(Type, Base)                                                     \
 public:                                                                             \
  using BaseType = Base;                                                             \
  using Base::Base;                                                                  \
  static const ::kelvari::NodeClass& static_class();                                 \
  const ::kelvari::NodeClass& node_class() const override { return static_class(); } \
                                                                                     \
 private:
