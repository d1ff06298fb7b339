/*
 * Runs a whole game session inside one process, with a simple profile, offline opponents and a
 * save store in memory or in a folder. HeadlessGame resets the global scheduler and service
 * registry, registers these services and creates the run manager last. Since both globals are
 * shared by the process, a second HeadlessGame would wipe the services of the first. Opponents
 * come from a pool of recorded boards when one fits, and are otherwise built from the run's seed.
 */
#include "game/storage/headless_services.h"

#include <algorithm>

#include "engine/core/random.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/run/opponent_names.h"
#include "game/run/run_data.h"
#include "game/run/run_seeds.h"
#include "game/shop/shop_manager.h"

namespace kelvari {

bool HeadlessProfile::is_set_unlocked(const SetData& set) const { return set.unlock_wins <= runs_won; }

// Ten wins make a run count as won: a run with 9 raises the games played but not runs_won, which
// is what opens sets in is_set_unlocked.
int HeadlessProfile::apply_run_results(int total_wins) {
  ++summary.games_played;
  ++runs_settled;
  if (total_wins >= 10) ++runs_won;
  return 0;
}

// Oldest offer first, and a repeated id keeps its first place: offers [a, b] and [b, c] give a, b,
// c. Ranked and unranked offers are kept apart.
std::vector<std::string> HeadlessProfile::get_recent_trainer_offers(bool is_ranked) const {
  std::vector<std::string> ids;
  for (const std::vector<std::string>& offer : _recent_offers[is_ranked ? 1 : 0])
    for (const std::string& id : offer)
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  return ids;
}

void HeadlessProfile::record_trainer_offer(bool is_ranked, const std::vector<std::string>& offered_ids, bool) {
  auto& offers = _recent_offers[is_ranked ? 1 : 0];
  offers.push_back(offered_ids);
  while (offers.size() > static_cast<size_t>(TRAINER_OFFER_MEMORY)) offers.erase(offers.begin());
}

std::shared_ptr<RunData> OfflineOpponents::build_board(int round, const std::string& set_id, int64_t seed,
                                                       int team_cap) {
  const GameDatabase* db = GameDatabase::find();
  RunRef board = RunData::create_new();
  if (!db) return board;
  // The draws below share this one generator, so the same seed and round repeat the same sequence.
  // An extra draw anywhere shifts the ones after it.
  Pcg32 rng(static_cast<uint64_t>(text_hash(std::to_string(seed) + ":opponent:" + std::to_string(round))));
  board->active_set_id = set_id;
  board->current_round = std::max(1, round);
  board->shop_rank = board->current_round;
  board->seeds().current_seed = static_cast<int64_t>(rng.next_u32());
  board->display_name = OpponentNames::pick(seed, round);
  const std::vector<TrainerRef> trainers = db->get_random_trainers(1, {}, set_id, &rng);
  if (!trainers.empty()) board->trainer_id = trainers.front()->id;

  // A player of round r fields about two creatures early on and a full team
  // from round eight, levelled as their gold allows.
  const int count = std::min(std::clamp(1 + (round + 1) / 2, 1, MAX_TEAM), team_cap);
  const int top_tier = ShopManager::get_highest_base_tier(board->shop_rank);
  for (int slot = 0; slot < count; ++slot) {
    const int tier = static_cast<int>(rng.randi_range(std::max(1, top_tier - 2), top_tier));
    std::vector<SpeciesRef> pool = db->get_species_pool_by_tier(tier, set_id);
    if (pool.empty()) pool = db->get_species_pool_by_tier(1, set_id);
    if (pool.empty()) break;
    MonsterRef m = MonsterInstance::create(pool[rng.next_u32() % pool.size()]);
    // From round 9 the first roll gives level 3 at 30%, and a miss rolls again for level 2, so 0.7
    // x 0.4 = 28% get that and 42% stay at level 1. Rounds 4 to 8 have the 40% roll alone; earlier
    // rounds draw nothing.
    const int level = round >= 9 && rng.randf() < 0.3 ? 3 : round >= 4 && rng.randf() < 0.4 ? 2 : 1;
    if (level > 1) m->level_up(level);
    board->team[static_cast<size_t>(slot)] = m;
  }
  board->_rebuild_active_passives();
  return board;
}

void OfflineOpponents::add_pool_board(const RunData& board) {
  _pool[{board.active_set_id, board.current_round}].push_back(board.to_dictionary());
}

size_t OfflineOpponents::pool_boards(const std::string& set_id, int round) const {
  const auto it = _pool.find({set_id, round});
  return it == _pool.end() ? 0 : it->second.size();
}

Task<std::shared_ptr<RunData>> OfflineOpponents::get_enemy_run_data(int round, std::shared_ptr<RunData> run) {
  ++draws;
  if (!run) co_return nullptr;
  const int64_t seed = run->seeds().current_seed;
  if (!_pool.empty()) {
    const std::string key = run->active_set_id + ":" + std::to_string(seed) + ":pool:" + std::to_string(round);
    // Asking again for the same set, seed and round steps to the next pooled board. With three
    // boards and a hash that lands on 1, the draws go 1, 2, 0; a different key starts over from
    // its own hash.
    _redraws = key == _last_draw_key ? _redraws + 1 : 0;
    _last_draw_key = key;
    const auto it = _pool.find({run->active_set_id, round});
    if (it != _pool.end() && !it->second.empty()) {
      const uint64_t pick = static_cast<uint64_t>(text_hash(key)) + static_cast<uint64_t>(_redraws);
      RunRef board = RunData::from_dictionary(it->second[pick % it->second.size()]);
      board->display_name = OpponentNames::pick(seed, round);
      board->_rebuild_active_passives();
      ++pool_draws;
      co_return board;
    }
    // Counts a pool that has entries but no board for this set and round; an empty pool is no
    // miss. Both cases build a board instead.
    ++pool_misses;
  }
  co_return build_board(round, run->active_set_id, seed, team_cap);
}

}  // namespace kelvari

#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"
#include "game/storage/local_save_store.h"

namespace kelvari {

bool MemorySaveStore::write(const RunData& run_data) {
  _stored = run_data.to_dictionary();
  ++writes;
  return true;
}

HeadlessGame::HeadlessGame(HeadlessGameOptions options) : _options(std::move(options)) {
  Scheduler::main().reset();
  services().reset();
  services().create<GameDatabase>(_options.content_root);
  services().create<SignalBus>();
  _profile = static_cast<HeadlessProfile*>(&services().provide<UserServices>(std::make_unique<HeadlessProfile>()));
  _profile->summary.games_played = _options.games_played;
  // A profile from before offers were counted counts one per game played.
  _profile->offers_shown = _options.games_played;
  if (_options.save_folder.empty()) {
    _store = &services().provide<LocalSaveStore>(std::make_unique<MemorySaveStore>());
  } else {
    const fs::path folder = _options.save_folder;
    _store = &services().provide<LocalSaveStore>(
        std::make_unique<FileLocalSaveStore>([folder] { return folder; }, [] { return std::string(); }));
  }
  make_manager();
}

HeadlessGame::~HeadlessGame() {
  // Waiting tasks go first, since a task resumed after the reset would find its services gone.
  Scheduler::main().cancel_all();
  services().reset();
}

bool HeadlessGame::content_loaded() const {
  const GameDatabase* db = GameDatabase::find();
  return db && !db->get_all_species().empty();
}

void HeadlessGame::set_opponent_team_cap(int cap) {
  // Kept in the options as well, so the provider made after a restart gets the same cap.
  _options.opponent_team_cap = cap;
  if (_opponents) _opponents->team_cap = cap;
}

void HeadlessGame::make_manager() {
  RunManagerOptions options;
  options.build_kind = BuildKind::DEVELOPMENT;
  // The callback captures this, so the game object must stay in place while the manager can call
  // it. With a custom make_provider, _opponents is not set here.
  options.make_provider = [this](BuildKind) -> std::unique_ptr<DataProvider> {
    if (_options.make_provider) return _options.make_provider();
    auto provider = std::make_unique<OfflineOpponents>();
    _opponents = provider.get();
    _opponents->team_cap = _options.opponent_team_cap;
    return provider;
  };
  _manager = &services().create<RunManager>(std::move(options));
  _manager->set_session_online(_options.session_online);
}

bool HeadlessGame::restart() {
  // The process ends: every wait in flight goes with it.
  Scheduler::main().cancel_all();
  // Just the manager is destroyed; profile, database and save store live on, so the new manager
  // can load what the old one saved.
  services().destroy<RunManager>();
  _manager = nullptr;
  make_manager();
  Task<bool> loaded = _manager->load_game();
  // Frames are stepped by hand to drive the load: 600 at 1/30 s allow 20 seconds of game time. A
  // load still pending after that counts as failed.
  for (int frame = 0; frame < 600 && !loaded.done(); ++frame) Scheduler::main().advance_frame(1.0 / 30.0);
  return loaded.done() && loaded.result() && _manager->data() != nullptr;
}

}  // namespace kelvari
