#pragma once
// What the interface asks of the desktop platform's client (its language, its
// on-screen keyboard for pads). The client integration implements it; until it
// exists, and without a client running, NullPlatformClient answers.

#include <functional>
#include <string>

namespace kelvari {

class PlatformClient {
 public:
  virtual ~PlatformClient() = default;
  // The client's language name ("english", "schinese", "latam"); "" without a client.
  virtual std::string get_game_language() const = 0;
  // Shows the on-screen keyboard for a text field; `done` gets the typed text.
  // False when the client has none (the field keeps its own input).
  virtual bool show_gamepad_keyboard(const std::string& description, const std::string& existing, int max_chars,
                                     std::function<void(bool submitted, std::string text)> done) = 0;
};

// The name the player goes by on the desktop platform's client, which the
// profile takes as its display name. The client integration provides it in the
// service registry; "" while no client runs.
class PlatformPersona {
 public:
  virtual ~PlatformPersona() = default;
  virtual std::string persona_name() const = 0;
};

class NullPlatformClient : public PlatformClient {
 public:
  std::string get_game_language() const override { return ""; }
  bool show_gamepad_keyboard(const std::string&, const std::string&, int,
                             std::function<void(bool, std::string)>) override {
    return false;
  }
};

}  // namespace kelvari
