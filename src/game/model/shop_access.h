#pragma once
// ShopAccess: the shop of the round as item effects see it. An item use is
// given the shop it was bought in (when there is one); effects that change
// the shelf do it through these calls. The shop manager is the one
// implementation.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/random.h"
#include "game/model/monster_instance.h"
#include "game/model/shelf.h"

namespace kelvari {

class RunAccess;

class ShopAccess {
 public:
  static constexpr int TOTAL_SLOTS = 5;
  static constexpr int MONSTER_SLOTS = 4;

  virtual ~ShopAccess() = default;

  // The run the shop sells to.
  virtual RunAccess& run_data() = 0;
  // The five offers, creature slots first.
  virtual ShelfContents& shelf() = 0;
  virtual const ShelfContents& shelf() const = 0;
  // Tells the screen the shelf changed.
  virtual void announce_shelf(bool animate) = 0;
  // Shows a refusal: the translated text.
  virtual void report_error(const std::string& text) = 0;
  // Runs `action` on the next frame while this shop and its live run last;
  // effects change the shelf through it, after the shop's own refill.
  virtual void on_next_frame(std::function<void(ShopAccess&)> action) = 0;
  // Stores the shelf on the run and queues one save for the end of the frame.
  virtual void request_auto_save() = 0;
  virtual void clear_shop_freeze() = 0;
  // Raises the run's shop rank; the shelf keeps its offers, the next roll uses the new odds.
  virtual void upgrade_shop_rank(int amount = 1) = 0;

  // --- Rolling, from the shop's own seeded stream. ---
  virtual Pcg32& shelf_rng() = 0;
  virtual void advance_shop_rng() = 0;
  virtual int pick_weighted_tier(const Dict& weights) = 0;
  // The species the shelf may offer, by tier.
  virtual std::map<int, std::vector<SpeciesRef>>& spawn_pool() = 0;
  // Builds the pool again after the run's species changed.
  virtual void rebuild_spawn_pool() = 0;
  virtual void roll_monster_slot(int index, const Dict& tier_weights) = 0;
  virtual void prepare_shelf_monster(MonsterInstance& monster) = 0;
  // The item priced as this shop sells it.
  virtual ItemRef price_shop_item(const ItemRef& item) = 0;
};

}  // namespace kelvari
