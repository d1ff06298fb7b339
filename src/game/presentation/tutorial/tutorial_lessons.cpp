/*
 * Turns a lesson id and a LessonContext into the ordered steps that the manager then plays. Two
 * small builders make the two kinds of step: a message, which leaves the action empty, and an
 * action, which carries the id the manager must hear reported before it goes on. steps_for picks
 * the list by id, fills the translated texts and names the spotlight groups. Nothing is kept
 * between calls, so a change of language or input device shows up the next time a lesson is built,
 * not in steps already handed out.
 */
#include "game/presentation/tutorial/tutorial_lessons.h"

#include "engine/core/dict.h"
#include "engine/core/translation.h"
#include "game/model/stat.h"
#include "game/presentation/tutorial/tutorial_flags.h"
#include "game/records/glossary.h"

namespace kelvari::lessons {

namespace {

// The group constants are string views, which do not convert to std::string implicitly, so the
// spotlight lists need this explicit step.
std::string group(std::string_view name) { return std::string(name); }

TutorialStep message(std::string text, std::vector<std::string> spotlight = {},
                     Vec2 position = TutorialStep::DEFAULT_POSITION) {
  TutorialStep s;
  s.text = std::move(text);
  s.spotlight = std::move(spotlight);
  s.position = position;
  return s;
}

// A message with an action id added; the id alone makes is_action() true, and the empty argument
// accepts the action whatever it is reported with.
TutorialStep action(std::string text, std::vector<std::string> spotlight, std::string_view action_id,
                    Vec2 position = TutorialStep::DEFAULT_POSITION) {
  TutorialStep s = message(std::move(text), std::move(spotlight), position);
  s.action = std::string(action_id);
  return s;
}

std::string monster_term() { return Glossary::get_term(Term::KELVARI); }

// The buy step names the first run's target creature when there is one; in
// touch mode it also lights the team the offer is dragged or tapped onto.
TutorialStep buy_step(const LessonContext& c) {
  const bool named = !c.target_species_id.empty();
  const std::string subject =
      named ? Glossary::colored(Glossary::COLOR_KELVARI, c.target_species_name) : monster_term();
  std::string key;
  // In touch mode the text follows the way of buying, whether or not there is a target: touch
  // without dragging gives step2_tap in both cases. The target still shows through the subject
  // that fills the placeholder.
  if (c.touch_mode)
    key = c.drag_to_buy ? "tutorial.first_shop.step2_drag" : "tutorial.first_shop.step2_tap";
  else
    key = named ? "tutorial.first_shop.step2_named" : "tutorial.first_shop.step2";
  // With a target the light falls on the marked offer, otherwise on the whole shop container.
  std::vector<std::string> spotlight = {
      group(named ? TutorialFlags::CURATED_TARGET_SLOT_GROUP : TutorialFlags::SHOP_CONTAINER_GROUP)};
  if (c.touch_mode) spotlight.push_back(group(TutorialFlags::TEAM_CONTAINER_GROUP));
  TutorialStep s = message(tr(key, Dict{{"monster", subject}}), std::move(spotlight),
                           c.touch_mode ? TOP_POSITION : TutorialStep::DEFAULT_POSITION);
  // Unforced, this stays a message that the continue button ends. Forced, it waits for a purchase:
  // with a target id, a purchase reported with that same id; with an empty one, any purchase.
  if (c.buy_forced) {
    s.action = std::string(TutorialFlags::ACTION_BUY_MONSTER);
    s.action_argument = c.target_species_id;
  }
  return s;
}

}  // namespace

// Ids are compared by their text, so a view onto any string works. The manager treats an empty
// result as a lesson that is over at once.
std::vector<TutorialStep> steps_for(std::string_view id, const LessonContext& c) {
  const Dict monster{{"monster", monster_term()}};
  const Dict item_args{{"item", Glossary::get_term(Term::ITEM)}, {"monster", monster_term()}};
  const Dict shiny_args{{"shiny", Glossary::get_shiny_text()}, {"monster", monster_term()}};
  const Dict trinket_args{{"trinket", Glossary::get_term(Term::TRINKET)}, {"monster", monster_term()}};

  // Both ids build the same two steps; touch wording comes from the context, not from the id.
  if (id == FIRST_SHOP || id == FIRST_SHOP_TOUCH) return {message(tr("tutorial.first_shop.step1")), buy_step(c)};
  if (id == REROLL_REMINDER) {
    // The button's name is translated first, then coloured, then put into the translated sentence,
    // so the lesson uses the same translation key as the name it refers to.
    const Dict reroll{{"reroll", Glossary::colored(REROLL_COLOR, tr("ui.shop.reroll.button"))}};
    return {message(tr("tutorial.reroll.step1")),
            action(tr("tutorial.reroll.step2", reroll), {group(TutorialFlags::REROLL_BUTTON_GROUP)},
                   TutorialFlags::ACTION_REROLL)};
  }
  if (id == SHOP_RANK_UP) {
    const std::vector<std::string> rank = {group(TutorialFlags::RANK_UI_GROUP)};
    return {message(tr("tutorial.shop_rank.step1"), rank), message(tr("tutorial.shop_rank.step2", monster), rank)};
  }
  if (id == FIRST_ITEM)
    return {message(tr("tutorial.item.step1", item_args)),
            message(tr("tutorial.item.step2", item_args), {group(TutorialFlags::ITEM_SLOT_GROUP)})};
  if (id == FIRST_SHINY) {
    const std::vector<std::string> shop = {group(TutorialFlags::SHOP_CONTAINER_GROUP)};
    return {message(tr("tutorial.shiny.step1", shiny_args), shop),
            message(tr("tutorial.shiny.step2", shiny_args), shop)};
  }
  if (id == FIRST_BATTLE) {
    const std::vector<std::string> team = {group(BATTLE_TEAM_GROUP)};
    const Dict cooldown{{"monster", monster_term()}, {"cooldown", Stat::get_colored_stat_name(Stat::COOLDOWN)}};
    return {message(tr("tutorial.battle.step1"), team, BOTTOM_POSITION),
            message(tr("tutorial.battle.step2", Dict{{"hp", Glossary::get_term(Term::HP)}}), {group(HP_BAR_GROUP)},
                    BOTTOM_POSITION),
            message(tr("tutorial.battle.step3", cooldown), team, BOTTOM_POSITION)};
  }
  if (id == FIRST_MERGE_AVAILABLE) {
    const std::vector<std::string> merge = {group(TutorialFlags::MERGE_SPOTLIGHT_GROUP)};
    return {message(tr("tutorial.level_up.step1", monster), merge), message(tr("tutorial.level_up.step2"), merge),
            message(tr("tutorial.level_up.step3"), merge)};
  }
  // The mouse and pad variant has two steps, the touch variant three: touch selects the monster
  // first and opens the inspect popup from the box afterwards. Both variants end on the same
  // inspect action.
  if (id == FIRST_INSPECT_PC || id == FIRST_INSPECT_TOUCH) {
    const std::vector<std::string> slot = {group(TutorialFlags::INSPECT_SPOTLIGHT_GROUP)};
    std::vector<TutorialStep> steps = {message(tr("tutorial.inspect.step1", monster), slot, TOP_POSITION)};
    if (id == FIRST_INSPECT_PC) {
      // The key's name is fixed when the steps are built; changing from mouse to pad during the
      // lesson does not rewrite it.
      const Dict args{{"monster", monster_term()},
                      {"key", tr(c.using_controller ? "ui.inspect_key.gamepad" : "ui.inspect_key.mouse")}};
      steps.push_back(action(tr("tutorial.inspect.pc.step2", args), slot, TutorialFlags::ACTION_INSPECT, TOP_POSITION));
    } else {
      steps.push_back(action(tr("tutorial.inspect.touch.step2", monster), slot, TutorialFlags::ACTION_SELECT_MONSTER,
                             TOP_POSITION));
      // This step lights another group than the one before it. The manager gives an action step up
      // when none of its groups has a visible member, so the inspect box has to be showing by
      // then.
      steps.push_back(action(tr("tutorial.inspect.touch.step3", monster),
                             {group(TutorialFlags::INSPECT_BOX_SPOTLIGHT_GROUP)}, TutorialFlags::ACTION_INSPECT,
                             TOP_POSITION));
    }
    return steps;
  }
  if (id == SET_SELECT_LOCKED || id == SET_SELECT_UNLOCKED) {
    const char* key = id == SET_SELECT_LOCKED ? "tutorial.set_select.locked" : "tutorial.set_select.unlocked";
    return {message(tr(key, monster), {group(SET_CARD_GROUP)}, SET_SELECT_POSITION)};
  }
  if (id == FIRST_TRINKET_REWARD) {
    const std::vector<std::string> cards = {group(TutorialFlags::TRINKET_SPOTLIGHT_GROUP)};
    return {message(tr("tutorial.trinket_reward.step1", trinket_args), cards, BOTTOM_POSITION),
            message(tr("tutorial.trinket_reward.step2", trinket_args), cards, BOTTOM_POSITION)};
  }
  return {};
}

}  // namespace kelvari::lessons
