/*
 * Keeps idle nodes grouped by the source of their scene, so that instances are reused instead of
 * built again. get_instance() hands out the idle one added last or builds a new one, and recycle()
 * finds the right list through the key stamped on the node. The lists hold idle nodes only, as
 * references that turn null when a node is freed elsewhere.
 */
#include "game/presentation/effects/object_pool.h"

#include "engine/core/log.h"
#include "engine/scene/canvas_item.h"
#include "engine/scene/packed_scene.h"

namespace kelvari::effects {

const NodeClass& ObjectPool::static_class() {
  static const NodeClass cls = NodeClass::define<ObjectPool>("ObjectPool", [](NodeClass&) {});
  return cls;
}

std::unique_ptr<Node> ObjectPool::make(const PackedScene& scene) {
  std::unique_ptr<Node> node = scene.instantiate();
  if (node) node->set_meta(std::string(POOL_KEY), scene.source());
  return node;
}

void ObjectPool::park(Node& instance) {
  if (auto* item = dynamic_cast<CanvasItem*>(&instance)) item->hide();
  instance.set_process_mode(ProcessMode::DISABLED);
}

void ObjectPool::warm_pool(const std::shared_ptr<const PackedScene>& scene, int count) {
  if (!scene) return;
  auto& list = _pools[scene->source()];
  // Dead references go first, so that only live idle nodes count: with 2 idle and a count of 5,
  // three are built.
  std::erase_if(list, [](const NodeRef<Node>& ref) { return !ref; });
  for (int n = static_cast<int>(list.size()); n < count; ++n) {
    std::unique_ptr<Node> node = make(*scene);
    if (!node) return;
    Node* raw = add_child(std::move(node));  // enters the tree and starts
    park(*raw);
    list.emplace_back(raw);
  }
}

NodeRef<Node> ObjectPool::get_instance(const std::shared_ptr<const PackedScene>& scene, Node* parent) {
  if (!scene) {
    log_error("effects", "ObjectPool: Scene is null!");
    return {};
  }
  Node* target = parent ? parent : this;
  Node* instance = nullptr;
  auto& list = _pools[scene->source()];
  while (!instance && !list.empty()) {
    instance = list.back().get();  // null when freed behind the pool's back
    list.pop_back();
  }
  if (instance) {
    instance->set_meta(std::string(POOL_KEY), scene->source());
    if (instance->parent() != target) instance->reparent(target);
  } else {
    std::unique_ptr<Node> node = make(*scene);
    if (!node) return {};
    instance = target->add_child(std::move(node));
  }
  instance->set_process_mode(ProcessMode::INHERIT);
  if (auto* item = dynamic_cast<CanvasItem*>(instance)) item->show();
  return NodeRef<Node>(instance);
}

void ObjectPool::recycle(const NodeRef<Node>& ref) {
  Node* instance = ref.get();
  if (!instance) return;
  const Variant& key = instance->get_meta(POOL_KEY);
  const std::string path = key.is_string() ? to_str(key) : std::string();
  // Without a key there is no list to return to, so the node is freed instead of kept.
  if (path.empty()) {
    instance->queue_free();
    return;
  }
  auto& list = _pools[path];
  // A second entry for one node would let two callers receive the same instance.
  for (const NodeRef<Node>& idle : list)
    if (idle.get() == instance) return;  // already back
  park(*instance);
  if (instance->parent() != this) instance->reparent(this);
  list.emplace_back(instance);
}

void ObjectPool::clear_pools() {
  for (auto& [key, list] : _pools) {
    // Only idle nodes are freed; instances in use keep their key and can still be recycled later.
    for (const NodeRef<Node>& ref : list)
      if (Node* n = ref.get()) n->queue_free();
    list.clear();
  }
}

size_t ObjectPool::idle(std::string_view key) const {
  const auto it = _pools.find(key);
  if (it == _pools.end()) return 0;
  size_t n = 0;
  // References to freed nodes may still be listed, so they are left out of the count.
  for (const NodeRef<Node>& ref : it->second) n += ref ? 1 : 0;
  return n;
}

}  // namespace kelvari::effects
