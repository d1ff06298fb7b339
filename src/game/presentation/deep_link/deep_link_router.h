#pragma once
// The game's app links: kelvari://dex/trainer/<trainer id> opens the dex on a
// trainer. The router takes links in, checks them and holds the last valid
// one until the title is ready to open it (the title takes it on its
// press-any-key reveal and on `link_ready` while its menu shows).
//
// One router per process, a node at the top of the tree, so it outlives every
// screen and the entry scene's reload after a log-out. When a link receiver is
// in the service registry (`DeepLinkPlugin`) the router listens to it from
// the moment it enters the tree: the launch link first, then each link that
// arrives while the game runs.
//
// Every link comes from outside the game: a text past MAX_LINK_BYTES is refused
// before it is looked at, a log line shows at most LOG_LINK_CHARS of it with
// control characters escaped, and only the trainer id that passed the check
// leaves the router.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/scene/node.h"
#include "game/services/deep_link_plugin.h"

namespace kelvari {

class GameDatabase;

class DeepLinkRouter : public Node {
  KELVARI_NODE(DeepLinkRouter, Node)

 public:
  static constexpr std::string_view SCHEME = "kelvari";
  static constexpr std::string_view NODE_NAME = "DeepLinkRouter";
  static constexpr size_t MAX_LINK_BYTES = 256;
  static constexpr size_t LOG_LINK_CHARS = 80;

  DeepLinkRouter();
  ~DeepLinkRouter() override;

  // The process's router, made on the first call and put at the top of the
  // tree `from` is in at the end of the frame.
  static DeepLinkRouter& ensure(Node& from);
  // The router when one was made (and still lives), else null.
  static DeepLinkRouter* instance();

  // True, holding the link (a link held before is replaced) and announcing
  // it, when it parses as valid; false otherwise.
  bool receive_url(std::string_view url);
  bool has_pending() const { return !_pending.empty(); }
  // The held link ({"category", "id"}) and forgets it; {} when none is held.
  Dict take_pending();
  const Dict& pending() const { return _pending; }

  // {"category": "trainer", "id": <id>} for a valid link, else {}. The trainer
  // must belong to a set that is not hidden, in `db` (the registry's database
  // when null; no database: no trainer is valid).
  static Dict parse(std::string_view url, const GameDatabase* db = nullptr);
  // A reported link as text: its scheme, "://", host and path (query and
  // fragment dropped); "" for nothing.
  static std::string link_text(const ReportedLink& link);
  // At most LOG_LINK_CHARS characters of `text` for a log line, control
  // characters written as \xNN.
  static std::string loggable(std::string_view text);

  // A valid link has just been taken in.
  Signal<> link_ready;

 protected:
  void on_enter_tree() override;

 private:
  Task<> listen();

  Dict _pending = Dict::object();
  bool _listening = false;
  ConnectionSet _reports;
};

}  // namespace kelvari
