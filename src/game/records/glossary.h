#pragma once
// The shared vocabulary of descriptions: the game's fixed terms with their
// translation keys and colours, rarity names and colours, and small formatters
// for gold, lives, the shiny word and multipliers. Stateless; every text is
// translated in the current language at the moment it is asked for.

#include <array>
#include <string>
#include <string_view>

namespace kelvari {

struct Term {
  enum : int {
    BATTLE_START = 0,
    VICTORY = 1,
    DEFEAT = 2,
    BADGE = 3,
    KELVARI = 4,
    HP = 5,
    ITEM = 6,
    TRINKET = 7,
    TRINKETS = 8,
    LIFE = 9,
    LIVES = 10,
    UNIQUE = 11,
    BERRY = 12,
    BERRIES = 13,
    BOUGHT = 14,
    INCOME = 15,
    POTION = 16,
    POTIONS = 17,
    ITEMS = 18,
  };
  static constexpr int COUNT = 19;
};

struct Glossary {
  static constexpr std::string_view COLOR_TRIGGER = "#f1a73c";
  static constexpr std::string_view COLOR_LIVES = "#ef426b";
  static constexpr std::string_view COLOR_BADGE = "#f1a73c";
  static constexpr std::string_view COLOR_KELVARI = "#f1a73c";
  static constexpr std::string_view COLOR_KEYS = "#f1a73c";
  static constexpr std::string_view COLOR_HP = "#00b900";
  static constexpr std::string_view COLOR_INCOME = "#f1a73c";
  static constexpr std::string_view COLOR_ITEM = "5ca48c";
  static constexpr std::string_view COLOR_TRINKET = "c571b4";
  static constexpr std::string_view COLOR_UNIQUE = "#f1a73c";

  // By tier 1 to 6.
  static constexpr std::array<std::string_view, 6> RARITY_COLORS = {"#70707a", "#4ab500", "#0084bd",
                                                                    "#a040a0", "#d47c00", "#dc2844"};
  static constexpr std::array<std::string_view, 6> RARITY_KEYS = {
      "rarity.common", "rarity.uncommon", "rarity.rare", "rarity.super_rare", "rarity.legendary", "rarity.mythic"};

  struct TermEntry {
    std::string_view key;
    std::string_view color;
  };
  // Indexed by Term value.
  static const std::array<TermEntry, Term::COUNT> TERMS;

  // "[color=%s]%s[/color]" with the colour first.
  static std::string colored(std::string_view color, std::string_view text);

  static std::string get_term(int term_id);
  static std::string gold_text(long long amount, bool is_signed = false);
  static std::string get_rarity_text(int rarity_tier, bool colored = true);
  // "3 Lives": the count with the plural form of its language.
  static std::string get_lives_count_text(long long life_ct);
  static std::string get_shiny_text();
  static std::string get_mult_text(double multiplier);
};

}  // namespace kelvari
