/*
 * Builds small display widgets and turns run, shop and creature numbers into their texts and
 * pictures. The static helpers do the computing (percentages, shortened amounts, which stats to
 * show and how to split them into rows), and the widgets' update methods put the results into
 * labels and images. StatsDisplay rebuilds its rows on each update and fills them with StatLabel
 * chips, while ShopRankUI keeps its labels and remembers its last input so that it can redo the
 * texts in a new language.
 */
#include "game/presentation/widgets/common/hud_widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/core/translation.h"
#include "engine/ui/widgets.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/records/glossary.h"
#include "game/run/run_data.h"
#include "game/run/run_vitals.h"
#include "game/shop/shop_manager.h"

namespace kelvari {

#define KELVARI_COMMON_CLASS(T)                                               \
  const NodeClass& T::static_class() {                                        \
    static const NodeClass cls = NodeClass::define<T>(#T, [](NodeClass&) {}); \
    return cls;                                                               \
  }
KELVARI_COMMON_CLASS(ShinyLabel)
KELVARI_COMMON_CLASS(ShopRankUI)
KELVARI_COMMON_CLASS(StatLabel)
KELVARI_COMMON_CLASS(StatsDisplay)
KELVARI_COMMON_CLASS(TypeUI)
#undef KELVARI_COMMON_CLASS

const NodeClass& QuitPrompt::static_class() {
  static const NodeClass cls = NodeClass::define<QuitPrompt>("QuitPrompt", bind_scene_widget_members);
  return cls;
}

namespace {

// Halves go away from zero whatever the current rounding mode: 12.5 gives 13 and -12.5 gives -13.
long long round_half_away(double v) { return static_cast<long long>(std::llround(v)); }

}  // namespace

// ---- QuitPrompt ----

QuitPrompt::QuitPrompt() {
  set_name("QuitPrompt");
  set_theme_type_variation("PopupPanel");
  add_theme_stylebox_override("panel", nine_patch_box("art/ui/themes/panel.png", 8));
  auto* margin = make_child<MarginContainer>();
  for (const char* side : {"margin_left", "margin_top", "margin_right", "margin_bottom"})
    margin->add_theme_constant_override(side, 10);
  auto* column = margin->make_child<VBoxContainer>();
  column->add_theme_constant_override("separation", 8);
  _message = column->make_child<Label>(DEFAULT_MESSAGE_KEY);
  _message->set_name("Message");
  _message->set_autowrap(true);
  _message->set_horizontal_alignment(HAlign::CENTER);
  _message->set_custom_minimum_size({220, 0});
  auto* row = column->make_child<HBoxContainer>();
  row->set_h_size_flags(SIZE_SHRINK_CENTER);
  row->add_theme_constant_override("separation", 12);
  confirm_button = row->make_child<Button>("ui.confirm.label");
  confirm_button->set_name("ConfirmButton");
  cancel_button = row->make_child<Button>("ui.cancel.label");
  cancel_button->set_name("CancelButton");
  for (Button* b : {confirm_button, cancel_button}) {
    b->set_focus_mode(FocusMode::ALL);
    b->set_custom_minimum_size({96, 28});
  }
  confirm_button->pressed.connect([this] {
    // Listeners are told before the hide starts, so they run while the prompt is still up.
    confirmed_quit.emit();
    play_hide_animation();
  });
  // The owners listen to the cancel button themselves.
  cancel_button->pressed.connect([this] { play_hide_animation(); });
  set_visible(false);
}

void QuitPrompt::set_message_key(std::string key) {
  _message_key = std::move(key);
  _message->set_text(_message_key);
}

void QuitPrompt::play_show_animation() { play_widget_show(*this); }
void QuitPrompt::play_hide_animation() {
  // With no hide animation to play, the prompt vanishes at once.
  if (!play_widget_hide(*this)) set_visible(false);
}

// ---- ShinyLabel ----

ShinyLabel::ShinyLabel() {
  set_auto_translate(false);
  set_fit_content(true);
  set_text("[center][wave amp=10 freq=5]" + Glossary::get_shiny_text() + "[/wave][/center]");
}

// ---- ShopRankUI ----

ShopRankUI::ShopRankUI() {
  set_name("ShopRankUI");
  _rank_label = make_child<Label>();
  _rank_label->set_name("RankLabel");
  _rank_label->set_auto_translate(false);
  _rank_label->set_horizontal_alignment(HAlign::CENTER);
  auto* row = make_child<HBoxContainer>();
  row->set_name("Tiers");
  row->add_theme_constant_override("separation", 6);
  // Five bare percentages say nothing of which tier is which: each sits over a
  // pip in its rarity's colour, the colour its creatures' cards wear, and names
  // the rarity when hovered.
  for (int t = 1; t <= TIERS; ++t) {
    // Tiers count from 1 but the tables from 0, so both rarity tables need at least TIERS entries.
    const auto tier = static_cast<size_t>(t - 1);
    auto* column = row->make_child<VBoxContainer>();
    column->set_name("TierColumn" + std::to_string(t));
    column->add_theme_constant_override("separation", 1);
    column->set_tooltip_text(std::string(Glossary::RARITY_KEYS[tier]));
    column->set_mouse_filter(MouseFilter::PASS);
    auto* l = column->make_child<Label>();
    l->set_name("Tier" + std::to_string(t));
    l->set_auto_translate(false);
    l->set_theme_type_variation("ShopOddsText");
    l->set_horizontal_alignment(HAlign::CENTER);
    // Label and pip pass the mouse on to their column, which is the one holding the tooltip.
    l->set_mouse_filter(MouseFilter::PASS);
    l->set_text("0%");
    auto* pip = column->make_child<ColorRect>();
    pip->set_name("Pip");
    pip->set_color(Color::from_hex(std::string(Glossary::RARITY_COLORS[tier])));
    pip->set_custom_minimum_size({0, 3});
    pip->set_mouse_filter(MouseFilter::PASS);
    // Added in tier order, which update relies on when it looks up tier t at index t - 1.
    _tier_labels.push_back(l);
  }
}

// Each share is rounded on its own, so the texts need not add up to 100: three tiers of weight 1
// each read "33%". A total of zero or less would make the division meaningless and reads "0%".
std::string ShopRankUI::percentage_text(int weight, long long total) {
  if (total <= 0) return "0%";
  return std::to_string(round_half_away(static_cast<double>(weight) / static_cast<double>(total) * 100.0)) + "%";
}

void ShopRankUI::update(int rank, const std::map<int, int>& weights) {
  _rank = rank;
  // On a language change this method is called with _weights itself, so the argument and the
  // member can be the same map; assigning a std::map to itself leaves it unchanged.
  _weights = weights;
  if (rank >= ShopManager::MAX_MEANINGFUL_RANK) {
    // Here the label gets a key and has to look it up itself. The other branch passes a finished
    // sentence, so the lookup is switched off again there.
    _rank_label->set_auto_translate(true);
    _rank_label->set_text("ui.shop_rank.max");
  } else {
    _rank_label->set_auto_translate(false);
    _rank_label->set_text(tr("ui.shop_rank.label", Dict{{"rank", rank}}));
  }
  long long total = 0;
  // The total covers all weights in the map, even for tiers that have no column, and the sum is
  // kept in long long so that large int weights do not overflow it.
  for (const auto& [tier, w] : weights) total += w;
  for (int t = 1; t <= TIERS; ++t) {
    const auto it = weights.find(t);
    // A tier missing from the map counts as weight 0.
    _tier_labels[static_cast<size_t>(t - 1)]->set_text(percentage_text(it == weights.end() ? 0 : it->second, total));
  }
}

void ShopRankUI::on_enter_tree() {
  VBoxContainer::on_enter_tree();
  // The rank sentence is translated when it is set, so a language change has to build it again
  // from the stored rank and weights.
  _locale_connection = Translation::instance().locale_changed.connect([this](const std::string&) {
    if (_rank >= 0) update(_rank, _weights);
  });
}

void ShopRankUI::on_exit_tree() {
  _locale_connection = {};
  VBoxContainer::on_exit_tree();
}

// ---- LivesIcons ----

std::string LivesIcons::for_run(const RunData* run_data) {
  return run_data && run_data->vitals().has_used_second_chance ? SECOND_CHANCE_ICON : LIFE_ICON;
}

// Differs from for_run only at zero lives: a run that used its second chance and then lost all
// lives gets the ordinary icon here. A null run gets the ordinary icon in both.
std::string LivesIcons::for_run_summary(const RunData* run_data) {
  return run_data && run_data->vitals().has_used_second_chance && run_data->vitals().lives > 0 ? SECOND_CHANCE_ICON
                                                                                               : LIFE_ICON;
}

// ---- StatLabel ----

StatLabel::StatLabel() {
  // The frame leaves room for the number right of its glyph: the amount sits
  // inside the frame there, and a long one runs on past its edge.
  add_theme_constant_override("separation", -NUMBER_ROOM);
  _frame = make_child<ImageRect>("Frame");
  _frame->set_stretch_mode(ImageRect::Stretch::KEEP_CENTERED);
  _text = make_child<Label>();
  _text->set_name("Amount");
  _text->set_auto_translate(false);
  _text->set_theme_type_variation("SmallNumber");
  _text->set_vertical_alignment(VAlign::CENTER);
  // The minimum width equals the negative separation, so the two cancel out: the label lies over
  // the right end of the frame, and a short number adds nothing to the chip's width.
  _text->set_custom_minimum_size({NUMBER_ROOM, 0});
}

// A stat without a picture yields an empty path, on which update_label leaves the frame's texture
// as it is.
std::string StatLabel::frame_for(int stat) {
  switch (stat) {
    case Stat::DAMAGE:
      return "art/ui/stats/damage.png";
    case Stat::HEAL:
      return "art/ui/stats/heal.png";
    case Stat::SHIELD:
      return "art/ui/stats/shield.png";
    case Stat::BURN:
      return "art/ui/stats/burn.png";
    case Stat::POISON:
      return "art/ui/stats/poison.png";
    case Stat::SHOCK:
      return "art/ui/stats/shock.png";
    case Stat::CAST_CT:
      return "art/ui/stats/cast_ct.png";
    default:
      return "";
  }
}

// Amounts below 10000, negative ones included, are written in full. 12500 becomes "13K" and
// 1500000 becomes "1.5M".
std::string StatLabel::format_amount(long long amount) {
  if (amount < 10000) return std::to_string(amount);
  std::string suffix = "K";
  double scaled = static_cast<double>(amount) / 1000.0;
  if (amount >= 1000000) {
    suffix = "M";
    scaled = static_cast<double>(amount) / 1000000.0;
  } else if (round_half_away(scaled) >= 1000) {
    // From 999500 on, rounding would give "1000K", so the amount moves up a unit: 0.9995 million
    // prints as "1.0M".
    suffix = "M";
    scaled = static_cast<double>(amount) / 1000000.0;
  }
  // The limit is 9.95 and not 10 because one decimal would round anything above it to "10.0". So
  // 9940000 gives "9.9M" and 9960000 gives "10M". Thousands start at 10 and thus never show a
  // decimal.
  if (scaled < 9.95) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", scaled);
    return buf + suffix;
  }
  return std::to_string(round_half_away(scaled)) + suffix;
}

void StatLabel::update_label(int stat_type, double amount) {
  const std::string frame = frame_for(stat_type);
  if (!frame.empty()) _frame->set_texture(frame);
  // The fraction is dropped, not rounded, so 2.9 shows as 2.
  const auto whole = static_cast<long long>(std::trunc(amount));
  _text->set_text(stat_type == Stat::CAST_CT ? "x" + format_amount(whole) : format_amount(whole));
}

// ---- StatsDisplay ----

StatsDisplay::StatsDisplay() {
  set_name("StatsDisplay");
  add_theme_constant_override("separation", 1);
}

// Picks the chips to show as pairs of stat number and value. Keys that are not numbers, the
// cooldown stats and the multipliers are left out, and so are zero values; negative values stay.
std::vector<std::pair<int, double>> StatsDisplay::shown_stats(const StatMap& stats) {
  std::vector<std::pair<int, double>> shown;
  double cast_count = 0;
  bool cast_noted = false;
  for (const auto& [key, value] : stats) {
    if (!key.is_number()) continue;
    const int s = key.number();
    switch (s) {
      case Stat::COOLDOWN:
      case Stat::COOLDOWN_SPEED:
      case Stat::STAT_GAIN_MULTIPLIER:
      case Stat::DAMAGE_MULTIPLIER:
      case Stat::SHIELD_MULTIPLIER:
      case Stat::SHOCK_MULTIPLIER:
      case Stat::HEAL_MULTIPLIER:
      case Stat::POISON_MULTIPLIER:
      case Stat::BURN_MULTIPLIER:
        continue;
      case Stat::CAST_CT:
        // A single cast is the normal case and gets no chip. Larger counts are held back here so
        // that the chip can be added after sorting.
        if (value > 1) {
          cast_count = value;
          cast_noted = true;
        }
        continue;
      default:
        if (value == 0) continue;
        shown.emplace_back(s, value);
    }
  }
  // Sorting by stat number makes the chip order independent of the map's own order. The cast count
  // is appended afterwards, so it comes last whatever its number.
  std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (cast_noted) shown.emplace_back(Stat::CAST_CT, cast_count);
  return shown;
}

// Fills the rows from the bottom and leaves the remainder to the first. If PER_ROW were 3, 7 chips
// would give 1, 3, 3, and 6 would give 3, 3. Zero chips must return early, because front() needs
// at least one row.
std::vector<int> StatsDisplay::row_sizes(int chips) {
  if (chips <= 0) return {};
  const int rows = (chips + PER_ROW - 1) / PER_ROW;
  std::vector<int> sizes(static_cast<size_t>(rows), PER_ROW);
  sizes.front() = chips - PER_ROW * (rows - 1);
  return sizes;
}

// Rows discarded by clear() remain children until they are freed, so the visibility test keeps
// them out of the result.
std::vector<HBoxContainer*> StatsDisplay::rows() const {
  std::vector<HBoxContainer*> out;
  for (Node* child : children())
    if (auto* row = dynamic_cast<HBoxContainer*>(child); row && row->visible()) out.push_back(row);
  return out;
}

void StatsDisplay::clear() {
  for (Node* child : children())
    if (auto* row = dynamic_cast<HBoxContainer*>(child)) {
      // queue_free deletes later, so the row is hidden first; otherwise old and new rows would
      // stand together until then. Children that are not rows are left alone.
      row->set_visible(false);
      row->queue_free();
    }
}

void StatsDisplay::update(const StatMap& stats) {
  clear();
  const auto shown = shown_stats(stats);
  size_t next = 0;
  for (int count : row_sizes(static_cast<int>(shown.size()))) {
    auto* row = make_child<HBoxContainer>();
    row->set_h_size_flags(SIZE_SHRINK_CENTER);
    row->set_alignment(BoxAlignment::CENTER);
    row->add_theme_constant_override("separation", 1);
    // The row sizes add up to shown.size(), so next, which runs on across rows, stays within the
    // list.
    for (int i = 0; i < count; ++i, ++next) {
      auto* chip = row->make_child<StatLabel>();
      chip->update_label(shown[next].first, shown[next].second);
    }
  }
}

// ---- TypeUI ----

TypeUI::TypeUI() {
  set_name("TypeUI");
  _background = make_child<ImageRect>("Background");
  _background->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _background->set_expand(true);
  _label = make_child<Label>();
  _label->set_name("Name");
  _label->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _label->set_horizontal_alignment(HAlign::CENTER);
  _label->set_vertical_alignment(VAlign::CENTER);
  // The banner grows with its name: a taller font (a CJK fallback) or a longer
  // word stays on it instead of hanging below it.
  _label->minimum_size_changed.connect([this] { update_minimum_size(); });
  set_custom_minimum_size({48, 14});
}

Vec2 TypeUI::get_minimum_size() const {
  // The null check covers a call that comes before the constructor has created the label. Height
  // follows the name alone; only the width is padded.
  return _label ? _label->combined_minimum_size() + Vec2{NAME_PADDING, 0} : Vec2{};
}

void TypeUI::populate_type(const MonsterType& type) {
  _background->set_texture(type.bg_texture);
  // The label receives the key, not a translated name, and the lookup is left to it.
  _label->set_text(type.name_key);
}

void TypeUI::populate_item() {
  _background->set_texture(ITEM_BACKGROUND);
  _label->set_text("ui.item.label");
}

void TypeUI::populate_trinket() {
  _background->set_texture(TRINKET_BACKGROUND);
  _label->set_text("ui.trinket.label");
}

}  // namespace kelvari
