#pragma once
// A scripted Steam client for tests and for running the game's Steam roads
// on a machine without Steam: ids, the logged-on state, tickets that arrive
// after a delay (or never, or with an error), persona, Steam Deck and Big
// Picture answers, and the floating keyboard with its dismissal. Times follow
// the given scheduler's real clock, so tests run them on a simulated one.

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "engine/core/scheduler.h"
#include "game/online/steam_sdk.h"

namespace kelvari::online {

// What the client does with one ticket request, in request order.
struct FakeTicketPlan {
  bool refuse_handle = false;  // answers handle 0
  bool never = false;          // the callback never comes
  double delay_sec = 0.05;     // after the request
  int result = 1;              // the platform's result code
  std::string bytes{};         // "" : the fake's `ticket_bytes`
  int size = -1;               // -1: the size of the bytes
};

struct FakeKeyboardCall {
  int mode, x, y, width, height;
};

class FakeSteamSdk : public SteamSdk {
 public:
  explicit FakeSteamSdk(Scheduler* scheduler = nullptr) : _scheduler(scheduler) {}

  bool init_succeeds = true;
  uint64_t steam_id = 76561198000000001ULL;
  int64_t app_id = 480123;
  bool online = true;
  bool deck = false;
  bool big_picture = false;
  bool keyboard_opens = true;
  std::string language = "english";
  std::string persona = "Fake Player";
  std::string ticket_bytes = "fake-ticket";  // raw bytes sent when a plan names none
  std::deque<FakeTicketPlan> plans;          // consumed per request; empty: the default plan
  std::set<SteamOp> optional_ops = {SteamOp::INPUT_INIT,        SteamOp::STEAM_DECK,        SteamOp::LOGGED_ON,
                                    SteamOp::BIG_PICTURE,       SteamOp::FLOATING_KEYBOARD, SteamOp::GAME_LANGUAGE,
                                    SteamOp::KEYBOARD_DISMISSED};

  // What the game did.
  std::vector<std::string> identities;  // of every ticket request
  std::vector<double> request_times;    // on the scheduler's real clock
  std::vector<uint32_t> cancelled;
  std::vector<FakeKeyboardCall> keyboard_calls;
  int init_calls = 0;
  int input_inits = 0;
  int callback_pumps = 0;
  int screenshots = 0;

  // The player closes the floating keyboard; heard at the next pump.
  void dismiss_keyboard() { _dismiss_pending = true; }
  size_t outstanding_tickets() const { return _due.size(); }

  bool offers(SteamOp op) const override { return optional_ops.count(op) > 0; }
  bool steam_init() override {
    ++init_calls;
    return init_succeeds;
  }
  uint64_t get_steam_id() override { return steam_id; }
  int64_t get_app_id() override { return app_id; }
  uint32_t get_auth_ticket_for_web_api(const std::string& identity) override {
    identities.push_back(identity);
    request_times.push_back(now());
    FakeTicketPlan plan;
    if (!plans.empty()) {
      plan = plans.front();
      plans.pop_front();
    }
    if (plan.refuse_handle) return 0;
    const uint32_t handle = ++_next_handle;
    if (!plan.never) {
      std::string bytes = plan.bytes.empty() ? ticket_bytes : plan.bytes;
      const int size = plan.size < 0 ? static_cast<int>(bytes.size()) : plan.size;
      _due.push_back({handle, now() + plan.delay_sec, plan.result, size, std::move(bytes)});
    }
    return handle;
  }
  void cancel_auth_ticket(uint32_t handle) override { cancelled.push_back(handle); }
  std::string get_persona_name() override { return persona; }
  void trigger_screenshot() override { ++screenshots; }
  void run_callbacks() override {
    ++callback_pumps;
    std::vector<Due> ready;
    for (auto it = _due.begin(); it != _due.end();) {
      if (it->at <= now() + 1e-9) {
        ready.push_back(*it);
        it = _due.erase(it);
      } else {
        ++it;
      }
    }
    for (const Due& d : ready) get_ticket_for_web_api.emit(d.handle, d.result, d.size, d.bytes);
    if (_dismiss_pending) {
      _dismiss_pending = false;
      floating_gamepad_text_input_dismissed.emit();
    }
  }

  void input_init() override { ++input_inits; }
  bool is_steam_running_on_steam_deck() override { return deck; }
  bool logged_on() override { return online; }
  bool is_steam_in_big_picture_mode() override { return big_picture; }
  bool show_floating_gamepad_text_input(int mode, int x, int y, int width, int height) override {
    keyboard_calls.push_back({mode, x, y, width, height});
    return keyboard_opens;
  }
  std::string get_current_game_language() override { return language; }

 private:
  struct Due {
    uint32_t handle;
    double at;
    int result;
    int size;
    std::string bytes;
  };
  double now() const { return (_scheduler ? *_scheduler : Scheduler::main()).time(Clock::REAL); }

  Scheduler* _scheduler;
  uint32_t _next_handle = 100;
  std::vector<Due> _due;
  bool _dismiss_pending = false;
};

}  // namespace kelvari::online
