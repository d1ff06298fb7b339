#include "engine/scene/node_class.h"

#include <algorithm>

#include "engine/scene/animation.h"
#include "engine/scene/canvas_item.h"
#include "engine/scene/node.h"
#include "engine/scene/timer.h"

namespace kelvari {

NodeClass::NodeClass(std::string name, const NodeClass* base, Factory factory)
    : _name(std::move(name)), _base(base), _factory(std::move(factory)) {}

bool NodeClass::is_a(const NodeClass& other) const {
  for (const NodeClass* c = this; c; c = c->_base)
    if (c == &other) return true;
  return false;
}

const PropertyInfo* NodeClass::find_property(std::string_view name) const {
  for (const NodeClass* c = this; c; c = c->_base)
    for (const auto& p : c->_properties)
      if (p.name == name) return &p;
  return nullptr;
}

const MethodInfo* NodeClass::find_method(std::string_view name) const {
  for (const NodeClass* c = this; c; c = c->_base)
    for (const auto& m : c->_methods)
      if (m.name == name) return &m;
  return nullptr;
}

const SignalInfo* NodeClass::find_signal(std::string_view name) const {
  for (const NodeClass* c = this; c; c = c->_base)
    for (const auto& s : c->_signals)
      if (s.name == name) return &s;
  return nullptr;
}

const ThemeReader* NodeClass::find_theme_reader() const {
  for (const NodeClass* c = this; c; c = c->_base)
    if (c->_theme_reader) return &c->_theme_reader;
  return nullptr;
}

std::vector<const PropertyInfo*> NodeClass::all_properties() const {
  std::vector<const NodeClass*> chain;
  for (const NodeClass* c = this; c; c = c->_base) chain.push_back(c);
  std::vector<const PropertyInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const auto& p : (*it)->_properties)
      if (find_property(p.name) == &p) out.push_back(&p);
  return out;
}

void NodeClassRegistry::add(const NodeClass& cls) {
  for (auto& c : _classes) {
    if (c->name() == cls.name()) {
      c = &cls;
      return;
    }
  }
  _classes.push_back(&cls);
}

const NodeClass* NodeClassRegistry::find(std::string_view name) const {
  for (const NodeClass* c : _classes)
    if (c->name() == name) return c;
  return nullptr;
}

NodeClassRegistry& node_classes() {
  static NodeClassRegistry registry = [] {
    NodeClassRegistry r;
    r.add(Node::static_class());
    r.add(CanvasItem::static_class());
    r.add(Node2D::static_class());
    r.add(CanvasLayer::static_class());
    r.add(Camera2D::static_class());
    r.add(Sprite2D::static_class());
    r.add(Timer::static_class());
    r.add(AnimationPlayer::static_class());
    return r;
  }();
  return registry;
}

}  // namespace kelvari
