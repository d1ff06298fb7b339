// The reference fan of a description card: small cards of the species the
// shown creature's ability refers to (what it evolves into or hatches), held
// like a hand of cards that a tap or the right shoulder flips through.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "engine/render/texture.h"
#include "game/database/game_database.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/widgets/inspect/description_box.h"

namespace kelvari {

namespace {

// Covers a fan card and sends it to the back on a left press.
class FanCatcher : public Control {
  KELVARI_NODE(FanCatcher, Control)

 public:
  NodeRef<DescriptionBox> owner;
  bool gui_input(const InputEvent& event) override {
    if (event.is_mouse_button(MouseButton::LEFT) && event.is_press()) {
      if (DescriptionBox* card = owner.get()) card->swap_stage_to_front();
      return true;
    }
    return Control::gui_input(event);
  }
};

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

const NodeClass& FanCatcher::static_class() {
  static const NodeClass cls = NodeClass::define<FanCatcher>("FanCatcher", [](NodeClass&) {});
  return cls;
}

void DescriptionBox::empty_fan() {
  if (_fan_tween) _fan_tween->kill();
  _fan_tween.reset();
  _stage_connections.clear();
  _stages.clear();
  _flip_badge = {};
  for (Node* child : _references->children()) _references->remove_child(child);
  _references->set_custom_minimum_size({});
}

void DescriptionBox::build_fan(const MonsterRef& creature) {
  empty_fan();
  const GameDatabase* db = GameDatabase::find();
  if (!creature || !creature->ability_instance || !db) {
    apply_fan(false);
    return;
  }
  std::set<std::string> seen;
  if (creature->data) seen.insert(creature->data->id);
  std::string next = creature->ability_instance->get_referenced_species_id(*creature);
  // A line that comes back to a species already shown stops there.
  while (!next.empty() && !seen.contains(next) && reference_stage_count() < MAX_REFERENCE_STAGES) {
    seen.insert(next);
    SpeciesRef species = db->get_species_by_id(next);
    if (!species) break;
    MonsterRef preview = MonsterInstance::create(species, creature->is_shiny && species->shiny_data.has_value());
    // Set directly: levelling up would run an evolution of its own.
    preview->level = std::clamp(creature->level, 1, preview->get_max_level());
    preview->_recalculate_all();

    auto* card = _references->make_child<DescriptionBox>("Stage" + std::to_string(reference_stage_count()));
    card->refresh(preview);
    NodeRef<DescriptionBox> self(this);
    _stage_connections.add(card->resized.connect([self] {
      if (self) self->apply_fan(false);
    }));
    add_fan_tap_catcher(*card);
    _stages.emplace_back(card);
    next = preview->ability_instance ? preview->ability_instance->get_referenced_species_id(*preview) : std::string();
  }
  apply_fan(false);
}

void DescriptionBox::add_fan_tap_catcher(DescriptionBox& card) {
  auto* catcher = card.make_child<FanCatcher>();
  catcher->set_name("FanTapCatcher");
  catcher->set_mouse_filter(MouseFilter::STOP);
  catcher->owner = NodeRef<DescriptionBox>(this);
  card._tap_catcher = catcher;
  card.queue_sort();
}

void DescriptionBox::apply_fan(bool animated) {
  if (_fan_tween) _fan_tween->kill();
  _fan_tween.reset();
  if (animated && !_stages.empty()) {
    _fan_tween = create_tween();
    _fan_tween->set_parallel(true);
  }
  const int count = reference_stage_count();
  Vec2 room;
  for (int i = 0; i < count; ++i) {
    DescriptionBox* card = _stages[static_cast<size_t>(i)].get();
    if (!card) continue;
    const Vec2 s = card->size();
    card->set_pivot_offset({s.x / 2, s.y + FAN_PIVOT_DROP});
    // Stage 0 is drawn last, in front.
    _references->move_child(card, count - 1 - i);
    const double rotation = radians(FAN_ROTATION_STEP * i);
    const Vec2 position{FAN_OFFSET_STEP * i, 0};
    if (_fan_tween) {
      _fan_tween->tween_property(card, "rotation", rotation, FAN_SWAP_TIME).set_trans(Trans::CUBIC).set_ease(Ease::OUT);
      _fan_tween->tween_property(card, "position", position, FAN_SWAP_TIME).set_trans(Trans::CUBIC).set_ease(Ease::OUT);
    } else {
      card->set_rotation(rotation);
      card->set_position(position);
    }
    // The turned card's far corners, so the column keeps the whole hand clear of the card.
    const Vec2 pivot = card->pivot_offset();
    for (Vec2 corner : {Vec2{s.x, 0}, Vec2{s.x, s.y}, Vec2{0, s.y}}) {
      const Vec2 d = corner - pivot;
      const Vec2 turned{d.x * std::cos(rotation) - d.y * std::sin(rotation),
                        d.x * std::sin(rotation) + d.y * std::cos(rotation)};
      room.x = std::max(room.x, std::ceil(position.x + pivot.x + turned.x));
      room.y = std::max(room.y, std::ceil(position.y + pivot.y + turned.y));
    }
  }
  // The column keeps room for the front card and the spread behind it.
  _references->set_custom_minimum_size(room);
  refresh_flip_badge();
}

void DescriptionBox::refresh_flip_badge() {
  const InputManager* input = InputManager::find();
  const bool wanted = reference_stage_count() > 1 && input && input->is_using_gamepad();
  Control* badge = _flip_badge.get();
  if (!wanted) {
    if (badge) badge->set_visible(false);
    return;
  }
  if (!badge) {
    if (!TextureCache::instance().get(FLIP_BADGE_TEXTURE)) return;
    auto* picture = _references->make_child<ImageRect>("FlipBadge");
    picture->set_texture(FLIP_BADGE_TEXTURE);
    picture->set_mouse_filter(MouseFilter::IGNORE);
    _flip_badge = NodeRef<Control>(picture);
    badge = picture;
  }
  badge->set_position({0, -24});
  badge->set_visible(true);
  // Above the cards.
  _references->move_child(badge, static_cast<int>(_references->child_count()) - 1);
}

void DescriptionBox::swap_stage_to_front() {
  if (reference_stage_count() < 2) return;
  std::rotate(_stages.begin(), _stages.begin() + 1, _stages.end());
  apply_fan(true);
}

}  // namespace kelvari
