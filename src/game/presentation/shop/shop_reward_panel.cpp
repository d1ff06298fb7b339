/*
 * Offers trinkets as a row of icons and reports the one picked. Filling the row, revealing the
 * panel and choosing are separate steps: a reveal starts closed, a timer opens it, and a choice
 * counts only while it is open. A generation counter ties each timer to its own reveal, so one
 * left over from an earlier reveal does nothing.
 */
#include "game/presentation/shop/shop_reward_panel.h"

#include "engine/scene/node_class.h"
#include "engine/scene/scene_tree.h"
#include "game/database/game_database.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"

namespace kelvari {

const NodeClass& TrinketRewardPanel::static_class() {
  static const NodeClass cls = NodeClass::define<TrinketRewardPanel>("TrinketRewardPanel", [](NodeClass&) {});
  return cls;
}

TrinketRewardPanel::TrinketRewardPanel() {
  set_name("TrinketSelectUI");
  set_z_index(50);
  auto* row = make_child<HBoxContainer>();
  row->set_name("CardRow");
  row->add_theme_constant_override("separation", 12);
  _row = row;
  set_visible(false);
}

void TrinketRewardPanel::refresh(const std::vector<std::string>& options) {
  _options = options;
  for (TrinketIcon* c : _cards) c->queue_free();
  _cards.clear();
  const GameDatabase* db = GameDatabase::find();
  for (size_t i = 0; i < options.size(); ++i) {
    auto* card = _row->make_child<TrinketIcon>(true);
    card->set_name("TrinketCard" + std::to_string(i + 1));
    card->set_focus_mode(FocusMode::ALL);
    if (db) card->refresh(db->get_trinket_by_id(options[i]));
    const int index = static_cast<int>(i);
    card->gui_event.connect([this, index](const InputEvent& e) {
      // Despite its name, this is true on the release of a mouse button or a touch, and only while
      // the present is open.
      const bool press = (e.type == InputEventType::MOUSE_BUTTON || e.type == InputEventType::SCREEN_TOUCH) &&
                         !e.pressed && _open;
      if (press) choose(index);
    });
    _cards.push_back(card);
  }
}

void TrinketRewardPanel::play_present_animation() {
  _open = false;
  set_visible(true);
  const int generation = ++_generation;
  SceneTree* t = tree();
  if (!t) return;
  NodeRef<TrinketRewardPanel> self(this);
  t->create_timer(PRESENT_OPENS_AFTER)->timeout.connect([self, generation] {
    TrinketRewardPanel* me = self.get();
    if (!me || me->_generation != generation || !me->visible()) return;
    me->_open = true;
    me->present_opened.emit();
  });
}

void TrinketRewardPanel::refocus_options() {
  if (!_cards.empty() && _cards.front()->is_visible_in_tree()) _cards.front()->grab_focus();
}

bool TrinketRewardPanel::choose(int index) {
  if (!_open || index < 0 || index >= static_cast<int>(_options.size())) return false;
  // A refusal returns before anything changes, so the panel stays open and another option can be
  // tried. With no `confirm` set, a valid pick is simply taken.
  if (confirm && !confirm(index)) return false;
  _open = false;
  ++_generation;
  set_visible(false);
  selection_made.emit(_options[static_cast<size_t>(index)]);
  return true;
}

}  // namespace kelvari
