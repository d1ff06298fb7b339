/*
 * Builds the coloured, translated snippets that descriptions embed. Fixed terms go from a Term
 * value through the TERMS table to a key and a colour; the translated text is then wrapped by
 * colored(), which gold, rarity and lives texts share. The shiny word gets its own rainbow tag,
 * and multipliers stay unwrapped.
 */
#include "game/records/glossary.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/translation.h"

namespace kelvari {

// Rows are found by position, so their order must follow the Term values: DEFEAT = 2 reads the
// third row. A new term needs its row at the same index and a larger COUNT.
const std::array<Glossary::TermEntry, Term::COUNT> Glossary::TERMS = {{
    {"ability.trigger.battle_start", COLOR_TRIGGER},
    {"ability.trigger.victory", COLOR_TRIGGER},
    {"ability.trigger.battle_lost", COLOR_TRIGGER},
    {"ui.badge", COLOR_BADGE},
    {"keyword.kelvari", COLOR_KELVARI},
    {"keyword.hp", COLOR_HP},
    {"ui.item.label", COLOR_ITEM},
    {"keyword.trinket", COLOR_TRINKET},
    {"keyword.trinket_plural", COLOR_TRINKET},
    {"ui.lives", COLOR_LIVES},
    {"ui.lives_plural", COLOR_LIVES},
    {"keyword.unique", COLOR_UNIQUE},
    {"keyword.berry", COLOR_ITEM},
    {"keyword.berry_plural", COLOR_ITEM},
    {"ability.trigger.bought", COLOR_TRIGGER},
    {"keyword.income", COLOR_INCOME},
    {"keyword.potion", COLOR_ITEM},
    {"keyword.potion_plural", COLOR_ITEM},
    {"ui.item_plural", COLOR_ITEM},
}};

std::string Glossary::colored(std::string_view color, std::string_view text) {
  return "[color=" + std::string(color) + "]" + std::string(text) + "[/color]";
}

// An id outside 0 to COUNT - 1 is logged and gives "", so it never indexes the table.
std::string Glossary::get_term(int term_id) {
  if (term_id < 0 || term_id >= Term::COUNT) {
    log_error("GameText", "Missing term in dictionary for enum value -> " + std::to_string(term_id));
    return "";
  }
  const TermEntry& t = TERMS[static_cast<size_t>(term_id)];
  return colored(t.color, tr(t.key));
}

std::string Glossary::gold_text(long long amount, bool is_signed) {
  return colored(COLOR_INCOME, format(is_signed ? "+$%lld" : "$%lld", amount));
}

// Tier 3 reads index 2 of both arrays, giving the rare name in "#0084bd".
std::string Glossary::get_rarity_text(int rarity_tier, bool colored_text) {
  const bool named_tier = rarity_tier >= 2 && rarity_tier <= 6;
  const std::string name = tr(RARITY_KEYS[named_tier ? static_cast<size_t>(rarity_tier - 1) : 0]);
  if (!colored_text) return name;
  const int index = std::clamp(rarity_tier - 1, 0, 5);
  return colored(RARITY_COLORS[static_cast<size_t>(index)], name);
}

std::string Glossary::get_lives_count_text(long long life_ct) {
  return colored(COLOR_LIVES, tr_count("ui.lives_count", life_ct));
}

std::string Glossary::get_shiny_text() { return "[rainbow freq=1, sat=0.5]" + tr("keyword.shiny") + "[/rainbow]"; }

std::string Glossary::get_mult_text(double multiplier) {
  return tr("ability.multiplier", Dict{{"multiplier", multiplier}});
}

}  // namespace kelvari
