#include "game/database/record_loader.h"

#include <array>

#include "game/model/stat.h"

namespace kelvari {

namespace {

struct KindName {
  RecordKind kind;
  std::string_view text;
  std::string_view label;
};

constexpr std::array<KindName, 9> KINDS = {{
    {RecordKind::SPECIES, "species", "Monster Species"},
    {RecordKind::ITEM, "item", "Item"},
    {RecordKind::SET, "set", "Set"},
    {RecordKind::BADGE_CASE, "badge_case", "Badge case"},
    {RecordKind::TRAINER, "trainer", "Trainer"},
    {RecordKind::TRINKET, "trinket", "Trinket"},
    {RecordKind::TYPE, "type", "MonsterType"},
    {RecordKind::EVENT, "event", "Event"},
    {RecordKind::KEYWORD, "keyword", "Keyword"},
}};

constexpr int MAX_STAT = 999999999;

// The fields every record starts with; "kind" was read by the caller.
std::string read_id(RecordFields& f) {
  f.raw("kind");
  return f.text("id");
}

template <class Ref>
std::vector<Ref> resolve(RecordFields& f, std::string_view key, const std::function<Ref(std::string_view)>& lookup,
                         std::string_view what) {
  std::vector<Ref> out;
  for (const std::string& id : f.text_list(key)) {
    Ref ref = lookup ? lookup(id) : nullptr;
    if (ref)
      out.push_back(std::move(ref));
    else
      f.problem(key, "names unknown " + std::string(what) + " '" + id + "'");
  }
  return out;
}

MonsterStats read_stats(const Dict& block, const std::string& where, const ProblemSink& sink,
                        const std::string& prefix) {
  RecordFields f(block, where, sink, prefix);
  MonsterStats s;
  s.cooldown = f.real("cooldown", s.cooldown, 1.0, 30.0);
  s.cast_ct = f.whole("cast_ct", s.cast_ct, 1, 999);
  s.damage = f.whole("damage", s.damage, 0, MAX_STAT);
  s.shield = f.whole("shield", s.shield, 0, MAX_STAT);
  s.heal = f.whole("heal", s.heal, 0, MAX_STAT);
  s.poison = f.whole("poison", s.poison, 0, MAX_STAT);
  s.burn = f.whole("burn", s.burn, 0, MAX_STAT);
  s.shock = f.whole("shock", s.shock, 0, MAX_STAT);
  f.report_unknown_keys();
  return s;
}

// "stats": one block per level, level 1 first; null leaves a level to fall back
// to level 1. Only the level-1 block is required.
void read_stat_blocks(RecordFields& f, StatBlocks& blocks, const std::string& prefix) {
  const Dict* list = f.raw("stats");
  if (list == nullptr || !list->is_array() || list->empty() || list->size() > 4) {
    f.problem("stats", "should be a list of one to four stat blocks, level 1 first");
    return;
  }
  std::array<std::optional<MonsterStats>*, 4> slots = {&blocks.stats_lv1, &blocks.stats_lv2, &blocks.stats_lv3,
                                                       &blocks.stats_lv4};
  for (size_t i = 0; i < list->size(); ++i) {
    const Dict& block = (*list)[i];
    if (block.is_null()) continue;
    const std::string at = prefix + "stats[" + std::to_string(i) + "].";
    if (!block.is_object()) {
      f.problem("stats", "entry " + std::to_string(i) + " should be a stat block object");
      continue;
    }
    *slots[i] = read_stats(block, f.where(), f.sink(), at);
  }
  if (!blocks.stats_lv1) f.problem("stats", "needs a level-1 block first");
}

std::optional<Vec2> read_point(RecordFields& f, std::string_view key) {
  const Dict* v = f.raw(key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_array() || v->size() != 2 || !is_number((*v)[0]) || !is_number((*v)[1])) {
    f.problem(key, "should be a pixel position [x, y]");
    return std::nullopt;
  }
  return Vec2{to_real((*v)[0]), to_real((*v)[1])};
}

}  // namespace

std::optional<RecordKind> parse_record_kind(std::string_view text) {
  for (const auto& k : KINDS)
    if (k.text == text) return k.kind;
  return std::nullopt;
}

std::string_view record_kind_text(RecordKind kind) {
  for (const auto& k : KINDS)
    if (k.kind == kind) return k.text;
  return "";
}

std::string_view record_kind_label(RecordKind kind) {
  for (const auto& k : KINDS)
    if (k.kind == kind) return k.label;
  return "";
}

std::shared_ptr<SetData> read_set_record(RecordFields& f) {
  auto r = std::make_shared<SetData>();
  r->id = read_id(f);
  r->name_key = f.text("name_key");
  r->banner_scene = f.text("banner_scene");
  r->shop_music = f.text("shop_music");
  r->display_order = f.whole("display_order", 0, INT32_MIN, INT32_MAX);
  r->unlock_wins = f.whole("unlock_wins", 0, INT32_MIN, INT32_MAX);
  r->hidden = f.flag("hidden");
  f.report_unknown_keys();
  return r;
}

std::shared_ptr<MonsterType> read_type_record(RecordFields& f) {
  auto r = std::make_shared<MonsterType>();
  r->id = read_id(f);
  r->name_key = f.text("name_key");
  r->text_color = f.color("text_color");
  r->shop_bg_color = f.color("shop_bg_color");
  r->bg_texture = f.text("bg_texture");
  f.report_unknown_keys();
  return r;
}

std::shared_ptr<Keyword> read_keyword_record(RecordFields& f) {
  auto r = std::make_shared<Keyword>();
  r->id = read_id(f);
  r->name_key = f.text("name_key");
  r->description_key = f.text("description_key");
  r->name_color = f.color("name_color");
  f.report_unknown_keys();
  return r;
}

std::shared_ptr<BadgeCaseSkinData> read_badge_case_record(RecordFields& f) {
  auto r = std::make_shared<BadgeCaseSkinData>();
  r->id = read_id(f);
  r->name_key = f.text("name_key");
  r->description_key = f.text("description_key");
  r->base_texture = f.text("base_texture");
  r->lid_texture = f.text("lid_texture");
  r->display_order = f.whole("display_order", 0, INT32_MIN, INT32_MAX);
  r->is_default = f.flag("is_default");
  r->hidden = f.flag("hidden");
  f.report_unknown_keys();
  return r;
}

std::shared_ptr<MonsterSpeciesData> read_species_record(RecordFields& f, const RecordRefs& refs) {
  auto r = std::make_shared<MonsterSpeciesData>();
  r->id = read_id(f);
  r->name_key = f.text("name_key");
  r->texture = f.text("texture");
  r->tier = f.whole("tier", 1, 1, 6);
  r->cost = f.whole("cost", 10, 0, INT32_MAX);
  r->sets = resolve<SetRef>(f, "sets", refs.set, "set");
  r->event_only = f.flag("event_only");
  r->exclude_from_dex = f.flag("exclude_from_dex");
  r->exclude_from_grants = f.flag("exclude_from_grants");
  r->types = resolve<TypeRef>(f, "types", refs.type, "type");
  r->added_keywords = resolve<KeywordRef>(f, "added_keywords", refs.keyword, "keyword");
  read_stat_blocks(f, *r, "");
  r->ability_script = f.text("ability_script");
  // Species name each other in any load order, so these stay ids here and the
  // content checker proves that they name records.
  r->base_species = f.text("base_species");
  r->merge_group = f.text("merge_group");
  r->merge_survivor_rank = f.whole("merge_survivor_rank", 0, 0, 99);
  const std::string style = f.text("attack_style", "MELEE");
  if (!parse_attack_style(style, r->attack_style)) f.problem("attack_style", "names no attack style '" + style + "'");
  const std::string element = f.text("element_visual", "NEUTRAL");
  if (!parse_vfx_element(element, r->element_visual)) f.problem("element_visual", "names no element '" + element + "'");
  r->override_swing_fx = f.text("override_swing_fx");
  r->override_hit_fx = f.text("override_hit_fx");
  r->override_projectile = f.text("override_projectile");
  r->override_projectile_hit_fx = f.text("override_projectile_hit_fx");
  if (auto shiny = f.object("shiny_data")) {
    RecordFields s(*shiny, f.where(), f.sink(), "shiny_data.");
    ShinyData data;
    data.texture = s.text("texture");
    data.added_keywords = resolve<KeywordRef>(s, "added_keywords", refs.keyword, "keyword");
    read_stat_blocks(s, data, "shiny_data.");
    data.ability_script = s.text("ability_script");
    s.report_unknown_keys();
    r->shiny_data = std::move(data);
  }
  f.report_unknown_keys();
  return r;
}

std::shared_ptr<ItemData> read_item_record(RecordFields& f) {
  auto r = std::make_shared<ItemData>();
  r->id = read_id(f);
  r->name_key = f.text("name_key");
  r->tier = f.whole("tier", 1, 1, 6);
  r->icon = f.text("icon");
  r->cost = f.whole("cost", 0, 0, INT32_MAX);
  r->unique_per_round = f.flag("unique_per_round");
  r->effect_script = f.text("effect_script");
  f.report_unknown_keys();
  return r;
}

std::shared_ptr<TrinketData> read_trinket_record(RecordFields& f, const RecordRefs& refs) {
  auto r = std::make_shared<TrinketData>();
  r->id = read_id(f);
  r->name_key = f.text("name_key");
  r->icon = f.text("icon");
  r->tier = f.whole("tier", 1, 1, 6);
  r->sets = resolve<SetRef>(f, "sets", refs.set, "set");
  r->is_unique = f.flag("is_unique");
  r->exclude_from_battle_grants = f.flag("exclude_from_battle_grants");
  r->has_drawback = f.flag("has_drawback");
  r->passive_script = f.text("passive_script");
  f.report_unknown_keys();
  return r;
}

std::shared_ptr<TrainerData> read_trainer_record(RecordFields& f, const RecordRefs& refs) {
  auto r = std::make_shared<TrainerData>();
  r->id = read_id(f);
  r->name_string = f.text("name_string");
  r->full_sprite = f.text("full_sprite");
  if (auto p = read_point(f, "mugshot_center")) r->mugshot_center = *p;
  if (auto p = read_point(f, "badge_center")) r->badge_center = *p;
  r->sets = resolve<SetRef>(f, "sets", refs.set, "set");
  r->passive_script = f.text("passive_script");
  r->shop_button_label_key = f.text("shop_button_label_key");
  r->is_unique = f.flag("is_unique");
  r->exclude_from_mask = f.flag("exclude_from_mask");
  r->exclude_from_pool = f.flag("exclude_from_pool");
  f.report_unknown_keys();
  return r;
}

std::shared_ptr<EventData> read_event_record(RecordFields& f, const RecordRefs& refs) {
  auto r = std::make_shared<EventData>();
  r->id = read_id(f);
  r->scene_texture = f.text("scene_texture");
  r->description_key = f.text("description_key");
  r->tier = f.whole("tier", 1, 1, 4);
  r->sets = resolve<SetRef>(f, "sets", refs.set, "set");
  r->min_games_played = f.whole("min_games_played", 0, 0, INT32_MAX);
  r->ambience_audio = f.text("ambience_audio");
  if (const Dict* options = f.raw("options")) {
    if (!options->is_array()) f.problem("options", "should be a list of options");
    for (size_t i = 0; options->is_array() && i < options->size(); ++i) {
      const Dict& entry = (*options)[i];
      RecordFields o(entry, f.where(), f.sink(), "options[" + std::to_string(i) + "].");
      if (!entry.is_object()) {
        f.problem("options", "entry " + std::to_string(i) + " should be an option object");
        continue;
      }
      EventOptionData option;
      option.option_script = o.text("option_script");
      if (option.option_script.empty()) o.problem("option_script", "is missing: every option names its class");
      if (auto settings = o.object("settings")) option.settings = *settings;
      o.report_unknown_keys();
      r->options.push_back(std::move(option));
    }
  }
  f.report_unknown_keys();
  return r;
}

}  // namespace kelvari
