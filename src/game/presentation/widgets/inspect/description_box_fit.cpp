// How a description card fits a size budget: the stat labels step down
// together, then clip; the description steps down, then its box gives up
// height below its designed floor and clips. Every step measures the card
// again through the toolkit's minimum sizes.

#include <algorithm>
#include <limits>

#include "engine/ui/theme.h"
#include "game/presentation/widgets/inspect/description_box.h"

namespace kelvari {

namespace {
constexpr const char* STAT_FONT = "font_size";
constexpr const char* DESCRIPTION_FONT = "normal_font_size";
}  // namespace

Vec2 DescriptionBox::card_minimum() {
  ++_fit_passes;
  return combined_minimum_size();
}

void DescriptionBox::fit_to_budget() {
  _fit_passes = 0;
  const bool budget = max_size.x > 0 || max_size.y > 0;
  if (!budget && !_fitted) return;
  // Current widths first: the description is measured at the width it has.
  Control::settle_layout();
  reset_fit();
  if (!budget) {
    relayout_ancestors();
    return;
  }
  constexpr double UNLIMITED = std::numeric_limits<double>::infinity();
  const double width_limit = max_size.x > 0 ? max_size.x : UNLIMITED;
  const double height_limit = max_size.y > 0 ? max_size.y : UNLIMITED;

  if (_cast_stats->visible() && !stat_labels().empty()) {
    while (card_minimum().x > width_limit && step_stat_labels(true)) {
    }
    if (card_minimum().x > width_limit) {
      // Still too wide at the floor: the labels share the row and cut their texts.
      for (Label* label : stat_labels()) {
        label->set_clip_text(true);
        label->set_h_size_flags(SIZE_EXPAND_FILL);
      }
      _stats->set_h_size_flags(SIZE_EXPAND_FILL);
      _fitted = true;
    }
    const double row_floor = _cast_stats->custom_minimum_size().y;
    while (card_minimum().y > height_limit && _stats->combined_minimum_size().y > row_floor &&
           step_stat_labels(false)) {
    }
  }
  if (_description_box->visible()) fit_description(height_limit);
  relayout_ancestors();
}

void DescriptionBox::reset_fit() {
  if (_description_floor < 0) _description_floor = _description_box->custom_minimum_size().y;
  _description_box->set_custom_minimum_size({_description_box->custom_minimum_size().x, _description_floor});
  _description->remove_theme_override(Theme::Item::FONT_SIZE, DESCRIPTION_FONT);
  _description->set_fit_content(true);
  _description->set_custom_minimum_size({0, 0});
  _stats->set_h_size_flags(SIZE_FILL);
  for (Label* label : stat_labels()) {
    label->remove_theme_override(Theme::Item::FONT_SIZE, STAT_FONT);
    label->set_clip_text(false);
    label->set_h_size_flags(SIZE_FILL);
  }
  _fitted = false;
}

bool DescriptionBox::step_stat_labels(bool width_axis) {
  const std::vector<Label*> labels = stat_labels();
  if (labels.empty()) return false;
  const int size = labels.front()->get_theme_font_size(STAT_FONT);
  if (size <= FIT_MIN_FONT_SIZE) return false;
  auto on_axis = [&](Vec2 v) { return width_axis ? v.x : v.y; };
  const double before = on_axis(card_minimum());
  for (Label* label : labels) label->add_theme_font_size_override(STAT_FONT, size - 1);
  if (on_axis(card_minimum()) < before) {
    _fitted = true;
    return true;
  }
  for (Label* label : labels) label->add_theme_font_size_override(STAT_FONT, size);
  return false;
}

void DescriptionBox::measure_description() {
  // The label lays its text out at the width it has; its minimum, and that of
  // every control above it up to the card's parent, follow.
  _description->update_minimum_size();
}

void DescriptionBox::fit_description(double height_limit) {
  const auto panel = _description_box->get_theme_stylebox("panel");
  const Vec2 margins = panel ? panel->minimum_size() : Vec2{};
  double target_width = card_minimum().x;
  if (auto* holder = dynamic_cast<Container*>(parent()))
    target_width = std::max(target_width, holder->combined_minimum_size().x);
  const double width = _description_box->size().x + (target_width - size().x) - margins.x;
  if (width <= 0) return;
  _description->set_size({width, _description->size().y});
  measure_description();

  int font = _description->get_theme_font_size(DESCRIPTION_FONT);
  auto step_down = [&] {
    --font;
    _description->add_theme_font_size_override(DESCRIPTION_FONT, font);
    measure_description();
  };
  const double text_floor = _description_floor - margins.y;
  while (card_minimum().y > height_limit && font > FIT_MIN_FONT_SIZE &&
         _description->combined_minimum_size().y > text_floor) {
    step_down();
    _fitted = true;
  }
  const double overflow = card_minimum().y - height_limit;
  if (overflow <= 0) return;
  const double target = std::max(0.0, _description_box->combined_minimum_size().y - overflow);
  // Below its designed height only now, when nothing else is left to give.
  if (target < _description_floor)
    _description_box->set_custom_minimum_size({_description_box->custom_minimum_size().x, target});
  const double room = std::max(0.0, target - margins.y);
  while (_description->combined_minimum_size().y > room && font > FIT_MIN_FONT_SIZE) step_down();
  if (_description->combined_minimum_size().y > room) {
    _description->set_fit_content(false);
    _description->set_custom_minimum_size({0, room});
  }
  _fitted = true;
}

void DescriptionBox::relayout_ancestors() {
  Node* stop = parent();
  for (Node* n = _description->parent(); n; n = n->parent()) {
    if (auto* c = dynamic_cast<Container*>(n)) c->queue_sort();
    if (n == stop) break;
  }
  // Drawn as fitted in this frame, not the next.
  Control::settle_layout();
}

}  // namespace kelvari
