#pragma once
// What the game asks of the platform's app-link receiver: the link that
// launched the game, and links reported while it runs. A platform that opens
// the game by a link of its scheme provides one in the service registry (the
// desktop's comes from the command line and a second launch, see
// presentation/deep_link/desktop_deep_links.h); without one, no link arrives.
//
// Everything a receiver reports comes from outside the game: the router that
// listens checks it before anything reads it.

#include <string>

#include "engine/core/signal.h"

namespace kelvari {

// A link as a platform reports it: nothing, a text, or a link already taken
// apart (scheme, host, path, query, fragment).
struct ReportedLink {
  enum class Kind { NONE, TEXT, STRUCTURED };
  Kind kind = Kind::NONE;
  std::string text{};
  std::string scheme{};
  std::string host{};
  std::string path{};
  std::string query{};
  std::string fragment{};

  static ReportedLink none() { return {}; }
  static ReportedLink of_text(std::string t) {
    ReportedLink l;
    l.kind = Kind::TEXT;
    l.text = std::move(t);
    return l;
  }
};

class DeepLinkPlugin {
 public:
  virtual ~DeepLinkPlugin() = default;
  // Makes the receiver; false when the platform cannot give one (then nothing arrives).
  virtual bool create_receiver() = 0;
  // From now on links arriving while the game runs are reported on `link_reported`.
  virtual void start() = 0;
  // Whether the platform keeps the link that launched the game until told to forget it.
  virtual bool can_report_launch_link() const = 0;
  virtual ReportedLink launch_link() const = 0;
  virtual void forget_launch_link() = 0;

  Signal<ReportedLink> link_reported;
};

}  // namespace kelvari
