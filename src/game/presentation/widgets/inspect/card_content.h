#pragma once
// What a description card says about one subject in one context: its texts,
// colours, which rows show and its price. The card (description_box.h) lays
// this out; keeping the wording here lets the card, its tests and later the
// battle side cards agree on every text without a widget in between.

#include <string>
#include <vector>

#include "engine/core/color.h"
#include "game/presentation/widgets/inspect/card_data.h"
#include "game/records/type_record.h"

namespace kelvari {

class RunData;

// Where the card is shown, as its owner set it up.
struct CardContext {
  std::string description_override;  // trinkets only: replaces the description when not empty
  bool obscured = false;             // undiscovered content: a silhouette and "???"
  bool is_used = false;              // trinkets only
  RunData* run = nullptr;            // whose board decides the sell value; the trinket's run detail
  bool show_base_cost = false;       // the list price instead of a sell value (the dex)
  bool suppress_sell_value = false;  // no sell value at all (the inspect popup, the run summary)
};

struct CardPrice {
  bool shown = false;
  int value = 0;
  bool is_sell_value = false;  // drawn in the sell colour; a list price keeps the label's colour
  std::string text;            // "$%d"
};

struct CardStatLine {
  int stat = 0;
  std::string text;
  Color colour;
};

struct CardChip {
  enum class Kind { TYPE, ITEM, TRINKET };
  Kind kind = Kind::TYPE;
  TypeRef type;  // for TYPE
};

struct CardKeywordLine {
  std::string keyword;      // may carry colour markup
  std::string description;  // may carry colour markup
};

struct CardContent {
  // False for content the card does not describe: the card keeps what it
  // showed and hides its price.
  bool filled = false;
  CardPrice price;
  int tier_row = 0;  // 0..5, the rarity row
  std::string rarity_text;
  Color frame_colour;
  std::string name;
  std::string sprite;
  Color sprite_tint{1, 1, 1, 1};
  bool blackout = false;
  bool cast_stats_visible = false;
  std::string cooldown_text;
  bool limit_marker = false;
  std::vector<CardStatLine> stats;
  std::vector<CardChip> chips;
  bool description_visible = false;
  std::string description;  // as given, before the card centres it
  std::vector<CardKeywordLine> keywords;
  // The creature whose references the card fans out (creatures and battle
  // units; null otherwise).
  MonsterRef reference_source;
};

struct CardTexts {
  static constexpr const char* COOLDOWN_SPEED_KEYWORD_ID = "cooldown_speed";
  static constexpr const char* OBSCURED_TEXT = "???";
  // Within this of the floor the cooldown counts as at the floor.
  static constexpr double FLOOR_TOLERANCE = 0.000001;
  static constexpr double SPEED_EPSILON = 0.000001;
  static const Color SELL_VALUE_COLOR;  // #e89818
  static const Color USED_TINT;         // 0.35 grey

  // The rarity row of a tier: tiers outside 1..6 (a content error, a board
  // another player uploaded) take the nearest row.
  static int rarity_row(int tier);
  static Color frame_colour(int tier);
  static std::string rarity_text(int tier);

  // A stat's value as the card prints it: cut toward zero and held inside the
  // integer range; NaN and infinities (a hostile board) print as 0.
  static int stat_integer(double value);
  // "%.1f" without a trailing ".0": 2.0 -> "2", 12.5 -> "12.5".
  static std::string trimmed_number(double value);
  // "ui.seconds_value.label" with the trimmed number.
  static std::string seconds_text(double seconds);
  // The cooldown label: "%.1f", a line break and the short seconds word.
  static std::string cooldown_text(double shown_seconds);
  // A line break and "keyword.cooldown_speed.current" with the coloured
  // change, the base seconds and the coloured current seconds; "" when the
  // speed is practically zero.
  static std::string cooldown_speed_readout(double speed, double base_cooldown, double shown_cooldown);
  // One stat label: "monster.stat.damage_full" for damage, "Name: n" for the
  // cast count, "Name n" for the others.
  static std::string stat_text(int stat, int value);
  // `format` with its first "%d" replaced by `value` and "%%" by "%"; nothing
  // else of a translated text is read as a format.
  static std::string fill_integer(const std::string& format, int value);
  // "keyword.description.shield" with the shield's damage reduction in percent.
  static std::string shield_description();
};

CardContent describe_card(const CardData& data, const CardContext& context);

}  // namespace kelvari
