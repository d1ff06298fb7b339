#include "game/presentation/widgets/inspect/description_box.h"

#include <algorithm>

#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/presentation/widgets/inspect/art_parts.h"
#include "game/records/glossary.h"

namespace kelvari {

namespace {

Label* plain_label(Control& parent, const char* name, int font_size) {
  auto* label = parent.make_child<Label>();
  label->set_name(name);
  label->set_auto_translate(false);
  label->add_theme_font_size_override("font_size", font_size);
  label->set_mouse_filter(MouseFilter::IGNORE);
  return label;
}

RichTextLabel* wrapped_text(Control& parent, const char* name, double width) {
  auto* text = parent.make_child<RichTextLabel>();
  text->set_name(name);
  text->set_auto_translate(false);
  text->set_autowrap(true);
  text->set_fit_content(true);
  text->set_custom_minimum_size({width, 0});
  text->add_theme_font_size_override("normal_font_size", 9);
  text->set_mouse_filter(MouseFilter::IGNORE);
  return text;
}

std::string rarity_colour(int tier) {
  const int index = std::clamp(tier - 1, 0, 5);
  return std::string(Glossary::RARITY_COLORS[static_cast<size_t>(index)]);
}

}  // namespace

const NodeClass& DescriptionBox::static_class() {
  static const NodeClass cls = NodeClass::define<DescriptionBox>("DescriptionBox", [](NodeClass&) {});
  return cls;
}

DescriptionBox::DescriptionBox() {
  set_custom_minimum_size({WIDTH, HEIGHT});
  set_size({WIDTH, HEIGHT});
  set_mouse_filter(MouseFilter::STOP);
  auto* content = make_child<VBoxContainer>();
  content->set_name("Content");
  content->set_position({FRAME_MARGIN + 4, FRAME_MARGIN + 2});
  content->set_size({WIDTH - 2 * (FRAME_MARGIN + 4), HEIGHT - 2 * (FRAME_MARGIN + 2)});
  content->add_theme_constant_override("separation", 4);
  content->set_mouse_filter(MouseFilter::IGNORE);
  _name = plain_label(*content, "Name", 14);
  _types = content->make_child<HBoxContainer>();
  _types->set_name("Types");
  _types->add_theme_constant_override("separation", 3);
  _types->set_mouse_filter(MouseFilter::IGNORE);
  _stats = content->make_child<StatsDisplay>();
  _stats->set_name("Stats");
  _description = wrapped_text(*content, "Description", WIDTH - 2 * (FRAME_MARGIN + 4));
  _sell = plain_label(*content, "SellValue", 9);
  _used = plain_label(*content, "Used", 9);
  _used->set_text(tr("ui.description.used"));

  // The columns sit beside the card, so they scale and fade with it.
  _references = make_child<VBoxContainer>();
  _references->set_name("References");
  _references->set_position({-COLUMN_WIDTH - COLUMN_GAP, 0});
  _references->set_size({COLUMN_WIDTH, HEIGHT});
  _references->add_theme_constant_override("separation", 3);
  _references->set_mouse_filter(MouseFilter::IGNORE);
  _keywords = make_child<VBoxContainer>();
  _keywords->set_name("Keywords");
  _keywords->set_position({WIDTH + COLUMN_GAP, 0});
  _keywords->set_size({COLUMN_WIDTH, HEIGHT});
  _keywords->add_theme_constant_override("separation", 3);
  _keywords->set_mouse_filter(MouseFilter::IGNORE);
  clear();
}

void DescriptionBox::clear() {
  _monster = nullptr;
  _showing_unit = false;
  _shown_stats.clear();
  _stages.clear();
  _name->set_text("");
  for (Node* child : _types->children()) _types->remove_child(child);
  _stats->clear();
  _description->set_text("");
  _sell->set_visible(false);
  _used->set_visible(false);
  for (Node* child : _keywords->children()) _keywords->remove_child(child);
  for (Node* child : _references->children()) _references->remove_child(child);
  _keywords->set_visible(false);
  _references->set_visible(false);
}

void DescriptionBox::refresh(const MonsterRef& data, const std::string& override_text, bool obscured, bool is_used,
                             RunData*) {
  if (!data) {
    clear();
    return;
  }
  fill(data, data->current_stats(), override_text, obscured, is_used);
  _showing_unit = false;
}

void DescriptionBox::refresh(const BattleUnitRef& unit, const std::string& override_text, bool obscured, bool is_used,
                             RunData*) {
  if (!unit || !unit->source_monster) {
    clear();
    return;
  }
  fill(unit->source_monster, unit->get_current_stats_snapshot(), override_text, obscured, is_used);
  _showing_unit = true;
}

void DescriptionBox::fill(const MonsterRef& monster, const StatMap& stats, const std::string& override_text,
                          bool obscured, bool is_used) {
  _monster = monster;
  _shown_stats = stats;
  const SpeciesRef& species = monster->data;
  const int tier = species ? species->tier : 1;
  _name->set_text(obscured ? std::string("???") : (species ? species->name() : std::string()));
  _name->add_theme_color_override("font_color", Color::from_hex(rarity_colour(tier)));
  fill_types(obscured ? std::vector<TypeRef>{} : monster->get_types());
  _stats->update(stats);
  std::string text = override_text;
  if (text.empty() && !obscured && monster->ability_instance)
    text = monster->ability_instance->get_description(*monster);
  _description->set_text(obscured ? std::string() : text);
  _sell->set_visible(!suppress_sell_value && !obscured);
  if (_sell->visible()) _sell->set_text(tr("ui.description.sell_value", Dict{{"amount", monster->get_sell_value()}}));
  _used->set_visible(is_used);
  fill_keywords(*monster);
  if (obscured) {
    for (Node* child : _keywords->children()) _keywords->remove_child(child);
    _stages.clear();
  } else {
    build_stages(*monster);
  }
  fill_reference_column();
  const bool extras = always_show_extras || is_hovered();
  _keywords->set_visible(extras && !_keywords->children().empty());
  _references->set_visible(extras && !_stages.empty());
  queue_redraw();
}

void DescriptionBox::fill_types(const std::vector<TypeRef>& types) {
  for (Node* child : _types->children()) _types->remove_child(child);
  for (const TypeRef& type : types) {
    if (!type) continue;
    auto* chip = _types->make_child<TypeUI>();
    chip->set_name("Type_" + type->id);
    chip->populate_type(*type);
  }
}

std::vector<std::string> DescriptionBox::shown_type_ids() const {
  std::vector<std::string> ids;
  for (Node* child : _types->children()) {
    const std::string& n = child->name();
    if (n.rfind("Type_", 0) == 0) ids.push_back(n.substr(5));
  }
  return ids;
}

void DescriptionBox::fill_keywords(const MonsterInstance& monster) {
  for (Node* child : _keywords->children()) _keywords->remove_child(child);
  for (const KeywordRef& keyword : monster.get_added_keywords()) {
    if (!keyword) continue;
    auto* entry = wrapped_text(*_keywords, "Keyword", COLUMN_WIDTH);
    entry->set_name("Keyword_" + keyword->id);
    entry->set_text(keyword->name_colored() + "\n" + keyword->description());
  }
}

void DescriptionBox::build_stages(const MonsterInstance& monster) {
  _stages.clear();
  const GameDatabase* db = GameDatabase::find();
  if (!db || !monster.ability_instance) return;
  std::string next = monster.ability_instance->get_referenced_species_id(monster);
  std::vector<std::string> seen;
  if (monster.data) seen.push_back(monster.data->id);
  // Each referred species may refer on (an evolution line); a loop ends the line.
  while (!next.empty() && static_cast<int>(_stages.size()) < MAX_REFERENCE_STAGES &&
         std::find(seen.begin(), seen.end(), next) == seen.end()) {
    SpeciesRef species = db->get_species_by_id(next);
    if (!species) break;
    _stages.push_back(next);
    seen.push_back(next);
    MonsterRef stage = MonsterInstance::create(species);
    next = stage->ability_instance ? stage->ability_instance->get_referenced_species_id(*stage) : std::string();
  }
}

void DescriptionBox::fill_reference_column() {
  for (Node* child : _references->children()) _references->remove_child(child);
  const GameDatabase* db = GameDatabase::find();
  if (!db || _stages.empty()) return;
  SpeciesRef species = db->get_species_by_id(_stages.front());
  if (!species) return;
  MonsterRef stage = MonsterInstance::create(species);
  auto* name = plain_label(*_references, "StageName", 11);
  name->set_text(species->name());
  name->add_theme_color_override("font_color", Color::from_hex(rarity_colour(species->tier)));
  auto* text = wrapped_text(*_references, "StageText", COLUMN_WIDTH);
  text->set_text(stage->ability_instance ? stage->ability_instance->get_description(*stage) : std::string());
  if (_stages.size() > 1) {
    auto* more = plain_label(*_references, "StageCount", 8);
    more->set_text("1/" + std::to_string(_stages.size()));
  }
}

void DescriptionBox::swap_stage_to_front() {
  if (_stages.size() < 2) return;
  std::rotate(_stages.begin(), _stages.begin() + 1, _stages.end());
  fill_reference_column();
}

bool DescriptionBox::gui_input(const InputEvent& event) {
  if (_tap_to_inspect && event.is_mouse_button(MouseButton::LEFT) && event.is_press()) {
    tapped.emit();
    return true;
  }
  return Control::gui_input(event);
}

void DescriptionBox::draw_control(Canvas& canvas) {
  draw_art_frame(canvas, FRAME_TEXTURE, Rect2{{}, size()}, FRAME_MARGIN, "card_frame");
}

}  // namespace kelvari
