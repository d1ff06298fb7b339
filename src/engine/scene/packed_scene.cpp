/*
 * Turns scene JSON into checked node descriptions, and those descriptions into live node trees.
 * Reading takes two passes: the first settles each node's class, properties and children, and the
 * second checks connections and animation tracks, whose paths may lead to nodes that stand later
 * in the file. The results hold converted values and direct pointers to property, signal and
 * method records, so building does no parsing. Building also has two steps, first the tree and
 * then its signal connections. The library feeds the parser and is called back by it for instanced
 * files, sharing one cache and one list of files being read.
 */
#include "engine/scene/packed_scene.h"

#include <algorithm>
#include <set>

#include "engine/core/files.h"
#include "engine/core/log.h"

namespace kelvari {

namespace {

// A document may leave out "version"; when the field is there it must be an integer equal to this.
constexpr int FORMAT_VERSION = 1;

std::string in_quotes(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '\'';
  out += s;
  out += '\'';
  return out;
}

// The separator goes before each name but the first, so {"left", "right"} gives "left, right" and
// an empty list gives an empty text.
std::string join_names(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
  return out;
}

// A value whose property is not known (a track aimed outside the scene):
// its kind is read from its JSON form.
bool infer_value(const Dict& d, Value& out) {
  Color c;
  // The order of the tests decides the kind. Integers come before numbers in general, so 3 stays
  // an int64_t while 3.5 becomes a double. Colours come before plain text, so any text that
  // parse_color accepts is stored as a colour. Null and arrays other than two numbers are refused.
  if (d.is_boolean())
    out = d.get<bool>();
  else if (d.is_number_integer())
    out = d.get<int64_t>();
  else if (d.is_number())
    out = d.get<double>();
  else if (d.is_string() && parse_color(d.get<std::string>(), c))
    out = c;
  else if (d.is_string())
    out = d.get<std::string>();
  else if (d.is_array() && d.size() == 2 && is_number(d[0]) && is_number(d[1]))
    out = Vec2{d[0].get<double>(), d[1].get<double>()};
  else if (d.is_object())
    out = d;
  else
    return false;
  return true;
}

// Stops at the first key that is not allowed and hands it back in `unknown`, so the caller can add
// it to the field path of its error. On success `unknown` is left as it was.
bool check_keys(const Dict& d, std::initializer_list<std::string_view> allowed, std::string& unknown) {
  for (auto it = d.begin(); it != d.end(); ++it) {
    if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) {
      unknown = it.key();
      return false;
    }
  }
  return true;
}

}  // namespace

// Reads one property value as the property's kind; enumerations may be named.
static bool read_property_value(const Dict& d, const PropertyInfo& info, Value& out, std::string& error) {
  // Only text takes this branch. An enumeration given as a number goes on to value_from_dict like
  // any other integer.
  if (info.kind == ValueKind::INT && !info.enum_names.empty() && d.is_string()) {
    const std::string s = d.get<std::string>();
    for (size_t i = 0; i < info.enum_names.size(); ++i)
      if (info.enum_names[i] == s) {
        // The stored value is the position in enum_names: with names {"left", "center", "right"},
        // "center" is stored as 1. Reordering the names therefore changes what existing files
        // mean.
        out = static_cast<int64_t>(i);
        return true;
      }
    error = "expected one of " + join_names(info.enum_names);
    return false;
  }
  return value_from_dict(d, info.kind, out, error);
}

// ---- Animations ----

std::shared_ptr<Animation> animation_from_dict(const Dict& d, const std::string& field, std::string& error,
                                               const std::function<const NodeClass*(std::string_view)>& resolve) {
  // Returns a null pointer so that each check can write its error and leave the function in one
  // statement.
  auto fail = [&](const std::string& where, const std::string& what) {
    error = where + ": " + what;
    return nullptr;
  };
  if (!d.is_object()) return fail(field, "expected an object");
  std::string unknown;
  if (!check_keys(d, {"length", "loop", "tracks", "meta"}, unknown))
    return fail(field + "." + unknown, "unknown field");
  auto anim = std::make_shared<Animation>();
  // Must be read before the tracks, because every key's time is compared with anim->length below.
  // Without the field, the length an Animation starts with stays in force.
  if (const Dict* len = dict_get(d, "length")) {
    if (!is_number(*len) || len->get<double>() < 0)
      return fail(field + ".length", "expected a number of seconds, 0 or more");
    anim->length = len->get<double>();
  }
  if (const Dict* loop = dict_get(d, "loop")) {
    if (!loop->is_boolean()) return fail(field + ".loop", "expected a boolean");
    anim->loop = loop->get<bool>();
  }
  if (const Dict* meta = dict_get(d, "meta")) {
    if (!meta->is_object()) return fail(field + ".meta", "expected an object");
    anim->meta = *meta;
  }
  const Dict* tracks = dict_get(d, "tracks");
  // An animation without tracks is valid and keeps its length, loop and meta.
  if (!tracks) return anim;
  if (!tracks->is_array()) return fail(field + ".tracks", "expected an array");
  for (size_t ti = 0; ti < tracks->size(); ++ti) {
    const Dict& td = (*tracks)[ti];
    const std::string tf = field + ".tracks[" + std::to_string(ti) + "]";
    if (!td.is_object()) return fail(tf, "expected an object");
    if (!check_keys(td, {"path", "type", "interpolation", "enabled", "keys"}, unknown))
      return fail(tf + "." + unknown, "unknown field");
    Track track;
    const std::string type = dict_str(td, "type", "value");
    if (type == "value")
      track.type = TrackType::VALUE;
    else if (type == "method")
      track.type = TrackType::METHOD;
    else
      return fail(tf + ".type", "expected \"value\" or \"method\"");
    const Dict* path = dict_get(td, "path");
    if (!path || !path->is_string() || path->get<std::string>().empty())
      return fail(tf + ".path",
                  track.type == TrackType::VALUE ? "expected \"Node/Path:property\"" : "expected a node path");
    const std::string p = path->get<std::string>();
    // The first colon splits node from property: "Body/Arm:rotation" gives path "Body/Arm" and
    // property "rotation". With nothing before the colon, as in ":rotation", the path becomes ".".
    // A colon at the very end names no property and is refused.
    const size_t colon = p.find(':');
    if (track.type == TrackType::VALUE) {
      if (colon == std::string::npos || colon + 1 == p.size())
        return fail(tf + ".path", "a value track names its property: \"Node/Path:property\"");
      track.path = colon == 0 ? "." : p.substr(0, colon);
      track.property = p.substr(colon + 1);
    } else {
      if (colon != std::string::npos) return fail(tf + ".path", "a method track names a node, not a property");
      track.path = p;
    }
    if (const Dict* interp = dict_get(td, "interpolation")) {
      // A value that is not text turns into an empty string, which matches neither name and so
      // ends in the same error as a misspelt one.
      const std::string s = interp->is_string() ? interp->get<std::string>() : "";
      if (s == "linear")
        track.interpolation = Interpolation::LINEAR;
      else if (s == "nearest")
        track.interpolation = Interpolation::NEAREST;
      else
        return fail(tf + ".interpolation", "expected \"linear\" or \"nearest\"");
    }
    if (const Dict* en = dict_get(td, "enabled")) {
      if (!en->is_boolean()) return fail(tf + ".enabled", "expected a boolean");
      track.enabled = en->get<bool>();
    }

    // What the track's node is, when the scene knows it: keys are checked against it.
    const NodeClass* target = resolve ? resolve(track.path) : nullptr;
    // Stays null for a node that is not known, which is what sends the keys below to infer_value
    // instead of a conversion to the property's own kind.
    const PropertyInfo* info = nullptr;
    if (target && track.type == TrackType::VALUE) {
      info = target->find_property(track.property);
      if (!info) return fail(tf + ".path", in_quotes(target->name()) + " has no property " + in_quotes(track.property));
    }

    const Dict* keys = dict_get(td, "keys");
    if (!keys || !keys->is_array()) return fail(tf + ".keys", "expected an array");
    for (size_t ki = 0; ki < keys->size(); ++ki) {
      const Dict& kd = (*keys)[ki];
      const std::string kf = tf + ".keys[" + std::to_string(ki) + "]";
      if (!kd.is_object()) return fail(kf, "expected an object");
      const Dict* time = dict_get(kd, "time");
      if (!time || !is_number(*time) || time->get<double>() < 0)
        return fail(kf + ".time", "expected a number of seconds, 0 or more");
      const double t = time->get<double>();
      // The small margin forgives rounding: with a length of 2, a key at 2.0000000005 passes and
      // one at 2.001 is refused.
      if (t > anim->length + 1e-9)
        return fail(kf + ".time", "after the end of the animation (length " + std::to_string(anim->length) + ")");
      if (track.type == TrackType::VALUE) {
        if (!check_keys(kd, {"time", "value", "trans", "ease"}, unknown))
          return fail(kf + "." + unknown, "unknown field");
        Keyframe key;
        key.time = t;
        const Dict* v = dict_get(kd, "value");
        if (!v) return fail(kf + ".value", "missing");
        std::string why;
        // With a known property the value must fit its kind, and an enumeration may be named.
        // Otherwise the JSON form alone decides, so the same text may be stored differently in the
        // two cases.
        if (info) {
          if (!read_property_value(*v, *info, key.value, why)) return fail(kf + ".value", why);
        } else if (!infer_value(*v, key.value)) {
          return fail(kf + ".value", "expected a number, boolean, text, colour, [x, y] or object");
        }
        if (const Dict* tr = dict_get(kd, "trans")) {
          if (!tr->is_string() || !parse_trans(tr->get<std::string>(), key.trans))
            return fail(kf + ".trans",
                        "expected linear, sine, quad, cubic, quart, quint, expo, circ, back, elastic or bounce");
        }
        if (const Dict* ea = dict_get(kd, "ease")) {
          if (!ea->is_string() || !parse_ease(ea->get<std::string>(), key.ease))
            return fail(kf + ".ease", "expected in, out, in_out or out_in");
        }
        track.keys.push_back(std::move(key));
      } else {
        if (!check_keys(kd, {"time", "method", "args"}, unknown)) return fail(kf + "." + unknown, "unknown field");
        MethodKey key;
        key.time = t;
        const Dict* m = dict_get(kd, "method");
        if (!m || !m->is_string() || m->get<std::string>().empty())
          return fail(kf + ".method", "expected a method name");
        key.method = m->get<std::string>();
        // Only the method's name is checked against the class; the arguments are stored as
        // written.
        if (target && !target->find_method(key.method))
          return fail(kf + ".method", in_quotes(target->name()) + " has no method " + in_quotes(key.method));
        if (const Dict* args = dict_get(kd, "args")) {
          if (!args->is_array()) return fail(kf + ".args", "expected an array");
          key.args = *args;
        }
        track.method_keys.push_back(std::move(key));
      }
    }
    // Runs once per track, after its last key is in, so the file may list keys in any time order.
    track.sort_keys();
    anim->tracks.push_back(std::move(track));
  }
  return anim;
}

// ---- Reading a scene ----

struct SceneParser {
  // Names the file in every message built by fail().
  std::string source;
  // May be null, for a scene read without a library; a node with "instance" is then an error.
  SceneLibrary* library = nullptr;
  // Holds the first problem found. It stays empty as long as parsing succeeds.
  std::string error;

  using NodeDesc = PackedScene::NodeDesc;

  // Always returns false, so callers can return its result directly. A message already present is
  // kept, since the first one lies closest to the cause.
  bool fail(const std::string& field, const std::string& what) {
    if (error.empty()) error = "SceneLoader: " + source + ": " + field + ": " + what;
    return false;
  }

  // The name that paths are matched against before any node exists: the node's own, else that of
  // the instanced scene's root, else the class name. It follows build(), which calls set_name only
  // when the description gives a name and otherwise leaves the instance's or the class's own.
  static std::string effective_name(const NodeDesc& d) {
    if (!d.name.empty()) return d.name;
    if (d.instance) return effective_name(d.instance->root_desc());
    return d.cls ? d.cls->name() : std::string();
  }

  // Children as the built node will have them: an instance's own, then the added ones.
  static std::vector<const NodeDesc*> children_of(const NodeDesc& d) {
    // The pointers lead into the descriptions' own vectors, so they hold only while those vectors
    // are not resized.
    std::vector<const NodeDesc*> out;
    if (d.instance)
      for (const auto& c : d.instance->root_desc().children) out.push_back(&c);
    for (const auto& c : d.children) out.push_back(&c);
    return out;
  }

  // Follows a relative path through the scene's description; empty when it leaves the scene.
  static std::vector<const NodeDesc*> resolve(std::vector<const NodeDesc*> chain, std::string_view path) {
    // `chain` runs from the starting root down to the current node and must not be empty. It is
    // taken by value, so the caller's copy is unchanged. Empty and absolute paths are refused.
    if (path.empty() || path[0] == '/') return {};
    while (!path.empty()) {
      const size_t slash = path.find('/');
      const std::string_view part = path.substr(0, slash);
      path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
      // Empty parts and "." stay on the same node, so "A//B" reads as "A/B" and "." returns the
      // chain as it came.
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        // Going up drops the last entry. From {root, Shop, Button}, "../Title" steps back to Shop
        // and looks for Title among its children, while "../../.." empties the chain and so finds
        // nothing.
        chain.pop_back();
        if (chain.empty()) return {};
        continue;
      }
      const NodeDesc* next = nullptr;
      for (const NodeDesc* c : children_of(*chain.back()))
        if (effective_name(*c) == part) {
          // Where siblings share a name, the first one wins.
          next = c;
          break;
        }
      if (!next) return {};
      chain.push_back(next);
    }
    return chain;
  }

  // Valid only once parse_node has set either `instance` or `cls`; with neither set the result is
  // null and callers dereference it.
  static const NodeClass* class_of(const NodeDesc& d) { return d.instance ? &d.instance->root_class() : d.cls; }

  bool parse_properties(const Dict& d, const NodeClass& cls, const std::string& field,
                        std::vector<std::pair<const PropertyInfo*, Value>>& out) {
    if (!d.is_object()) return fail(field, "expected an object");
    for (auto it = d.begin(); it != d.end(); ++it) {
      const std::string pf = field + "." + it.key();
      const PropertyInfo* info = cls.find_property(it.key());
      if (!info) return fail(pf, in_quotes(cls.name()) + " has no property " + in_quotes(it.key()));
      Value v;
      std::string why;
      if (!read_property_value(it.value(), *info, v, why)) return fail(pf, why);
      // Keeps the property record next to the converted value, so build() can set it with no
      // lookup or conversion.
      out.emplace_back(info, std::move(v));
    }
    return true;
  }

  bool parse_node(const Dict& d, const std::string& field, NodeDesc& out) {
    if (!d.is_object()) return fail(field, "expected an object");
    std::string unknown;
    if (!check_keys(d,
                    {"name", "type", "instance", "properties", "theme", "theme_overrides", "groups", "meta",
                     "animations", "connections", "overrides", "children"},
                    unknown))
      return fail(field + "." + unknown, "unknown field");

    if (const Dict* name = dict_get(d, "name")) {
      if (!name->is_string() || name->get<std::string>().empty())
        return fail(field + ".name", "expected a non-empty text");
      out.name = name->get<std::string>();
      // '/' and ':' separate the parts of node and track paths, and "." and ".." are steps in
      // them, so a node with such a name could not be reached.
      if (out.name.find_first_of("/:") != std::string::npos || out.name == "." || out.name == "..")
        return fail(field + ".name", "a name may not contain '/' or ':' nor be '.' or '..'");
    }
    const Dict* type = dict_get(d, "type");
    const Dict* instance = dict_get(d, "instance");
    if (type && instance) return fail(field + ".instance", "a node has either a type or an instance, not both");
    if (instance) {
      if (!instance->is_string() || instance->get<std::string>().empty())
        return fail(field + ".instance", "expected the path of a scene file");
      if (!library) return fail(field + ".instance", "scenes read from text cannot instance other files");
      std::string nested_error;
      // Reads the other file completely, with its own parser, before this node goes on. Its root
      // class is needed below to check this node's properties.
      out.instance = library->load_nested(instance->get<std::string>(), &nested_error);
      if (!out.instance) {
        // Set directly and not through fail(), because the nested message already carries the
        // prefix and its own file name. Each level of instancing adds one "(instanced by ...)" to
        // the end.
        if (error.empty()) error = nested_error + " (instanced by " + source + ": " + field + ".instance)";
        return false;
      }
    } else {
      if (!type || !type->is_string()) return fail(field + ".type", "expected a node type name");
      out.cls = node_classes().find(type->get<std::string>());
      if (!out.cls) return fail(field + ".type", "unknown node type " + in_quotes(type->get<std::string>()));
      if (!out.cls->can_create())
        return fail(field + ".type", in_quotes(out.cls->name()) + " cannot be created by itself");
    }
    // From here on the node has a class, its own or that of the instanced scene's root, and the
    // remaining fields are checked against it.
    const NodeClass& cls = *class_of(out);

    if (const Dict* props = dict_get(d, "properties"))
      if (!parse_properties(*props, cls, field + ".properties", out.properties)) return false;
    const Dict* theme = dict_get(d, "theme");
    const Dict* theme_overrides = dict_get(d, "theme_overrides");
    if (theme || theme_overrides) {
      const ThemeReader* reader = cls.find_theme_reader();
      if (!reader)
        return fail(field + (theme ? ".theme" : ".theme_overrides"),
                    in_quotes(cls.name()) + " takes no theme (only controls do)");
      std::string where, why;
      // The theme is read once here and turned into a function that build() runs on every new
      // node. An empty function means failure, with `where` naming the field and `why` the reason.
      // Either of the two inputs may be null, but not both.
      out.apply_theme = (*reader)(theme, theme_overrides, where, why);
      if (!out.apply_theme) return fail(field + "." + where, why);
    }
    if (const Dict* connections = dict_get(d, "connections")) {
      if (!connections->is_array()) return fail(field + ".connections", "expected an array");
      // Kept as raw JSON with its field path, because "to" may name a node that has not been
      // parsed yet. parse_connections reads it in the second pass.
      out.pending_connections = *connections;
      out.pending_connections_field = field + ".connections";
    }
    if (const Dict* groups = dict_get(d, "groups")) {
      if (!groups->is_array()) return fail(field + ".groups", "expected an array of group names");
      for (size_t i = 0; i < groups->size(); ++i) {
        if (!(*groups)[i].is_string())
          return fail(field + ".groups[" + std::to_string(i) + "]", "expected a group name");
        out.groups.push_back((*groups)[i].get<std::string>());
      }
    }
    if (const Dict* meta = dict_get(d, "meta")) {
      if (!meta->is_object()) return fail(field + ".meta", "expected an object");
      out.meta = *meta;
    }
    if (const Dict* anims = dict_get(d, "animations")) {
      if (!cls.is_a(AnimationPlayer::static_class()))
        return fail(field + ".animations", "only an AnimationPlayer holds animations");
      if (!anims->is_object()) return fail(field + ".animations", "expected an object of named animations");
      out.pending_animations = *anims;
      out.pending_field = field + ".animations";
    }
    if (const Dict* children = dict_get(d, "children")) {
      if (!children->is_array()) return fail(field + ".children", "expected an array");
      // Sized once, so each child is parsed straight into its final place and pointers to the
      // descriptions stay valid in the second pass.
      out.children.resize(children->size());
      for (size_t i = 0; i < children->size(); ++i)
        if (!parse_node((*children)[i], field + ".children[" + std::to_string(i) + "]", out.children[i])) return false;
    }
    // Comes after the children because an override's path may also reach nodes added to the
    // instance here.
    if (const Dict* overrides = dict_get(d, "overrides")) {
      if (!out.instance) return fail(field + ".overrides", "only an instanced scene has nodes to override");
      if (!overrides->is_object()) return fail(field + ".overrides", "expected an object of node paths");
      for (auto it = overrides->begin(); it != overrides->end(); ++it) {
        const std::string of = field + ".overrides." + it.key();
        // The chain starts at this node alone, so a path that climbs above it with ".." comes back
        // empty and is refused: overrides cannot touch the surrounding scene.
        auto chain = resolve({&out}, it.key());
        if (chain.empty()) return fail(of, "no node at " + in_quotes(it.key()) + " in " + out.instance->source());
        std::vector<std::pair<const PropertyInfo*, Value>> props;
        if (!parse_properties(it.value(), *class_of(*chain.back()), of, props)) return false;
        // The path is stored as text and looked up again in every built tree, since the nodes
        // found here are only descriptions.
        out.overrides.emplace_back(it.key(), std::move(props));
      }
    }
    return true;
  }

  // {"signal": "pressed", "to": "..", "method": "close", "args": [2]}: the
  // node's signal calls the method on the node at "to" (this node by default),
  // with the signal's arguments and then "args".
  bool parse_connections(NodeDesc& d, const std::vector<const NodeDesc*>& chain) {
    // `chain` must end with `d` itself, as parse_animations arranges, because "to" is read
    // relative to this node.
    const NodeClass& cls = *class_of(d);
    for (size_t i = 0; i < d.pending_connections.size(); ++i) {
      const Dict& cd = d.pending_connections[i];
      const std::string cf = d.pending_connections_field + "[" + std::to_string(i) + "]";
      if (!cd.is_object()) return fail(cf, "expected an object");
      std::string unknown;
      if (!check_keys(cd, {"signal", "to", "method", "args"}, unknown))
        return fail(cf + "." + unknown, "unknown field");
      NodeDesc::Link link;
      const Dict* sig = dict_get(cd, "signal");
      if (!sig || !sig->is_string() || sig->get<std::string>().empty())
        return fail(cf + ".signal", "expected a signal name");
      link.signal = cls.find_signal(sig->get<std::string>());
      if (!link.signal)
        return fail(cf + ".signal", in_quotes(cls.name()) + " has no signal " + in_quotes(sig->get<std::string>()));
      link.target = ".";
      if (const Dict* to = dict_get(cd, "to")) {
        if (!to->is_string() || to->get<std::string>().empty())
          return fail(cf + ".to", "expected the path of a node of the scene");
        link.target = to->get<std::string>();
      }
      // Checked against the descriptions now, so that a wrong path is reported when the file is
      // read and not when a tree is built.
      const auto target = resolve(chain, link.target);
      if (target.empty()) return fail(cf + ".to", "no node at " + in_quotes(link.target) + " in this scene");
      const NodeClass& target_cls = *class_of(*target.back());
      const Dict* method = dict_get(cd, "method");
      if (!method || !method->is_string() || method->get<std::string>().empty())
        return fail(cf + ".method", "expected a method name");
      link.method = target_cls.find_method(method->get<std::string>());
      if (!link.method)
        return fail(cf + ".method",
                    in_quotes(target_cls.name()) + " has no method " + in_quotes(method->get<std::string>()));
      if (const Dict* args = dict_get(cd, "args")) {
        if (!args->is_array()) return fail(cf + ".args", "expected an array");
        link.args = *args;
      }
      d.connections.push_back(std::move(link));
    }
    // Drops the raw JSON; null also marks a node with nothing left to read.
    d.pending_connections = nullptr;
    return true;
  }

  // Animations and connections are read once the whole tree is known, so
  // tracks and connections can be checked against the nodes they reach.
  bool parse_animations(NodeDesc& d, std::vector<const NodeDesc*>& chain) {
    // One chain is shared by the whole walk: each node adds itself, visits its children and
    // removes itself, so the chain always runs from the scene's root to the node in hand. After a
    // failure it is left as it is, since parsing ends there.
    chain.push_back(&d);
    if (!d.pending_connections.is_null() && !parse_connections(d, chain)) return false;
    if (!d.pending_animations.is_null()) {
      // Track paths start from the player's parent unless its "root_node" property names another
      // node.
      std::string root_path = "..";
      for (const auto& [info, v] : d.properties)
        if (info->name == "root_node") root_path = from_value<std::string>(v);
      // Empty when the start lies outside this file, as with ".." on a player that is the scene's
      // root. The tracks are then accepted unchecked.
      const auto root_chain = resolve(chain, root_path);
      auto resolve_track = [&](std::string_view path) -> const NodeClass* {
        if (root_chain.empty()) return nullptr;
        auto target = resolve(root_chain, path);
        return target.empty() ? nullptr : class_of(*target.back());
      };
      for (auto it = d.pending_animations.begin(); it != d.pending_animations.end(); ++it) {
        std::string why;
        auto anim = animation_from_dict(it.value(), d.pending_field + "." + it.key(), why, resolve_track);
        if (!anim) {
          // animation_from_dict reports only field and reason, so the prefix and file name are
          // added here.
          if (error.empty()) error = "SceneLoader: " + source + ": " + why;
          return false;
        }
        d.animations.emplace_back(it.key(), std::move(anim));
      }
      d.pending_animations = nullptr;
    }
    // Visits only the children written in this file. Nodes inside an instance went through the
    // same pass when their own file was read.
    for (auto& c : d.children)
      if (!parse_animations(c, chain)) return false;
    chain.pop_back();
    return true;
  }
};

std::shared_ptr<PackedScene> PackedScene::from_dict(const Dict& doc, const std::string& source, SceneLibrary* library,
                                                    std::string* error) {
  // One parser serves one document; an instanced file gets its own, so their errors and sources do
  // not mix.
  SceneParser parser;
  parser.source = source;
  parser.library = library;
  auto scene = std::shared_ptr<PackedScene>(new PackedScene());
  scene->_source = source;
  bool ok = true;
  std::string unknown;
  if (!doc.is_object())
    ok = parser.fail("(document)", "expected an object with \"version\" and \"root\"");
  else if (!check_keys(doc, {"version", "root"}, unknown))
    ok = parser.fail(unknown, "unknown field");
  else if (const Dict* v = dict_get(doc, "version");
           v && (!v->is_number_integer() || v->get<int64_t>() != FORMAT_VERSION))
    ok = parser.fail("version", "expected " + std::to_string(FORMAT_VERSION));
  else if (!dict_has(doc, "root"))
    ok = parser.fail("root", "missing");
  else {
    // Parsed in place inside the scene, so no description moves between the two passes.
    ok = parser.parse_node(doc["root"], "root", scene->_root);
    std::vector<const NodeDesc*> chain;
    // The second pass needs a complete tree, so it is skipped when the first one failed.
    ok = ok && parser.parse_animations(scene->_root, chain);
  }
  if (!ok) {
    // The caller may pass null when it does not need the reason.
    if (error) *error = parser.error;
    return nullptr;
  }
  return scene;
}

// Follows instances of instances until it reaches a description that names a class.
const NodeClass& PackedScene::root_class() const { return _root.instance ? _root.instance->root_class() : *_root.cls; }

namespace {
void apply_properties(Node& node, const std::vector<std::pair<const PropertyInfo*, Value>>& props) {
  for (const auto& [info, value] : props) info->set(node, value);
}
}  // namespace

std::unique_ptr<Node> PackedScene::build(const NodeDesc& desc, Wiring& wiring) const {
  // An instanced scene is built whole, with its own connections already made. The steps below then
  // change that tree, so this file's name and properties win over those of the instanced file.
  std::unique_ptr<Node> node = desc.instance ? desc.instance->instantiate() : desc.cls->create();
  if (!desc.name.empty()) node->set_name(desc.name);
  apply_properties(*node, desc.properties);
  if (desc.apply_theme) desc.apply_theme(*node);
  // Only noted here, since the target may not exist yet. The node pointer stays good as ownership
  // moves into the parent, and the description belongs to the scene, which outlives this call.
  if (!desc.connections.empty()) wiring.emplace_back(node.get(), &desc);
  for (const auto& g : desc.groups) node->add_to_group(g);
  for (auto it = desc.meta.begin(); it != desc.meta.end(); ++it) node->set_meta(it.key(), it.value());
  if (auto* player = dynamic_cast<AnimationPlayer*>(node.get()))
    // Each instance gets its own copy: code may rewrite keys at run time.
    for (const auto& [name, anim] : desc.animations) player->add_animation(name, std::make_shared<Animation>(*anim));
  for (const auto& child : desc.children) node->add_child(build(child, wiring));
  // Last, so the paths can reach both the instance's own nodes and the children just added, and so
  // these values replace any set earlier.
  for (const auto& [path, props] : desc.overrides)
    if (Node* target = node->get_node(path)) apply_properties(*target, props);
  return node;
}

std::unique_ptr<Node> PackedScene::instantiate() const {
  // Filled by build() with the nodes of this file that have connections; instances handle their
  // own.
  Wiring wiring;
  std::unique_ptr<Node> root = build(_root, wiring);
  // Connected once the whole tree stands, so a path may reach any node of it.
  for (const auto& [source, desc] : wiring) {
    for (const NodeDesc::Link& link : desc->connections) {
      Node* target = source->get_node(link.target);
      if (!target) {
        // Only a rename at run time (a name clash among siblings) gets here.
        log_error("SceneLoader", _source + ": no node at '" + link.target + "' from " + source->name() +
                                     " for the signal " + link.signal->name);
        continue;
      }
      // The handler holds this reference instead of a plain pointer, so it can tell when the
      // target is gone.
      NodeRef<Node> ref(target);
      const MethodInfo* method = link.method;
      // Copied so the handler does not depend on the scene description, which may be released
      // while the nodes live on.
      const Dict bound = link.args;
      // Held by the target: a freed target is never called.
      target->hold_connection(link.signal->connect(*source, [ref, method, bound](const Dict& args) {
        Node* t = ref.get();
        if (!t) return;
        // Works on a copy because the signal's arguments are const. A signal sent with [3] and a
        // connection with "args": [2] calls the method with [3, 2].
        Dict all = args;
        for (const Dict& a : bound) all.push_back(a);
        method->call(*t, all);
      }));
    }
  }
  return root;
}

// ---- Library ----

SceneLibrary::SceneLibrary(std::string root_dir) : _root_dir(std::move(root_dir)) {}

namespace {
// Scene paths stay inside the library's folder: relative, without "..".
bool safe_scene_path(std::string_view path) {
  // Backslashes are refused because they separate folders on Windows, where they would slip past
  // the split on '/' below.
  if (path.empty() || path[0] == '/' || path.find('\\') != std::string_view::npos) return false;
  size_t start = 0;
  // The comparison includes the end of the path so that a trailing slash is caught: "a/b/" has 4
  // characters, the last part starts at 4 and is empty, and the path is refused.
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string_view part =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == ".." || part.empty()) return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}
}  // namespace

// The entry point for outside callers, and the place where a failure is logged. Nested loads go
// through load_nested instead, so an error deep in a chain of instances is logged once and not at
// each level.
std::shared_ptr<PackedScene> SceneLibrary::load(std::string_view path) {
  std::string error;
  auto scene = load_nested(path, &error);
  if (!scene) {
    _last_error = error;
    // The prefix is cut off because log_error takes it as a separate argument. Every error made in
    // load_nested and below must therefore begin with "SceneLoader: ".
    log_error("SceneLoader", error.substr(std::string_view("SceneLoader: ").size()));
  }
  return scene;
}

std::shared_ptr<PackedScene> SceneLibrary::load_nested(std::string_view path, std::string* error) {
  // The path as written is the key for both the cache and the list of open files.
  const std::string key(path);
  if (!safe_scene_path(key)) {
    *error = "SceneLoader: " + key + ": (path): a scene path is relative to the content folder and may not leave it";
    return nullptr;
  }
  // A cached scene is returned without looking at the disk, so later changes to the file are seen
  // only after clear().
  if (auto it = _cache.find(key); it != _cache.end()) return it->second;
  // Catches loops of any length. If a.json instances b.json and that instances a.json, the list
  // holds {a.json, b.json} when a.json is asked for again, and the load is refused instead of
  // recursing forever.
  if (std::find(_loading.begin(), _loading.end(), key) != _loading.end()) {
    *error = "SceneLoader: " + key + ": (file): the scene instances itself";
    return nullptr;
  }
  const auto text = read_text_file(fs::path(_root_dir) / key);
  if (!text) {
    *error = "SceneLoader: " + key + ": (file): cannot read " + (fs::path(_root_dir) / key).string();
    return nullptr;
  }
  return parse(key, *text, error);
}

std::unique_ptr<Node> SceneLibrary::instantiate(std::string_view path) {
  auto scene = load(path);
  return scene ? scene->instantiate() : nullptr;
}

// On success the scene takes the place of any cached one for `path`, so later loads of that path
// return it without reading a file. Scenes that already instance the old one keep it.
std::shared_ptr<PackedScene> SceneLibrary::load_from_text(std::string_view path, std::string_view text) {
  std::string error;
  auto scene = parse(std::string(path), text, &error);
  if (!scene) {
    _last_error = error;
    log_error("SceneLoader", error.substr(std::string_view("SceneLoader: ").size()));
  }
  return scene;
}

std::shared_ptr<PackedScene> SceneLibrary::parse(const std::string& path, std::string_view text, std::string* error) {
  Dict doc;
  std::string parse_error;
  if (!parse_json(text, doc, &parse_error)) {
    *error = "SceneLoader: " + path + ": (file): not valid JSON: " + parse_error;
    return nullptr;
  }
  // Must be on the list before from_dict runs, because that calls back into load_nested for
  // instanced files. It is removed on success and failure alike.
  _loading.push_back(path);
  auto scene = PackedScene::from_dict(doc, path, this, error);
  _loading.pop_back();
  // Failures are not cached, so the next load tries the file again.
  if (scene) _cache[path] = scene;
  return scene;
}

SceneLibrary& scene_library() {
  // Created on the first call, so the content folder is asked for once and stays fixed for the
  // rest of the run.
  static SceneLibrary library(content_dir().string());
  return library;
}

}  // namespace kelvari
