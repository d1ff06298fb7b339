/*
 * Builds the content and the doubles that opponent-draw tests run on. Two content trees are made
 * on first use and shared from then on, and the database a test sees is created over one of them.
 * A run manager is then created with the provider double, whose raw pointer the fixture keeps so
 * that a test can queue boards and read the recorded draws. Draws are coroutines, so the fixture
 * steps the main scheduler until the answer is there.
 */
#include "game/run/test_opponents_fixture.h"

#include <set>

#include "game/database/game_database.h"

namespace kelvari::opptest {

namespace {

// Species, items and trainers are all checked against this one set, so an id used for two kinds
// would be left out of both.
const std::set<std::string> SPARSE_MISSING = {"bumblebolt", "magmite", "joltail", "venopuff", "cake", "lady"};

std::unique_ptr<testkit::ContentTree> build_world(const std::set<std::string>& missing) {
  auto tree = std::make_unique<testkit::ContentTree>();
  tree->put("game/sets/starter.json", testkit::ContentTree::set("starter"));
  struct S {
    std::string id;
    int tier;
  };
  std::vector<S> all;
  for (const std::string& id : CuratedRun::authored_species_ids()) all.push_back({id, 1});
  for (std::string_view id : RunManager::HARD_COUNTER_SPECIES) all.push_back({std::string(id), 3});
  all.push_back({"plainmon", 2});
  all.push_back({"mythy", 6});
  for (const S& s : all) {
    if (missing.count(s.id)) continue;
    Dict d = testkit::ContentTree::species(s.id, s.tier, {"starter"});
    d["shiny_data"] = Dict{{"stats", Dict::array({Dict{{"cooldown", 3.0}, {"damage", 4}}})}};
    tree->put("game/monsters/species_data/" + s.id + ".json", d);
  }
  for (const std::string& id : CuratedRun::authored_item_ids())
    if (!missing.count(id))
      tree->put("game/items/t1_" + id + ".json", Dict{{"kind", "item"}, {"id", id}, {"tier", 1}, {"cost", 3}});
  std::vector<std::string> trainers(CuratedRun::TRAINERS.begin(), CuratedRun::TRAINERS.end());
  for (int round = 1; round <= 3; ++round) trainers.push_back(CuratedRun::enemy_trainer_for(round));
  for (const std::string& id : trainers)
    if (!missing.count(id)) tree->put("game/trainers/" + id + ".json", testkit::ContentTree::trainer(id, {"starter"}));
  return tree;
}

}  // namespace

const testkit::ContentTree& full_world() {
  // Built on the first call and kept until the program exits, so the reference can outlive a
  // single test.
  static const std::unique_ptr<testkit::ContentTree> built = build_world({});
  return *built;
}

const testkit::ContentTree& sparse_world() {
  static const std::unique_ptr<testkit::ContentTree> built = build_world(SPARSE_MISSING);
  return *built;
}

Task<std::shared_ptr<RunData>> OpponentProvider::get_enemy_run_data(int round, std::shared_ptr<RunData> run) {
  // Recorded before the first wait, so a draw that is still pending or ends up with no opponent
  // shows in the list too.
  draws.push_back({round, run.get(), run->_match_target});
  // Read once, so changing the setting during the wait does not alter a draw already under way.
  const int frames = frames_per_draw;
  for (int i = 0; i < frames; ++i) co_await next_frame();
  std::optional<Board> board;
  // An empty optional at the front is used up and answers null; it does not fall through to
  // `per_round`.
  if (!queue.empty()) {
    board = queue.front();
    queue.pop_front();
  } else if (per_round) {
    board = per_round(round);
  }
  if (!board) co_return nullptr;
  RunRef enemy = RunData::create_new();
  enemy->current_round = round;
  enemy->display_name = "board of " + board->user_id;
  size_t slot = 0;
  // The slot advances only for a species the database knows: in the sparse world {"magmite",
  // "plainmon"} puts plainmon in slot 0.
  for (const std::string& id : board->species)
    if (SpeciesRef species = GameDatabase::get().get_species_by_id(id))
      enemy->team[slot++] = MonsterInstance::create(species);
  enemy->_matched_user_id = board->user_id;
  enemy->_matched_opponent_mmr = board->mmr;
  enemy->_matched_run_id = "run_of_" + board->user_id;
  enemy->_matched_mmr_is_ranked = board->mmr_is_ranked;
  if (run->is_ranked) run->record_faced_opponent_mmr(board->user_id, board->mmr, round, board->mmr_is_ranked);
  co_return enemy;
}

void OpponentTest::SetUp() {
  RunManagerTest::SetUp();
  // Cleared after the base set-up, because in_round_one builds a manager with the provider double
  // only when this is null.
  _rm = nullptr;
  _opp = nullptr;
  _db = &services().create<GameDatabase>(full_world().root());
}

void OpponentTest::TearDown() { RunManagerTest::TearDown(); }

void OpponentTest::use_sparse_world() { _db = &services().create<GameDatabase>(sparse_world().root()); }

RunManager& OpponentTest::manager_with_provider(BuildKind kind) {
  RunManagerOptions options;
  options.build_kind = kind;
  options.make_provider = [this](BuildKind) {
    auto p = std::make_unique<OpponentProvider>();
    // Set when the manager calls the factory; ownership leaves with the return value.
    _opp = p.get();
    _provider = p.get();
    return p;
  };
  _rm = &services().create<RunManager>(std::move(options));
  return *_rm;
}

RunData& OpponentTest::in_round_one(bool ranked, int games_played) {
  if (!_rm) manager_with_provider();
  _user->summary->games_played = games_played;
  _rm->start_new_run(ranked, "starter");
  _rm->start_round_logic();
  return *_rm->data();
}

RunRef OpponentTest::draw_now() {
  Task<RunRef> task = _rm->get_opponent_for_current_round();
  // Bounded at 2000 steps, so a draw that does not finish fails the expectation below and does not
  // hang the test.
  for (int i = 0; i < 2000 && !task.done(); ++i) Scheduler::main().run_for(1.0 / 30.0, 1);
  EXPECT_TRUE(task.done());
  return task.done() && task.has_result() ? task.result() : nullptr;
}

std::vector<std::string> OpponentTest::team_ids(const RunData& run) const {
  std::vector<std::string> ids;
  // Empty slots are skipped, so an index in the result is not a slot number.
  for (const MonsterRef& m : run.team)
    if (m) ids.push_back(m->data->id);
  return ids;
}

}  // namespace kelvari::opptest
