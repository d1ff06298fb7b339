#pragma once
// GameTooltip: the hover card of one screen. It listens to the tooltip relay
// (board/tooltip_relay.h) and shows or hides its DescriptionBox; the things
// a player hovers never touch it, they send their requests to the relay.
//
// A screen that wants hover cards (the shop, an event, the run summary, the
// trinket selection) adds one above its other widgets and sets it up:
//
//   auto* tooltip = screen->make_child<GameTooltip>();
//   tooltip->description_box().enable_tap_to_inspect();   // touch mode
//   tooltip->description_box().tapped.connect(...);        // open the inspect popup,
//                                                          // else hide_tooltip_after_box_tap()
//   tooltip->run_data_override = finished_run;             // the run summary only,
//   tooltip->description_box().suppress_sell_value = true; // with its sell value off
//
// It starts hidden. On a show it refreshes the card (with `run_data_override`,
// or the live run of RunManager) and places itself with `placement`: by
// default beside the thing the request is about (the control under the
// pointer, or the focused one while a controller is in use), inside the
// screen and off that thing. A hover exit leaves it up while the pointer rests
// on the card's tap area (touch mode), so a finger lifted from a slot can go
// on to tap the card.

#include <functional>

#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/run/run_data.h"

namespace kelvari {

class GameTooltip : public Control {
  KELVARI_NODE(GameTooltip, Control)

 public:
  // Between the card and the thing it describes.
  static constexpr double GAP = 6.0;

  GameTooltip();
  explicit GameTooltip(std::string name) : GameTooltip() { set_name(std::move(name)); }

  DescriptionBox& description_box() const { return *_box; }
  // The run the card describes; null: the live run.
  RunRef run_data_override;

  // Where the tooltip goes for a card of `card_size`, in its parent's
  // coordinates. Screens with a fixed place for their card replace it.
  std::function<Vec2(Vec2 card_size)> placement;

  // A position for a box of `size` inside `screen` that does not cover
  // `avoid`: right of it, else left, else below, else above, each moved
  // inside the screen along the other axis; pinned inside the screen when
  // none of them fits.
  static Vec2 place_beside(const Rect2& avoid, Vec2 size, const Rect2& screen, double gap = GAP);
  // What the default placement keeps clear: the focused control while a
  // controller is in use, else the control under the pointer, else the
  // pointer itself (in global coordinates).
  Rect2 anchor_rect() const;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  void on_show(const CardData& data, const std::string& description_override, bool is_used);
  void on_hide_on_unhover();
  Vec2 default_placement(Vec2 card_size) const;

  DescriptionBox* _box = nullptr;
  ConnectionSet _relay;
};

}  // namespace kelvari
