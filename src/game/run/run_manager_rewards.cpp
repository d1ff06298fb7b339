// Trinket gifts and events: the "item" and "level_up" gifts, their claim with
// take-all and stealing, announcing a saved gift again, the event a round
// offers and the player's choice in an event.

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "game/database/game_database.h"
#include "game/model/event_option.h"
#include "game/run/gift_steal.h"
#include "game/run/run_lists.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "RunManager";

// Each reference is dereferenced unchecked, so the list must hold no null trinket. The ids keep
// the order of the list.
std::vector<std::string> ids_of(const std::vector<TrinketRef>& trinkets) {
  std::vector<std::string> ids;
  ids.reserve(trinkets.size());
  for (const TrinketRef& t : trinkets) ids.push_back(t->id);
  return ids;
}

}  // namespace

// Both null and the empty object that take_queued_reward returns count as "no gift", so the field
// can be cleared either way.
bool RunManager::has_pending_reward() const {
  return _data && _data->pending_reward.is_object() && !_data->pending_reward.empty();
}

// --- Generating a gift. ---

bool RunManager::trigger_trinket_reward(int tier, int count, const std::string& source_id,
                                        const std::vector<std::string>& extra_exclude_ids) {
  // The extra ids are merged without duplicates into the run's own exclusions, so a caller can
  // only narrow the choice, never reopen a trinket the run rules out.
  if (!_data) return false;
  std::vector<std::string> exclusions = _data->get_unique_trinket_exclusions();
  for (const std::string& id : extra_exclude_ids)
    if (!run_lists::contains(exclusions, id)) exclusions.push_back(id);
  return offer_trinket_gift("item", tier, count, exclusions, source_id);
}

// The two counters move before the check for a run, so they record each request, even one that
// ends in no gift. The giver may be null; the gift then carries an empty monster id.
void RunManager::generate_level_up_reward(const MonsterRef& giver, int tier_filter) {
  ++_level_up_rewards;
  _last_reward_tier = tier_filter;
  if (!_data) return;
  const std::string giver_id = giver && giver->data ? giver->data->id : "";
  offer_trinket_gift("level_up", tier_filter, LEVEL_UP_GIFT_CHOICES, _data->get_unique_trinket_exclusions(), giver_id);
}

// Common path of both gift kinds: the run adjusts tier and count, the database draws the options,
// and the result is either announced at once or queued behind a gift still waiting. Returns false
// only when there is no run, no database or nothing to offer.
bool RunManager::offer_trinket_gift(const std::string& reward_type, int base_tier, int base_count,
                                    const std::vector<std::string>& exclude_ids, const std::string& giver_id) {
  const GameDatabase* db = GameDatabase::find();
  if (!_data || !db) return false;
  RunData& run = *_data;
  const int gift_tier = run.get_gift_trinket_tier(base_tier);
  const int choices = run.get_gift_choice_count(base_count);
  Pcg32 rng = run.next_run_rng();
  const std::vector<TrinketRef> options =
      db->get_random_trinkets_by_tier(gift_tier, choices, exclude_ids, &run.trinket_offer(), &rng);
  // Leaving here keeps an empty draw free of side effects on gift hooks and the consume queue;
  // only the random stream has been asked for.
  if (options.empty()) return false;

  // Asked before the gift hooks run, so the answer reflects the run as it stood when the options
  // were drawn. The consume queue is taken after them and holds whatever they left in it.
  const bool take_all = run.is_take_all_gift(gift_tier);
  run.notify_trinket_gift_generated();
  const std::vector<std::string> consume = run.take_gift_consume_queue();
  const std::vector<std::string> option_ids = ids_of(options);
  if (UserServices* u = user())
    for (const std::string& id : option_ids) u->mark_mythical_trinket_encountered(id);

  // This object is the whole saved form of the gift. confirm_trinket_selection and
  // resume_pending_rewards read it back by these keys, so a key renamed here must change there
  // too, and gifts in existing saves still carry the old one.
  Dict reward = Dict{
      {"reward_type", reward_type},
      {"options", option_ids},
      {"monster_id", giver_id},
      {"take_all", take_all},
      {"take_all_consume", consume},
      {std::string(GiftSteal::STEAL_ORDER_KEY), GiftSteal::make_steal_order(&run, option_ids)},
  };
  if (has_pending_reward()) {
    // One gift is shown at a time; this one waits with the run and is
    // announced once the pending one is claimed.
    queue_reward(run, std::move(reward));
    save_game();
    return true;
  }
  // Stored and saved before the signal, so a listener that claims at once finds the gift in place,
  // and a quit while the choice is open does not lose it.
  run.pending_reward = std::move(reward);
  save_game();
  trinket_selection_requested.emit(reward_type, options, giver_id);
  return true;
}

// --- Claiming a gift. ---

std::string RunManager::confirm_trinket_selection(const std::string& trinket_id, bool take_all) {
  // An empty result covers three cases: no gift pending, a refused pick, and a claim that stole
  // nothing. Callers can't tell them apart by the return value.
  if (!has_pending_reward()) return "";
  // Holding a reference keeps the run alive through the grants and lets the end of the method see
  // whether it is still the live one.
  const RunRef run = _data;
  // A copy, so the options and the consume list stay as offered whatever the grants do to the
  // run's pending gift.
  const Dict reward = run->pending_reward;
  const std::vector<std::string> option_ids = run_lists::texts(reward.value("options", Dict::array()));

  // Taking everything needs the caller's wish, the gift's own permission and at least two options;
  // if one fails, the claim falls back to a single pick.
  const bool takes_all = take_all && dict_bool(reward, "take_all") && option_ids.size() > 1;
  // A pick the gift did not offer claims nothing, with take-all or without
  // (take-all alone may name no pick): the gift stays for a real choice.
  if (!run_lists::contains(option_ids, trinket_id) && !(takes_all && trinket_id.empty())) {
    log_warning(COMPONENT, format("confirm_trinket_selection: '%s' is not an option of the pending gift; ignored.",
                                  trinket_id.c_str()));
    return "";
  }

  std::string stolen;
  if (takes_all) {
    run->grant_take_all_gift(option_ids, trinket_id);
  } else {
    // A steal adds one more trinket to the pick. Both then go through the take-all grant with the
    // pick named as the chosen one; without a steal the pick is added alone.
    stolen = GiftSteal::resolve(reward, trinket_id);
    if (!stolen.empty())
      run->grant_take_all_gift({trinket_id, stolen}, trinket_id);
    else
      run->add_trinket(trinket_id, true, true);
  }

  // The consumed trinkets are spent on any gift with a real choice, even if the player took just
  // one option. A gift with a single option spends nothing.
  if (option_ids.size() > 1)
    for (const std::string& id : run_lists::texts(reward.value("take_all_consume", Dict::array())))
      run->mark_trinket_used(id);
  // The old gift stays pending until here, so a gift triggered by the grants above is queued
  // instead of overwriting it. With A pending and B, C queued, the claim of A leaves B pending and
  // C queued.
  run->pending_reward = take_queued_reward(*run);
  // The grants may have replaced the run; then the live run is neither saved nor announced on
  // behalf of this one.
  if (_data == run) {
    save_game();
    if (has_pending_reward()) resume_pending_rewards();
  }
  return stolen;
}

void RunManager::queue_reward(RunData& run, Dict reward) {
  const std::string key(run_keys::QUEUED_REWARDS);
  // The queue is edited as a local value and takes effect only when it is written back under its
  // key below.
  Dict queue = dict_array(run.blackboard, key);
  if (queue.size() >= run_keys::MAX_QUEUED_REWARDS) {
    log_warning(COMPONENT, "queue_reward: too many gifts waiting; this one is dropped.");
    return;
  }
  queue.push_back(std::move(reward));
  run.blackboard[key] = std::move(queue);
}

// Returns the oldest usable gift, or an empty object when none is left. Unusable entries are
// discarded on the way: from null, {}, G, H it returns G and leaves only H.
Dict RunManager::take_queued_reward(RunData& run) {
  const std::string key(run_keys::QUEUED_REWARDS);
  Dict queue = dict_array(run.blackboard, key);
  Dict next = Dict::object();
  while (!queue.empty() && next.empty()) {
    if (queue.front().is_object()) next = queue.front();
    queue.erase(queue.begin());
  }
  // An emptied queue loses its key instead of staying as an empty array, so the blackboard holds
  // the key only while gifts wait.
  if (queue.empty()) {
    if (run.blackboard.is_object()) run.blackboard.erase(key);
  } else
    run.blackboard[key] = std::move(queue);
  return next;
}

// A gift may come from an item that passes no giver; it is announced all the
// same, or it would wait unseen while every merge waits behind it.
bool RunManager::resume_pending_rewards() {
  const GameDatabase* db = GameDatabase::find();
  if (!has_pending_reward() || !db) return false;
  const Dict& reward = _data->pending_reward;
  std::vector<TrinketRef> options;
  // Ids the database no longer knows are left out, so a gift from an older save is shown with the
  // options that remain.
  for (const std::string& id : run_lists::texts(reward.value("options", Dict::array())))
    if (TrinketRef t = db->get_trinket_by_id(id)) options.push_back(t);
  if (options.empty()) return false;
  // The same signal and arguments as in offer_trinket_gift, rebuilt from the saved object, so
  // listeners need no separate path for a resumed gift.
  trinket_selection_requested.emit(dict_str(reward, "reward_type"), options, dict_str(reward, "monster_id"));
  return true;
}

// --- Events. ---

int RunManager::event_tier_for_round(int round) {
  // Callers pass the round to come, not the one just fought: after the battle of round 2 the
  // coming round is 3 and the tier 1. Zero means the round has no event.
  switch (round) {
    case 3:
      return 1;
    case 6:
      return 2;
    case 9:
      return 3;
    default:
      return 0;
  }
}

// A missing service or profile counts as zero games, the same as a player who has not finished
// one.
int RunManager::games_played() const {
  const UserServices* u = user();
  const auto profile = u ? u->profile() : std::nullopt;
  return profile ? profile->games_played : 0;
}

// A scripted event wins when both the games played and the round match, and it exists, names its
// sets and belongs to this one. If it fails a test the search goes on, and the random draw is the
// fallback. The generator is used only by that draw.
EventRef RunManager::choose_round_event(int tier, int coming_round, const std::string& set_id, Pcg32& rng) const {
  const GameDatabase* db = GameDatabase::find();
  if (!db) return nullptr;
  const int played = games_played();
  for (const ScriptedEvent& scripted : SCRIPTED_EVENTS) {
    if (scripted.games_played != played || scripted.round != coming_round) continue;
    EventRef event = db->get_event_by_id(scripted.event_id);
    if (event && !event->sets.empty() && event->is_in_set(set_id)) return event;
  }
  return db->get_random_event_of_tier(tier, played, set_id, &rng);
}

// The generator is keyed by the round and a tag instead of coming from next_run_rng, so the pick
// does not depend on how many gifts were rolled before it.
EventRef RunManager::event_for_coming_round(const RunData& run, int tier, int coming_round) const {
  Pcg32 rng = run.pick_rng(coming_round, EVENT_PICK_TAG);
  return choose_round_event(tier, coming_round, run.active_set_id, rng);
}

// Closes the pending event in a fixed order: record the choice, apply the option, move the queued
// event up, save. Does nothing without a run, a database or a pending event.
void RunManager::resolve_event_choice(int choice_index, const MonsterRef& target) {
  const GameDatabase* db = GameDatabase::find();
  if (!_data || !db || _data->pending_event_id.empty()) return;
  const RunRef run = _data;
  const EventRef event = db->get_event_by_id(run->pending_event_id);
  if (!event) {
    // Content that is gone cannot be shown or chosen; left pending it would
    // bring the player back to the event screen forever.
    log_warning(COMPONENT, format("resolve_event_choice: pending event '%s' names no event; it is dropped.",
                                  run->pending_event_id.c_str()));
  } else {
    // Recorded even when the index fits no option, so the history also shows events that were
    // closed without an effect. log_run_results later reports these entries.
    run->event_history.push_back(
        Dict{{"round", run->current_round}, {"event_id", event->id}, {"choice_index", choice_index}});
    if (choice_index >= 0 && static_cast<size_t>(choice_index) < event->options.size()) {
      const EventOptionData& data = event->options[static_cast<size_t>(choice_index)];
      if (auto option = make_behaviour<EventOption>(data.option_script)) {
        option->configure(data.settings);
        option->apply(*run, target);
        // Only the ids are queued, not the option object, so the entry can be saved;
        // RunData::_drain_pending_shop_ready_event_options builds and configures the option again
        // from them.
        if (option->implements_on_shop_ready())
          run->pending_shop_ready_event_options.push_back(
              Dict{{"event_id", event->id}, {"choice_index", choice_index}});
      }
    }
  }
  // After a second chance the pending slot holds that event and the queued slot may hold the
  // round's own. The first choice moves the round's event up and empties the queue; the next one
  // leaves both empty.
  run->pending_event_id = std::exchange(run->queued_event_id, "");
  run->notify_hp_changed();
  if (_data == run) save_full();
}

}  // namespace kelvari
