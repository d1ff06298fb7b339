/*
 * Settles a gift's second trinket in two steps: make_steal_order shuffles the option ids by a hash
 * of seed, round and ids, and resolve later walks the order stored in the reward.
 */
#include "game/run/gift_steal.h"

#include "engine/core/random.h"
#include "game/database/game_database.h"
#include "game/run/run_data.h"
#include "game/run/run_lists.h"
#include "game/run/run_seeds.h"

namespace kelvari {

bool GiftSteal::is_steal_gift(const RunAccess* run) { return run && run->is_steal_gift(); }

std::vector<std::string> GiftSteal::make_steal_order(const RunAccess* run, const std::vector<std::string>& option_ids) {
  if (option_ids.size() < 2 || !is_steal_gift(run)) return {};
  // The seed text is the list [seed, round, ids...] in its compact JSON form,
  // which is the same on every platform.
  Dict seed_list = Dict::array({run->current_seed(), run->current_round});
  // The ids join the seed in the order offered, so listing the same options differently can change
  // the result.
  for (const std::string& id : option_ids) seed_list.push_back(id);
  Pcg32 rng(fnv1a32(seed_list.dump()));
  std::vector<std::string> order = option_ids;
  rng.shuffle(order);
  return order;
}

std::string GiftSteal::resolve(const Dict& reward, const std::string& picked_id) {
  const GameDatabase* db = GameDatabase::find();
  if (!db || !reward.is_object()) return "";
  const auto it = reward.find(STEAL_ORDER_KEY);
  if (it == reward.end()) return "";
  for (const std::string& id : run_lists::texts(*it)) {
    if (id == picked_id) continue;
    const TrinketRef trinket = db->get_trinket_by_id(id);
    // With the order b, c, a, where b has a drawback and a was picked, b is passed over and c is
    // stolen.
    if (!trinket || trinket->has_drawback) continue;
    return id;
  }
  return "";
}

std::vector<TrinketRef> GiftSteal::cap_drawbacks(const std::vector<TrinketRef>& pool, int count) {
  return kelvari::cap_drawbacks(pool, count);
}

}  // namespace kelvari
