#pragma once
// Scene files: a tree of typed nodes with properties, themes, groups,
// metadata, animations, signal connections and instances of other scene
// files, written as JSON (the format
// is described in docs/scene-format.md). A file is read and checked once into
// a `PackedScene`; `instantiate()` then builds a fresh, independent node tree
// each time and cannot fail.
//
// Every problem in a file is an error that names the file and the field
// ("SceneLoader: scenes/shop.json: root.children[2].properties.position:
// expected a vector [x, y]"), logged and handed back; nothing throws.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/dict.h"
#include "engine/scene/animation.h"
#include "engine/scene/node.h"
#include "engine/scene/node_class.h"
#include "engine/scene/value.h"

namespace kelvari {

class SceneLibrary;
struct SceneParser;

class PackedScene {
 public:
  // The file's own name as given to the loader (used in error messages).
  const std::string& source() const { return _source; }
  // A new tree; the caller owns it.
  std::unique_ptr<Node> instantiate() const;
  template <class T>
  std::unique_ptr<T> instantiate_as() const {
    auto node = instantiate();
    if (!dynamic_cast<T*>(node.get())) return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(node.release()));
  }
  const NodeClass& root_class() const;

  // Reads a scene from a parsed document. `source` names it in errors;
  // `library` loads the scenes it instances (without one, an instance is an error).
  static std::shared_ptr<PackedScene> from_dict(const Dict& doc, const std::string& source, SceneLibrary* library,
                                                std::string* error);

  struct NodeDesc {
    const NodeClass* cls = nullptr;
    std::shared_ptr<const PackedScene> instance;  // set for an instanced scene
    std::string name;
    std::vector<std::pair<const PropertyInfo*, Value>> properties;
    std::vector<std::string> groups;
    Dict meta = Dict::object();
    std::vector<std::pair<std::string, std::shared_ptr<const Animation>>> animations;
    // Property changes on nodes inside an instance, by path from its root.
    std::vector<std::pair<std::string, std::vector<std::pair<const PropertyInfo*, Value>>>> overrides;
    // The file's theme and theme overrides for this node, when it sets any.
    std::function<void(Node&)> apply_theme;
    // A signal of this node connected to a method of a node of the scene.
    struct Link {
      const SignalInfo* signal = nullptr;
      std::string target;  // path from this node
      const MethodInfo* method = nullptr;
      Dict args = Dict::array();  // appended after the signal's own arguments
    };
    std::vector<Link> connections;
    std::vector<NodeDesc> children;
    // Read after the whole tree, so tracks and connections can be checked against their nodes.
    Dict pending_animations;
    std::string pending_field;
    Dict pending_connections;
    std::string pending_connections_field;
  };
  const NodeDesc& root_desc() const { return _root; }

 private:
  friend struct SceneParser;
  using Wiring = std::vector<std::pair<Node*, const NodeDesc*>>;
  std::unique_ptr<Node> build(const NodeDesc& desc, Wiring& wiring) const;
  std::string _source;
  NodeDesc _root;
};

// Loads scene files below a root folder and keeps each parsed file, so a
// scene used many times is read once. Paths are relative to the root and may
// not leave it.
class SceneLibrary {
 public:
  explicit SceneLibrary(std::string root_dir);
  // Null on any error (logged, and kept in `last_error`).
  std::shared_ptr<PackedScene> load(std::string_view path);
  // Loads and instances in one step; null on any error (logged).
  std::unique_ptr<Node> instantiate(std::string_view path);
  // Parses `text` as if it were the file `path` (tests, generated scenes).
  std::shared_ptr<PackedScene> load_from_text(std::string_view path, std::string_view text);
  const std::string& last_error() const { return _last_error; }
  const std::string& root_dir() const { return _root_dir; }
  void clear() { _cache.clear(); }

 private:
  friend struct SceneParser;
  std::shared_ptr<PackedScene> load_nested(std::string_view path, std::string* error);
  std::shared_ptr<PackedScene> parse(const std::string& path, std::string_view text, std::string* error);

  std::string _root_dir;
  std::unordered_map<std::string, std::shared_ptr<PackedScene>> _cache;
  std::vector<std::string> _loading;  // open files, to refuse a scene that instances itself
  std::string _last_error;
};

// The library of the packaged content folder.
SceneLibrary& scene_library();

// Reads one animation from its scene-file form. `field` prefixes errors.
// `resolve` maps a track's node path to the class of that node, when known,
// so keyframes are checked against the property's kind.
std::shared_ptr<Animation> animation_from_dict(const Dict& d, const std::string& field, std::string& error,
                                               const std::function<const NodeClass*(std::string_view)>& resolve = {});

}  // namespace kelvari
