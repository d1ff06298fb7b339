#pragma once
// ShopState: the shop phase of a round. It owns no shop rules and draws
// nothing itself: it opens the round's shop through the round driver (which
// owns the shelf across promotions), wires the view to the driver and the run
// (through ShopHarness), plays the box reveals, the in-shop rewards and the
// mask trainer pick that are due, and runs the opponent search that leads to
// the battle screen.
//
// The search is a suspended task with a generation: every battle request,
// cancel and abandoned search raises it, and each wait of a search ends
// quietly once its own generation is no longer the current one. The cancel
// button is offered in the first 1.5 s and in each 2 s wait between failed
// draws, never while a draw is in flight.
//
// Each modal (the search, a box reveal, a reward, the mask pick, the sign-in
// recovery prompt) holds the view's interactions under its own lock, so the
// shop is free again only once the last of them has closed.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/task.h"
#include "game/presentation/entry/game_state.h"

namespace kelvari {

class BoxRevealPopup;
class RoundDriver;
class ShopHarness;
class ShopUI;
class TrainerChoicePopup;

class ShopState : public GameState {
  KELVARI_NODE(ShopState, GameState)

 public:
  static constexpr double SEARCH_CANCEL_WINDOW = 1.5;
  static constexpr double SEARCH_RETRY_DELAY = 2.0;
  static constexpr double MUSIC_FADE_SECONDS = 0.2;
  static constexpr double FOUND_HOLD_SECONDS = 1.2;
  // The owners of the view's interaction locks.
  static constexpr std::string_view SEARCH_LOCK = "search";
  static constexpr std::string_view BOX_REVEAL_LOCK = "box_reveal";
  static constexpr std::string_view MASK_PICK_LOCK = "mask_pick";
  static constexpr std::string_view RECOVERY_LOCK = "recovery";

  ShopState();
  ~ShopState() override;

  // Settings of the screen (its scene file may set them).
  std::string opponent_found_sfx = "audio/sfx/opponent_found.json";
  std::string music = "audio/music/menu_theme.ogg";
  std::vector<std::string> battle_themes = {"audio/music/battle_theme.ogg"};

  void enter(const Dict& data) override;
  void exit() override;

  // ---- What the screen holds (tests and the play-through kit read it) ----
  ShopUI* view() const { return _view; }
  RoundDriver* driver() const { return _driver.get(); }
  ShopHarness* harness() const { return _harness.get(); }
  // The entering steps have all run: the shop is the player's.
  bool entered() const { return _entered; }
  int search_generation() const { return _generation; }
  // A search is under way (from the request to the battle or its end).
  bool searching() const { return _searching; }
  bool recovery_modal_up() const { return _recovery_modal; }
  TrainerChoicePopup* mask_popup() const { return _mask_popup; }
  BoxRevealPopup* box_popup() const { return _box_popup; }

  // ---- What the view and the services report (the wiring calls these) ----
  void request_battle();
  void cancel_search();
  void request_quit();
  // The mask trainer pick for these offered trainer ids.
  void request_mask_pick(const std::vector<std::string>& options);
  void on_recovery_needed();
  void on_recovered();

 private:
  Task<> enter_steps();
  Task<> play_box_reveals();
  Task<> search(int generation);
  Task<> quit();
  // True while `generation` is the current search's.
  bool current(int generation) const { return generation == _generation && !_leaving; }
  // A popup of this screen takes the pad's ring away from the shop.
  void suppress_ring();
  // Frees the shop from `owner`'s lock; the ring comes back once nothing
  // holds the shop any more.
  void release(std::string_view owner);
  void play_music();
  bool session_online() const;
  bool recovery_needed() const;
  void reannounce_recovery();
  void open_mask_pick(const std::vector<std::string>& options);
  void on_mask_chosen(const std::string& trainer_id);
  void open_pending_mask_pick();
  void show_reward(const std::string& reward_type, std::vector<std::string> options, const std::string& giver);

  ShopUI* _view = nullptr;
  std::unique_ptr<RoundDriver> _driver;
  std::unique_ptr<ShopHarness> _harness;
  TrainerChoicePopup* _mask_popup = nullptr;
  BoxRevealPopup* _box_popup = nullptr;
  int _generation = 0;
  bool _searching = false;
  bool _recovery_modal = false;
  bool _ring_suppressed = false;
  bool _mask_pick_deferred = false;
  bool _entered = false;
  bool _leaving = false;
  ConnectionSet _connections;
};

}  // namespace kelvari
