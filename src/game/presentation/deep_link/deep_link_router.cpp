/*
 * Takes in link texts, checks them against the trainer database and holds the last valid one until
 * it is taken. `ensure` makes the router and hands it to the tree at a deferred call; entering the
 * tree starts `listen`, which feeds both live reports and the launch link into `receive_url`. That
 * method runs `parse`, stores the result and then emits `link_ready`, so the link is already there
 * when a listener calls `take_pending`.
 */
#include "game/presentation/deep_link/deep_link_router.h"

#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/scene/scene_tree.h"
#include "game/database/game_database.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "DeepLinkRouter";
constexpr std::string_view CATEGORY_TRAINER = "trainer";

// The one router; it lives in the tree, so the tree's end ends it too.
NodeRef<DeepLinkRouter>& the_router() {
  static NodeRef<DeepLinkRouter> router;
  return router;
}
// A router made before any tree could take it, handed over at the next ensure with one.
std::unique_ptr<DeepLinkRouter>& unattached() {
  static std::unique_ptr<DeepLinkRouter> router;
  return router;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Empty pieces are dropped, so "dex//trainer/abc/" gives the same three pieces as
// "dex/trainer/abc". The views point into the caller's text, which must outlive them.
std::vector<std::string_view> pieces_of(std::string_view path) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) pieces.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return pieces;
}

bool trainer_is_visible(const GameDatabase& db, std::string_view id) {
  const TrainerRef trainer = db.get_trainer_by_id(id);
  if (!trainer) return false;
  // One set that is not hidden is enough, even when the trainer is in hidden sets too.
  for (const SetRef& set : db.sets_db)
    if (set && !set->hidden && trainer->is_in_set(set->id)) return true;
  return false;
}

}  // namespace

const NodeClass& DeepLinkRouter::static_class() {
  static const NodeClass cls = NodeClass::define<DeepLinkRouter>("DeepLinkRouter", [](NodeClass&) {});
  return cls;
}

DeepLinkRouter::DeepLinkRouter() { set_name(std::string(NODE_NAME)); }

DeepLinkRouter::~DeepLinkRouter() = default;

DeepLinkRouter* DeepLinkRouter::instance() {
  if (DeepLinkRouter* r = the_router().get()) return r;
  return unattached().get();
}

DeepLinkRouter& DeepLinkRouter::ensure(Node& from) {
  DeepLinkRouter* router = instance();
  if (!router) {
    unattached() = std::make_unique<DeepLinkRouter>();
    router = unattached().get();
    // Set before the handover below moves the router out of `unattached()`, so `instance()` finds
    // it in the meantime and a second `ensure` makes no other.
    the_router() = NodeRef<DeepLinkRouter>(router);
  }
  SceneTree* tree = from.tree();
  if (unattached() && tree) {
    // Held by the call until the frame ends: a tree that is gone by then leaves it to be freed here.
    auto holder = std::make_shared<std::unique_ptr<DeepLinkRouter>>(std::move(unattached()));
    NodeRef<Node> root(&tree->root());
    tree->call_deferred([holder, root] {
      if (Node* r = root.get(); r && *holder) r->add_child(std::move(*holder));
    });
  }
  return *router;
}

void DeepLinkRouter::on_enter_tree() {
  Node::on_enter_tree();
  // Leaving and entering the tree again must not start a second `listen`, which would connect to
  // the plugin twice.
  if (_listening) return;
  _listening = true;
  listen().detach();
}

Task<> DeepLinkRouter::listen() {
  co_await owned_by(lifetime());
  DeepLinkPlugin* plugin = services().find<DeepLinkPlugin>();
  if (!plugin || !plugin->create_receiver()) co_return;
  SceneTree* t = tree();
  co_await next_frame(t ? &t->scheduler() : nullptr);
  // The receiver may have gone with the registry meanwhile.
  plugin = services().find<DeepLinkPlugin>();
  if (!plugin) co_return;
  // Connected before `start`, so a link reported while the plugin starts already finds its
  // listener.
  _reports += plugin->link_reported.connect([this](const ReportedLink& link) { receive_url(link_text(link)); });
  plugin->start();
  if (!plugin->can_report_launch_link()) co_return;
  const std::string launch = link_text(plugin->launch_link());
  // An invalid launch link stops here without a log line and is not forgotten. A valid one is
  // forgotten first, before `receive_url` announces it.
  if (parse(launch).empty()) co_return;
  plugin->forget_launch_link();
  receive_url(launch);
}

bool DeepLinkRouter::receive_url(std::string_view url) {
  Dict link = parse(url);
  if (link.empty()) {
    // An empty text is refused silently; a second launch may send one just to reach the running
    // game.
    if (!url.empty()) log_info(COMPONENT, "ignoring '" + loggable(url) + "'.");
    return false;
  }
  log_info(COMPONENT, "holding " + dict_str(link, "category") + "/" + dict_str(link, "id") + ".");
  _pending = std::move(link);
  link_ready.emit();
  return true;
}

Dict DeepLinkRouter::take_pending() { return std::exchange(_pending, Dict::object()); }

Dict DeepLinkRouter::parse(std::string_view url, const GameDatabase* db) {
  // The limit counts surrounding blanks as well, since trimming comes later.
  const Dict invalid = Dict::object();
  // Refused before anything looks at it: no link of ours is this long.
  if (url.size() > MAX_LINK_BYTES) return invalid;
  size_t b = 0, e = url.size();
  while (b < e && is_blank(url[b])) ++b;
  while (e > b && is_blank(url[e - 1])) --e;
  const std::string text = lowered(url.substr(b, e - b));
  const std::string prefix = std::string(SCHEME) + "://";
  if (text.compare(0, prefix.size(), prefix) != 0) return invalid;
  std::string_view rest = std::string_view(text).substr(prefix.size());
  // When the mark is absent, `find` gives npos and the whole text is kept.
  rest = rest.substr(0, rest.find('?'));
  rest = rest.substr(0, rest.find('#'));
  const std::vector<std::string_view> pieces = pieces_of(rest);
  if (pieces.size() != 3 || pieces[0] != "dex") return invalid;
  if (pieces[1] != CATEGORY_TRAINER) return invalid;
  if (!db) db = GameDatabase::find();
  if (!db || !trainer_is_visible(*db, pieces[2])) return invalid;
  // The pieces are views into the local `text`, so they are copied into strings before it goes.
  return Dict{{"category", std::string(pieces[1])}, {"id", std::string(pieces[2])}};
}

std::string DeepLinkRouter::link_text(const ReportedLink& link) {
  switch (link.kind) {
    case ReportedLink::Kind::NONE:
      return "";
    case ReportedLink::Kind::TEXT:
      return link.text;
    case ReportedLink::Kind::STRUCTURED:
      break;
  }
  std::string path = link.path;
  // The slash keeps host and path apart: host "dex" with path "trainer/abc" becomes
  // "dex/trainer/abc". An empty path becomes "/".
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return link.scheme + "://" + link.host + path;
}

std::string DeepLinkRouter::loggable(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  // The limit is on characters read, not written: an escaped one takes four, so the result can be
  // longer than LOG_LINK_CHARS.
  const size_t shown = std::min(text.size(), LOG_LINK_CHARS);
  out.reserve(shown + 8);
  for (size_t i = 0; i < shown; ++i) {
    // Unsigned, because a negative char would give a negative index into HEX. A newline, 0x0a,
    // comes out as \x0a; the backslash is escaped too, so text that merely looks like an escape
    // can't be mistaken for one.
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes outside printable ASCII could steer a terminal or fake a line.
    if (c < 0x20 || c >= 0x7f || c == '\\') {
      out += "\\x";
      out += HEX[c >> 4];
      out += HEX[c & 0xf];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > shown) out += "...";
  return out;
}

}  // namespace kelvari
