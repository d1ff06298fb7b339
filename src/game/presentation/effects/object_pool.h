#pragma once
// Idle instances of effect scenes, kept as hidden, non-processing children of
// the pool under their scene's path ("pool_key"), so a species' own swing or
// strike is made a few times and then shown and hidden instead of made and
// freed. Every reference to an instance is a weak handle: one freed behind the
// pool's back is replaced when taken and ignored when returned.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/node.h"

namespace kelvari {
class PackedScene;
}

namespace kelvari::effects {

class ObjectPool : public Node {
  KELVARI_NODE(ObjectPool, Node)

 public:
  static constexpr std::string_view POOL_KEY = "pool_key";

  // Tops the scene's idle list up to `count` instances.
  void warm_pool(const std::shared_ptr<const PackedScene>& scene, int count);
  // An instance, visible and processing as its parent does, under `parent` (or the
  // pool), keeping its local transform. Null (and an error) without a scene.
  NodeRef<Node> get_instance(const std::shared_ptr<const PackedScene>& scene, Node* parent = nullptr);
  // Hides the instance, stops its processing and keeps it for its scene; one without
  // a key is freed at the end of the frame instead.
  void recycle(const NodeRef<Node>& instance);
  // Frees every idle instance still alive; the keys remain.
  void clear_pools();

  size_t idle(std::string_view key) const;

 private:
  std::unique_ptr<Node> make(const PackedScene& scene);
  void park(Node& instance);

  std::map<std::string, std::vector<NodeRef<Node>>, std::less<>> _pools;
};

}  // namespace kelvari::effects
