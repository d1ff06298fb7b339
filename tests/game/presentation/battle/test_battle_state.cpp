// The battle screen's state on a headless game, fake clocks and a recording
// double of the view: one commit per entry, whatever the replays; the
// committed battle in slices that keep to its clock; the watched battle at
// most five ticks a frame with the backlog carried on; the end waiting for
// the commit; the standing before the battle on every showing; the names;
// the tutorial's hold on the start; and a battle taken up again after the
// game was killed part way through it.

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/presentation/battle/battle_state.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/run/run_vitals.h"
#include "game/services/signal_bus.h"
#include "game/shop/shop_manager.h"
#include "game/storage/headless_services.h"
#include "support/screens/screen_kit.h"
#include "../../services/fake_services.h"

namespace kelvari {
namespace {

constexpr double FRAME = 1.0 / 60.0;

// Answers every call at once (the start phase is stepped to its end) and
// keeps what it was given.
class RecordingView final : public BattleScreenView {
 public:
  std::vector<BattleFieldSetup> setups;
  std::vector<BattleEndContext> ends;
  std::vector<std::string> calls;
  std::vector<std::string> names;
  std::vector<std::string> trainers;
  // The player's answers to the end sequences in turn; afterwards: go on.
  std::deque<bool> replays;
  int fast_forward_refreshes = 0;

  void connect_simulation(BattleSimulation&) override { calls.push_back("connect"); }
  Task<> setup_battle_field(BattleDataRef, BattleFieldSetup setup) override {
    calls.push_back("setup");
    setups.push_back(std::move(setup));
    co_return;
  }
  void bind_to_data(const BattleDataRef&) override { calls.push_back("bind"); }
  void setup_trainer_badges(const TrainerRef& ours, const TrainerRef& theirs) override {
    calls.push_back("badges");
    trainers = {ours ? ours->id : "", theirs ? theirs->id : ""};
  }
  Task<> play_battle_start_sequence(TrainerRef, TrainerRef, std::string ours, std::string theirs) override {
    calls.push_back("start_sequence");
    names = {ours, theirs};
    co_return;
  }
  Task<> play_monster_intro_sequence() override {
    calls.push_back("monster_intro");
    co_return;
  }
  Task<> play_start_phase(BattleSimulationRef sim) override {
    calls.push_back("start_phase");
    while (sim->next_start_step()) {
    }
    sim->finish_start_phase();
    co_return;
  }
  void refresh_fast_forward_scale(double) override { ++fast_forward_refreshes; }
  Task<bool> play_battle_end_sequence(BattleEndContext context) override {
    calls.push_back("end_sequence");
    ends.push_back(context);
    bool again = false;
    if (!replays.empty()) {
      again = replays.front();
      replays.pop_front();
    }
    co_return again;
  }
  void cancel_start_phase() override { calls.push_back("cancel"); }
};

class BattleStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _game = std::make_unique<HeadlessGame>();
    ASSERT_TRUE(_game->content_loaded());
    _h = std::make_unique<testkit::ScreenHarness>();
    services().create<TooltipManager>();
    _h->profile().summary->games_played = 3;
  }
  void TearDown() override {
    close();
    _h.reset();
    _game.reset();
  }

  // A run at its first shop with what the gold buys, entered into its battle
  // as the shop enters it: the opponent drawn, weakened, stored and saved.
  void enter_from_shop(uint64_t seed = 5, const char* trainer = "lady") {
    unseeded_rng().seed(seed);
    RoundDriver driver(_game->manager());
    RunStart start;
    start.trainer_id = trainer;
    ASSERT_TRUE(driver.start_run(start).ok());
    ASSERT_TRUE(driver.open_shop().ok());
    for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i) driver.buy(i);
    ASSERT_TRUE(driver.begin_battle(false).ok());
    ASSERT_EQ(driver.step(), DriverStep::BATTLE);
  }
  // Opens the screen on the stored battle; the view is the recording double.
  void open(bool is_resume = false) {
    auto screen = std::make_unique<BattleState>();
    screen->make_view = [this](BattleState&) {
      auto view = std::make_unique<RecordingView>();
      _view = view.get();
      return view;
    };
    screen->ghost_clock = _ghost_clock;
    _screen = _h->root().add_child(std::move(screen));
    _screen->transition_requested.connect([this](const std::string& to, const Dict& data) {
      _requested.push_back(to);
      _requested_data = data;
    });
    _screen->ghost_committed.connect([this] { ++_commits; });
    _screen->enter(Dict{{"opponent_data", Dict::object()}, {"is_resume", is_resume}});
  }
  void close() {
    if (!_screen) return;
    _screen->exit();
    _screen->queue_free();
    _h->step();
    _screen = nullptr;
    _view = nullptr;
  }
  // Frames until `done` (at most `most`); true when it came.
  bool frames_until(const std::function<bool()>& done, int most = 20000, double delta = FRAME) {
    for (int i = 0; i < most && !done(); ++i) _h->step(1, delta);
    return done();
  }
  RunData& run() { return *_game->manager().data(); }
  int saves() { return static_cast<MemorySaveStore&>(_game->store()).writes; }

  LogCapture _quiet;
  std::unique_ptr<HeadlessGame> _game;
  std::unique_ptr<testkit::ScreenHarness> _h;
  std::function<double()> _ghost_clock;
  BattleState* _screen = nullptr;
  RecordingView* _view = nullptr;
  std::vector<std::string> _requested;
  Dict _requested_data;
  int _commits = 0;
};

TEST_F(BattleStateTest, ABattleIsCommittedOnceWhateverTheReplaysAndShowsTheStandingBeforeIt) {
  enter_from_shop();
  const int round = run().current_round;
  const int wins = run().current_wins;
  const int lives = run().vitals().lives;
  const int saves_at_entry = saves();
  open();
  _view->replays = {true, true, false};
  ASSERT_TRUE(frames_until([&] { return !_requested.empty(); }));
  EXPECT_EQ(_commits, 1);
  EXPECT_EQ(_screen->replays(), 2);
  EXPECT_EQ(_screen->divergences(), 0);
  ASSERT_EQ(_view->setups.size(), 3u);
  ASSERT_EQ(_view->ends.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(_view->setups[i].is_replay, i > 0);
    EXPECT_EQ(_view->setups[i].current_round, round);
    EXPECT_EQ(_view->setups[i].current_wins, wins);
    EXPECT_EQ(_view->setups[i].current_lives, lives);
    EXPECT_EQ(_view->ends[i].current_wins, wins);
    EXPECT_EQ(_view->ends[i].current_lives, lives);
    EXPECT_EQ(_view->ends[i].is_victory, _view->ends[0].is_victory);
  }
  // Only the first showing has the trainers' intro; a replay shows the creatures' entrance alone.
  EXPECT_EQ(std::count(_view->calls.begin(), _view->calls.end(), "start_sequence"), 1);
  EXPECT_EQ(std::count(_view->calls.begin(), _view->calls.end(), "monster_intro"), 2);
  // The run counts the battle once: a win or the round's lives.
  const bool won = _view->ends[0].is_victory;
  EXPECT_EQ(run().current_wins, wins + (won ? 1 : 0));
  if (!won) {
    EXPECT_EQ(run().vitals().lives, lives - _view->ends[0].lives_to_lose);
  }
  EXPECT_GT(saves(), saves_at_entry) << "the commit is saved";
  EXPECT_EQ(_requested, std::vector<std::string>{"shop"});
}

TEST_F(BattleStateTest, TheCommittedBattleKeepsToItsClockInSlicesAndTheEndWaitsForIt) {
  // A clock that jumps by a second at every read: each frame runs the fewest ticks.
  double now = 0.0;
  _ghost_clock = [&now] { return now += 1.0; };
  enter_from_shop();
  open();
  std::vector<int> per_frame;
  int before = 0;
  bool watched_ended_first = false;
  // Frames of a second: the watched battle runs its five ticks in each.
  for (int i = 0; i < 20000 && _requested.empty(); ++i) {
    _h->step(1, 1.0);
    const int ticks = _screen->committed() ? before : _screen->driver()->battle_result().ticks;
    if (!_screen->committed() && _screen->driver()->step() == DriverStep::BATTLE) per_frame.push_back(ticks - before);
    before = ticks;
    if (!_screen->committed() && !_view->ends.empty()) watched_ended_first = true;
    if (!_screen->committed()) {
      EXPECT_TRUE(_requested.empty()) << "left before the commit";
    }
  }
  ASSERT_FALSE(per_frame.empty());
  for (int ticks : per_frame) EXPECT_LE(ticks, RoundDriver::TICKS_PER_CLOCK_READ);
  EXPECT_EQ(_commits, 1);
  EXPECT_EQ(_requested.size(), 1u);
  // Four committed ticks a frame against the watched battle's five: the end sequence comes
  // first and the screen waits for the commit before it leaves.
  EXPECT_TRUE(watched_ended_first);
}

TEST_F(BattleStateTest, TheWatchedBattleRunsAtMostFiveTicksAFrameAndWorksOffItsBacklog) {
  enter_from_shop();
  open();
  ASSERT_TRUE(frames_until([&] { return _screen->is_battle_active(); }));
  // A frame of a whole second: thirty ticks due, five run, the rest carried on.
  _h->step(1, 1.0);
  EXPECT_EQ(_screen->last_frame_ticks(), BattleState::MAX_TICKS_PER_FRAME);
  const int after_long = _screen->watched_ticks();
  std::vector<int> ticks;
  for (int i = 0; i < 5 && _screen->is_battle_active(); ++i) {
    _h->step(1, 0.0);
    ticks.push_back(_screen->last_frame_ticks());
  }
  if (_screen->is_battle_active()) {
    EXPECT_EQ(ticks, std::vector<int>(5, BattleState::MAX_TICKS_PER_FRAME)) << "frames without time work it off";
    _h->step(1, 0.0);
    EXPECT_EQ(_screen->last_frame_ticks(), 0) << "and then it is gone";
    EXPECT_EQ(_screen->watched_ticks(), after_long + 25);
  }
  EXPECT_GT(_view->fast_forward_refreshes, 0);
}

TEST_F(BattleStateTest, TheTutorialCanHoldTheStartUntilItsMessagesEnd) {
  enter_from_shop();
  SignalBus& bus = *SignalBus::find();
  int asked = 0;
  ScopedConnection hold = bus.battle_entered.connect([&](Dict* context) {
    ++asked;
    (*context)["needs_wait"] = true;
  });
  open();
  _h->step(30, FRAME);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(_screen->is_battle_active()) << "held while the tutorial speaks";
  EXPECT_EQ(std::count(_view->calls.begin(), _view->calls.end(), "start_phase"), 0);
  bus.tutorial_sequence_finished.emit();
  _h->step(2, FRAME);
  EXPECT_TRUE(_screen->is_battle_active() || !_view->ends.empty());
}

TEST_F(BattleStateTest, NamesAreTheTrainersUnlessThePlayerShowsUsernames) {
  struct Case {
    const char* name;
    const char* display_name;
    bool hide;
    bool own_name_shown;
  };
  const Case cases[] = {
      {"a display name shown", "[b]x", false, true},
      {"usernames hidden", "[b]x", true, false},
      {"no display name", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    close();
    _requested.clear();
    _game->manager().set_data(nullptr);
    _h->profile().summary->display_name = c.display_name;
    if (SettingsManager* s = SettingsManager::find()) s->settings["game"]["hide_usernames"] = c.hide;
    enter_from_shop();
    open();
    ASSERT_TRUE(frames_until([&] { return !_view->names.empty(); }, 30));
    const TrainerRef lady = GameDatabase::find()->get_trainer_by_id("lady");
    ASSERT_TRUE(lady);
    EXPECT_EQ(_view->names[0], c.own_name_shown ? std::string(c.display_name) : lady->name()) << "drawn literally";
    EXPECT_FALSE(_view->names[1].empty());
  }
}

TEST_F(BattleStateTest, AnUnknownTrainerIsShownAsTheFallback) {
  enter_from_shop();
  run().trainer_id = "nobody_we_know";
  open();
  ASSERT_TRUE(frames_until([&] { return !_view->trainers.empty(); }, 30));
  EXPECT_EQ(_view->trainers[0], BattleState::FALLBACK_TRAINER_ID);
}

// The game killed while the committed battle runs: the battle taken up again
// fights the stored board, is not weakened or saved again on entry, and
// commits what the uninterrupted one did.
TEST_F(BattleStateTest, ABattleTakenUpAfterAKillCommitsWhatTheInterruptedOneWould) {
  struct Outcome {
    int wins = 0, lives = 0, gold = 0;
    double health[2] = {0, 0};
  };
  auto outcome = [&] {
    Outcome o;
    o.wins = run().current_wins;
    o.lives = run().vitals().lives;
    o.gold = run().gold;
    o.health[0] = _screen->driver()->battle_result().health[0];
    o.health[1] = _screen->driver()->battle_result().health[1];
    return o;
  };
  double now = 0.0;
  _ghost_clock = [&now] { return now += 1.0; };
  enter_from_shop(11);
  const Dict stored = run().pending_battle_opponent;
  open();
  ASSERT_TRUE(frames_until([&] { return _commits == 1; }));
  const Outcome straight = outcome();
  close();

  // Again, killed after a few slices: the saved run is all that is left.
  _game->manager().set_data(nullptr);
  _commits = 0;
  enter_from_shop(11);
  EXPECT_EQ(run().pending_battle_opponent, stored) << "the same run and round draw and weaken the same board";
  open();
  _h->step(5, FRAME);
  ASSERT_EQ(_commits, 0);
  close();
  const RunRef saved = _game->manager().data();
  const Dict saved_form = saved->to_dictionary();
  _game->manager().set_data(RunData::from_dictionary(saved_form));
  const int saves_before = saves();
  open(true);
  _h->step(3, FRAME);
  EXPECT_EQ(run().pending_battle_opponent, stored) << "not weakened again";
  EXPECT_EQ(saves(), saves_before) << "nor saved again on entry";
  ASSERT_TRUE(frames_until([&] { return _commits == 1; }));
  const Outcome resumed = outcome();
  EXPECT_EQ(resumed.wins, straight.wins);
  EXPECT_EQ(resumed.lives, straight.lives);
  EXPECT_EQ(resumed.gold, straight.gold);
  EXPECT_EQ(resumed.health[0], straight.health[0]);
  EXPECT_EQ(resumed.health[1], straight.health[1]);
}

// A defeat costs the round's lives, never more than are left, and the end
// sequence is told the same number; the last life lost ends the run.
TEST_F(BattleStateTest, DefeatsCostTheRoundsLivesAndTheEndIsToldTheSame) {
  struct Case {
    int round;
    int lives;
    int lost;
  };
  const Case cases[] = {{2, 10, 1}, {4, 10, 2}, {7, 10, 3}, {7, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("round " + std::to_string(c.round) + " with " + std::to_string(c.lives) + " lives");
    close();
    _requested.clear();
    _commits = 0;
    _game->manager().set_data(nullptr);
    enter_from_shop();
    // No creature of the player's against three of the opponent's: a sure defeat.
    for (MonsterRef& m : run().team) m.reset();
    RunRef opponent = RunData::from_dictionary(run().pending_battle_opponent);
    ASSERT_TRUE(opponent);
    opponent->team.assign(RunData::TEAM_SIZE, nullptr);
    for (size_t i = 0; i < 3; ++i) {
      opponent->team[i] = MonsterInstance::create(GameDatabase::find()->get_species_by_id("pebbler"));
      opponent->team[i]->level = 3;
    }
    run().pending_battle_opponent = opponent->to_opponent_dictionary();
    run().current_round = c.round;
    run().vitals().lives = c.lives;
    // The second chance is spent: the last life lost ends the run.
    run().vitals().has_used_second_chance = true;
    open();
    ASSERT_TRUE(frames_until([&] { return !_requested.empty(); }));
    ASSERT_EQ(_view->ends.size(), 1u);
    EXPECT_FALSE(_view->ends[0].is_victory);
    EXPECT_EQ(_view->ends[0].lives_to_lose, c.lost);
    EXPECT_EQ(_view->ends[0].current_lives, c.lives);
    const bool over = c.lost == c.lives;
    if (over) {
      EXPECT_EQ(_requested.back(), "run_summary");
      const Dict* data = dict_get(_requested_data, "run_data");
      ASSERT_NE(data, nullptr);
      const RunRef finished = RunData::from_dictionary(*data);
      ASSERT_TRUE(finished);
      EXPECT_EQ(finished->vitals().lives, 0);
    } else {
      EXPECT_EQ(run().vitals().lives, c.lives - c.lost);
    }
  }
}

// The lasso copies the opponent's top-middle creature, else its first one,
// and with no creature to copy stays armed through the battle.
TEST_F(BattleStateTest, TheLassoCopiesTheTopMiddleCreatureElseTheFirstElseStaysArmed) {
  struct Case {
    const char* name;
    bool top_middle;
    bool any;
  };
  const Case cases[] = {{"top middle", true, true}, {"top middle empty", false, true}, {"no creature", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    close();
    _requested.clear();
    _game->manager().set_data(nullptr);
    enter_from_shop();
    RunRef opponent = RunData::from_dictionary(run().pending_battle_opponent);
    ASSERT_TRUE(opponent);
    opponent->team.assign(RunData::TEAM_SIZE, nullptr);
    const SpeciesRef first = GameDatabase::find()->get_species_by_id("pebbler");
    const SpeciesRef middle = GameDatabase::find()->get_species_by_id("basilord");
    ASSERT_TRUE(first && middle);
    if (c.any) opponent->team[1] = MonsterInstance::create(first);
    if (c.top_middle) opponent->team[4] = MonsterInstance::create(middle);
    run().pending_battle_opponent = opponent->to_opponent_dictionary();
    run().blackboard[std::string(RunData::MAGIC_LASSO_ARMED_KEY)] = true;
    open();
    _h->step(1, FRAME);
    const Dict* copied = dict_get(run().blackboard, RunData::DEFERRED_LASSO_KEY);
    if (!c.any) {
      EXPECT_EQ(copied, nullptr);
    } else {
      ASSERT_NE(copied, nullptr);
      const MonsterRef copy = MonsterInstance::deserialize(*copied);
      ASSERT_TRUE(copy && copy->data);
      EXPECT_EQ(copy->data->id, c.top_middle ? "basilord" : "pebbler");
    }
    ASSERT_TRUE(frames_until([&] { return _commits > 0 || !_requested.empty(); }));
    if (!c.any && _game->manager().data()) {
      EXPECT_TRUE(dict_bool(run().blackboard, RunData::MAGIC_LASSO_ARMED_KEY, false)) << "still armed";
    }
    _commits = 0;
  }
}

// The screen commits what the round driver commits when it fights the same
// battle at once, as the headless tools do.
TEST_F(BattleStateTest, CommitsEqualTheDriversOwnOverManyBattles) {
  int compared = 0;
  for (uint64_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    close();
    _requested.clear();
    _commits = 0;
    _game->manager().set_data(nullptr);
    enter_from_shop(seed);
    const Dict entered = run().to_dictionary();
    open();
    ASSERT_TRUE(frames_until([&] { return _commits == 1; }));
    const BattleReport screen = _screen->driver()->battle_result();
    const Dict after_screen = run().to_dictionary();
    close();

    _game->manager().set_data(RunData::from_dictionary(entered));
    RoundDriver driver(_game->manager());
    ASSERT_EQ(driver.resume(), DriverStep::BATTLE);
    ASSERT_TRUE(driver.begin_battle(true).ok());
    const BattleReport at_once = driver.battle_result();
    EXPECT_EQ(screen.won, at_once.won);
    EXPECT_EQ(screen.ticks, at_once.ticks);
    EXPECT_EQ(screen.health[0], at_once.health[0]);
    EXPECT_EQ(screen.health[1], at_once.health[1]);
    EXPECT_EQ(screen.earned_gold, at_once.earned_gold);
    EXPECT_EQ(run().current_wins, RunData::from_dictionary(after_screen)->current_wins);
    EXPECT_EQ(run().vitals().lives, RunData::from_dictionary(after_screen)->vitals().lives);
    EXPECT_EQ(run().gold, RunData::from_dictionary(after_screen)->gold);
    ++compared;
  }
  EXPECT_EQ(compared, 30);
}

}  // namespace
}  // namespace kelvari
