/*
 * Turns a creature, battle unit, item or trinket into the texts, colours and visibility flags of a
 * card, without touching a widget. describe_card works out the price first, then either masks the
 * texts of obscured content or hands over to the describe function for the subject's kind, and
 * sets `filled` once there is something to show. Creatures and battle units go through the same
 * steps, except that a unit reads its battle values and takes its picture and keywords from its
 * source monster. CardTexts holds the wording and number rules they share.
 */
#include "game/presentation/widgets/inspect/card_content.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numbers.h"
#include "engine/core/translation.h"
#include "game/battle/battle_simulation.h"
#include "game/database/game_database.h"
#include "game/model/item_effect.h"
#include "game/model/passive.h"
#include "game/records/glossary.h"
#include "game/run/run_data.h"

namespace kelvari {

const Color CardTexts::SELL_VALUE_COLOR{0.909804, 0.596078, 0.0941176, 1};
const Color CardTexts::USED_TINT{0.35, 0.35, 0.35, 1};

// Turns a tier counted from 1 into a row counted from 0: 1 gives 0 and 6 gives 5, while 0 and 9
// are pulled to rows 0 and 5. frame_colour uses the result as an index, so the clamp has to stay.
int CardTexts::rarity_row(int tier) { return std::clamp(tier, 1, 6) - 1; }

Color CardTexts::frame_colour(int tier) {
  return Color::from_hex(Glossary::RARITY_COLORS[static_cast<size_t>(rarity_row(tier))]);
}

// Adding 1 to the row gives the clamped tier back: 9 becomes row 5 and then tier 6.
std::string CardTexts::rarity_text(int tier) { return Glossary::get_rarity_text(rarity_row(tier) + 1, false); }

int CardTexts::stat_integer(double value) { return std::isfinite(value) ? trunc_to_int32(value) : 0; }

std::string CardTexts::trimmed_number(double value) { return std::isfinite(value) ? fmt_real1(value) : "0"; }

std::string CardTexts::seconds_text(double seconds) {
  return tr("ui.seconds_value.label", Dict{{"value", trimmed_number(seconds)}});
}

// Unlike seconds_text this keeps the decimal, so 2 shows as "2.0" and not as "2".
std::string CardTexts::cooldown_text(double shown_seconds) {
  return format("%.1f", shown_seconds) + "\n" + tr("ui.seconds_short.label");
}

std::string CardTexts::cooldown_speed_readout(double speed, double base_cooldown, double shown_cooldown) {
  // keyword_lines takes the empty string as the sign that no extra row for the cooldown speed is
  // needed.
  if (!std::isfinite(speed) || std::fabs(speed) < SPEED_EPSILON) return "";
  const std::string colour(Stat::color(Stat::COOLDOWN_SPEED));
  // The sign is written apart from the number, which comes from the absolute value: -0.25 gives
  // "-" and "25", shown as "-25%".
  const std::string sign = speed < 0 ? "-" : "+";
  const std::string percent = Glossary::colored(colour, sign + trimmed_number(std::fabs(speed) * 100.0) + "%");
  const std::string current = Glossary::colored(colour, seconds_text(shown_cooldown));
  return "\n" + tr("keyword.cooldown_speed.current",
                   Dict{{"percent", percent}, {"base", seconds_text(base_cooldown)}, {"current", current}});
}

// Scans the text by hand, so a stray placeholder in a translation cannot ask for an argument that
// was not passed. With 7, "%d of 50%% %d" becomes "7 of 50% %d": the first "%d" is filled, "%%"
// shrinks to one sign and the second "%d" stays as written.
std::string CardTexts::fill_integer(const std::string& text, int value) {
  std::string out;
  out.reserve(text.size() + 8);
  bool filled = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // A percent sign that ends the text has no next character to look at and is copied as it is.
    if (text[i] == '%' && i + 1 < text.size()) {
      if (text[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (text[i + 1] == 'd' && !filled) {
        out += fmt_int(value);
        filled = true;
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string CardTexts::stat_text(int stat, int value) {
  if (stat == Stat::DAMAGE) return fill_integer(tr("monster.stat.damage_full"), value);
  const std::string name = tr(Stat::name_key(stat));
  if (stat == Stat::CAST_CT) return name + ": " + fmt_int(value);
  return name + " " + fmt_int(value);
}

std::string CardTexts::shield_description() {
  // Taken from the constant in the battle simulation, so the text follows a change of it; 0.25
  // would read as 25 percent.
  const auto percent = round_to_int(BattleSimulation::SHIELD_STATUS_DAMAGE_REDUCTION * 100.0);
  return tr("keyword.description.shield", Dict{{"percent", fmt_percent(percent)}});
}

namespace {

// The stats that never get a label of their own: the cooldown has its own,
// multipliers and the cooldown speed show through other stats.
bool labelled_stat(const StatKey& key) {
  if (!key.is_number() || !Stat::is_numbered(key)) return false;
  if (Stat::is_output_multiplier(key)) return false;
  switch (key.number()) {
    case Stat::COOLDOWN:
    case Stat::COOLDOWN_SPEED:
    case Stat::STAT_GAIN_MULTIPLIER:
      return false;
    default:
      return true;
  }
}

// The stored table decides which stats get a label, but the printed number comes from
// `unit.get_stat`, so the two can differ. A stat stored as 0 is left out, and so is a cast count
// of 1, while a cast count of 2 is shown. A stat without a colour is written in black.
std::vector<CardStatLine> stat_lines(const StatMap& stats, const OngoingUnit& unit) {
  std::vector<CardStatLine> out;
  for (const auto& [key, stored] : stats) {
    if (!labelled_stat(key) || stored == 0) continue;
    if (key == Stat::CAST_CT && stored == 1) continue;
    const int stat = key.number();
    const std::string_view colour = Stat::color(key);
    out.push_back({stat, CardTexts::stat_text(stat, CardTexts::stat_integer(unit.get_stat(key))),
                   colour.empty() ? Color{0, 0, 0, 1} : Color::from_hex(colour)});
  }
  return out;
}

std::vector<CardChip> type_chips(const std::vector<TypeRef>& types) {
  std::vector<CardChip> out;
  for (const TypeRef& type : types) {
    // fill_chips dereferences the type of a TYPE chip, so null types must not get past here.
    if (!type) continue;
    // A creature of every type shows the one chip that says so.
    if (type->id == MonsterInstance::ALL_TYPE_ID) return {CardChip{CardChip::Kind::TYPE, type}};
    out.push_back({CardChip::Kind::TYPE, type});
  }
  return out;
}

// The cooldown as shown: never below the battle's floor. A value that is no
// number at all (a hostile board) shows as the floor rather than "nan".
double shown_cooldown(double cooldown) {
  // Has to come before the clamp: NaN compares false with both bounds and would pass through it.
  // Positive infinity also becomes 0 here, and so ends at the floor and not at the maximum.
  if (!std::isfinite(cooldown)) cooldown = 0;
  return std::clamp(cooldown, BattleUnit::MIN_COOLDOWN, Stat::MAX_STAT_VALUE);
}

void apply_rarity(CardContent& c, int tier) {
  c.tier_row = CardTexts::rarity_row(tier);
  c.rarity_text = CardTexts::rarity_text(tier);
  c.frame_colour = CardTexts::frame_colour(tier);
}

void apply_cooldown(CardContent& c, double cooldown) {
  const double shown = shown_cooldown(cooldown);
  c.cast_stats_visible = true;
  c.cooldown_text = CardTexts::cooldown_text(shown);
  // Tested on the clamped value, so a cooldown below the floor sets the marker just like one
  // exactly on it.
  c.limit_marker = shown <= BattleUnit::MIN_COOLDOWN + CardTexts::FLOOR_TOLERANCE;
}

// The rows that explain what the creature's stats and keywords do. `stored`
// is the stat table the labels were made from; the readout tells how far its
// cooldown speed has moved the cooldown.
std::vector<CardKeywordLine> keyword_lines(const MonsterInstance& creature, const StatMap& stored,
                                           const std::string& readout) {
  // Rows come in a fixed order: burn, poison, shock and shield where the stored stat is not 0,
  // then the added keywords in the creature's own order, and last the cooldown speed if no earlier
  // row covered it.
  std::vector<CardKeywordLine> out;
  const struct {
    int stat;
    const char* key;
  } statuses[] = {{Stat::BURN, "keyword.description.burn"},
                  {Stat::POISON, "keyword.description.poison"},
                  {Stat::SHOCK, "keyword.description.shock"}};
  for (const auto& s : statuses)
    if (stored.get(s.stat) != 0) out.push_back({Stat::get_colored_stat_name(s.stat), tr(s.key)});
  if (stored.get(Stat::SHIELD) != 0)
    out.push_back({Stat::get_colored_stat_name(Stat::SHIELD), CardTexts::shield_description()});

  // Without a database the separate speed row is dropped, but a speed keyword the creature carries
  // still gets its readout below.
  const GameDatabase* db = GameDatabase::find();
  const KeywordRef speed_keyword = db ? db->get_keyword_by_id(CardTexts::COOLDOWN_SPEED_KEYWORD_ID) : nullptr;
  bool lists_speed = false;
  for (const KeywordRef& keyword : creature.get_added_keywords()) {
    if (!keyword) continue;
    std::string description = keyword->description();
    if (keyword->id == CardTexts::COOLDOWN_SPEED_KEYWORD_ID) {
      // The readout starts with a line break, so it stands on a line below the description; an
      // empty one adds nothing.
      description += readout;
      lists_speed = true;
    }
    out.push_back({keyword->name_colored(), description});
  }
  // A changed speed is explained even when the creature does not carry the keyword; `lists_speed`
  // keeps the row from showing twice.
  if (speed_keyword && !lists_speed && !readout.empty())
    out.push_back({speed_keyword->name_colored(), speed_keyword->description() + readout});
  return out;
}

// The creature must not be null, but its species may be: the card then shows tier 1 and an empty
// name.
void describe_creature(CardContent& c, const MonsterRef& creature) {
  const SpeciesRef& species = creature->data;
  apply_rarity(c, species ? species->tier : 1);
  c.name = species ? species->name() : std::string();
  c.sprite = creature->get_sprite_texture();
  const double cooldown = creature->get_stat(Stat::COOLDOWN);
  apply_cooldown(c, cooldown);
  c.chips = type_chips(creature->get_types());
  const StatMap& stats = creature->current_stats();
  c.stats = stat_lines(stats, *creature);
  c.description_visible = creature->ability_instance != nullptr;
  if (c.description_visible) c.description = creature->ability_instance->get_description(*creature);
  // The readout gets the clamped cooldown, so its current seconds agree with the cooldown label at
  // the floor too.
  const std::string readout = CardTexts::cooldown_speed_readout(
      creature->get_stat(Stat::COOLDOWN_SPEED), creature->get_base_cooldown(), shown_cooldown(cooldown));
  c.keywords = keyword_lines(*creature, stats, readout);
  c.reference_source = creature;
}

// Needs a source monster, which describe_card checks first. Stats, types and the ability are the
// unit's own; the picture, base cooldown and added keywords come from the source.
void describe_unit(CardContent& c, const BattleUnit& unit) {
  const MonsterRef& source = unit.source_monster;
  const SpeciesRef& species = unit.data();
  apply_rarity(c, species ? species->tier : 1);
  c.name = species ? species->name() : std::string();
  c.sprite = source->get_sprite_texture();
  const double cooldown = unit.get_stat(Stat::COOLDOWN);
  apply_cooldown(c, cooldown);
  c.chips = type_chips(unit.get_types());
  // One snapshot feeds both the labels and the keyword rows, so they agree on which stats are
  // present.
  const StatMap snapshot = unit.get_current_stats_snapshot();
  c.stats = stat_lines(snapshot, unit);
  c.description_visible = unit.ability_instance != nullptr;
  if (c.description_visible) c.description = unit.ability_instance->get_description(*source);
  const std::string readout = CardTexts::cooldown_speed_readout(unit.get_stat(Stat::COOLDOWN_SPEED),
                                                                source->get_base_cooldown(), shown_cooldown(cooldown));
  c.keywords = keyword_lines(*source, snapshot, readout);
  c.reference_source = source;
}

void describe_item(CardContent& c, const ItemData& item) {
  apply_rarity(c, item.tier);
  c.chips = {CardChip{CardChip::Kind::ITEM, nullptr}};
  c.name = item.name();
  c.sprite = item.icon;
  c.description_visible = true;
  c.description = item.get_description();
}

void describe_trinket(CardContent& c, const TrinketData& trinket, const CardContext& context) {
  apply_rarity(c, trinket.tier);
  c.chips = {CardChip{CardChip::Kind::TRINKET, nullptr}};
  // The used word goes behind the name but in front of the description.
  const std::string used = context.is_used ? tr("trinket.state.used_suffix") : std::string();
  c.name = context.is_used ? format("%s %s", trinket.name().c_str(), used.c_str()) : trinket.name();
  c.sprite = trinket.icon;
  if (context.is_used) c.sprite_tint = CardTexts::USED_TINT;
  c.description_visible = true;
  // An override replaces the trinket's own text completely, and the run is then not read; the used
  // word is still put in front.
  std::string text = context.description_override.empty() ? trinket.get_description<Passive, RunData>(context.run)
                                                          : context.description_override;
  c.description = context.is_used ? format("%s %s", used.c_str(), text.c_str()) : text;
}

void describe_obscured(CardContent& c, const CardData& data) {
  // Tier 6 serves items, battle units and creatures without a species, whose tier is not read
  // here. Other creatures and trinkets keep their own, so the frame still tells their rarity.
  int tier = 6;
  if (const MonsterRef& m = data.monster()) {
    if (m->data) tier = m->data->tier;
    c.sprite = m->get_sprite_texture();
  } else if (const TrinketRef& t = data.trinket()) {
    tier = t->tier;
    c.sprite = t->icon;
  }
  apply_rarity(c, tier);
  c.name = CardTexts::OBSCURED_TEXT;
  c.blackout = true;
  if (data.monster()) {
    c.cast_stats_visible = true;
    c.cooldown_text = CardTexts::OBSCURED_TEXT;
    c.stats = {CardStatLine{-1, CardTexts::OBSCURED_TEXT, Color{1, 1, 1, 1}}};
  }
  c.description_visible = true;
  c.description = CardTexts::OBSCURED_TEXT;
}

CardPrice price_of(const CardData& data, const CardContext& context) {
  CardPrice p;
  if (context.obscured) return p;
  if (context.show_base_cost) {
    // A list price exists for items and for creatures with a species. Other subjects stay without
    // a price here and do not fall back to a sell value.
    if (const MonsterRef& m = data.monster(); m && m->data) {
      p.shown = true;
      p.value = m->data->cost;
    } else if (const ItemRef& item = data.item()) {
      p.shown = true;
      p.value = item->cost;
    }
  } else if (!context.suppress_sell_value) {
    // Points at a handle inside `data` or its unit, so it must not outlive this call.
    const MonsterRef* creature = nullptr;
    // A creature has a sell value only while it stands on the run's board. A battle unit is priced
    // through its source monster without that check.
    if (const MonsterRef& m = data.monster(); m && context.run && context.run->has_monster_on_board(m.get()))
      creature = &m;
    else if (const BattleUnitRef& u = data.battle_unit(); u && u->source_monster)
      creature = &u->source_monster;
    if (creature) {
      p.shown = true;
      p.value = (*creature)->get_sell_value();
      p.is_sell_value = true;
    }
  }
  if (p.shown) p.text = format("$%d", p.value);
  return p;
}

}  // namespace

CardContent describe_card(const CardData& data, const CardContext& context) {
  CardContent c;
  // Set ahead of the early returns, because the card applies the price even when `filled` stays
  // false.
  c.price = price_of(data, context);
  if (context.obscured) {
    // Obscured content counts as filled whatever the subject is, even with none at all.
    c.filled = true;
    describe_obscured(c, data);
    return c;
  }
  switch (data.kind()) {
    case CardData::Kind::MONSTER:
      describe_creature(c, data.monster());
      break;
    case CardData::Kind::BATTLE_UNIT:
      // describe_unit dereferences the source, so a unit without one leaves the content unfilled.
      if (!data.battle_unit()->source_monster) return c;
      describe_unit(c, *data.battle_unit());
      break;
    case CardData::Kind::ITEM:
      describe_item(c, *data.item());
      break;
    case CardData::Kind::TRINKET:
      describe_trinket(c, *data.trinket(), context);
      break;
    case CardData::Kind::NONE:
      return c;
  }
  c.filled = true;
  return c;
}

}  // namespace kelvari
