// Opponent draws: one per run and round, shared by concurrent callers and kept
// over a resume; the match-salt wait; redraws of unseen mythicals; the
// scripted run's authored opponents; the ranked slate; the upload skip rules.

#include <algorithm>

#include "engine/core/numbers.h"
#include "game/run/run_seeds.h"
#include "game/run/test_opponents_fixture.h"

namespace kelvari::opptest {
namespace {

using Draws = OpponentTest;

// Builds one answer for the fake provider's queue. The default rating of 1200 is the one later
// checks expect where no rating is passed.
Board board(std::vector<std::string> species, std::string user = "u1", int64_t mmr = 1200, bool ranked = true) {
  return Board{std::move(species), std::move(user), mmr, ranked};
}

TEST_F(Draws, TheSameRoundServesTheSameBoardAlsoAfterAResume) {
  RunData& run = in_round_one();
  // Two different boards are queued so that an unwanted second draw would be noticed as "second".
  _opp->queue = {board({"pebbler", "panbud"}, "first"), board({"guardiant"}, "second")};
  const RunRef first = draw_now();
  ASSERT_TRUE(first);
  EXPECT_EQ(team_ids(*first), (std::vector<std::string>{"pebbler", "panbud"}));
  EXPECT_EQ(run.searched_opponent_for, run.match_key());
  EXPECT_EQ(dict_str(_store->stored, "searched_opponent_for", ""), run.match_key()) << "the lock reaches the save";

  LogCapture log;
  const RunRef again = draw_now();
  ASSERT_TRUE(again);
  EXPECT_EQ(team_ids(*again), team_ids(*first));
  EXPECT_EQ(again->_matched_user_id, "first");
  EXPECT_TRUE(log.contains("Matchmaking: round 1 already drew its opponent; serving the same board."));

  // Quit and resume: the run comes back from its save.
  RunRef resumed = RunData::from_dictionary(_store->stored);
  resumed->_rebuild_active_passives();
  // The resumed run must be the live one before the next call, because the manager looks for the
  // lock on its live run.
  _rm->set_data(resumed);
  const RunRef after_resume = draw_now();
  ASSERT_TRUE(after_resume);
  EXPECT_EQ(team_ids(*after_resume), team_ids(*first));
  EXPECT_EQ(after_resume->_matched_user_id, "first");
  EXPECT_EQ(after_resume->_matched_opponent_mmr, 1200);
  // Three calls have been served so far, one of them after the resume, and the provider was asked
  // once.
  EXPECT_EQ(_opp->draws.size(), 1u);

  // The next round draws anew.
  resumed->pending_round_start = true;
  // With the pending flag set above, this moves the run on to round two. The lock belongs to the
  // key of round one and no longer fits.
  _rm->start_round_logic();
  const RunRef round_two = draw_now();
  ASSERT_TRUE(round_two);
  EXPECT_EQ(round_two->_matched_user_id, "second");
}

TEST_F(Draws, ConcurrentCallersDrawOnceAndShareTheBoard) {
  in_round_one();
  // A draw that lasts five frames is still under way when the second caller arrives. An instant
  // draw could be locked before that, and the test would then prove the lock rather than the
  // sharing.
  _opp->frames_per_draw = 5;
  _opp->queue = {board({"pebbler"}, "only"), board({"guardiant"}, "never")};
  Task<RunRef> a = _rm->get_opponent_for_current_round();
  Task<RunRef> b = _rm->get_opponent_for_current_round();
  // The arguments are seconds and frames: one second in 30 frames, well beyond the five the draw
  // takes.
  Scheduler::main().run_for(1.0, 30);
  ASSERT_TRUE(a.done() && b.done());
  const RunRef ra = a.result();
  const RunRef rb = b.result();
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(_opp->draws.size(), 1u);
  EXPECT_EQ(ra->_matched_user_id, "only");
  EXPECT_EQ(rb->_matched_user_id, "only");
}

TEST_F(Draws, ADrawThatFindsNothingLocksNothingAndTheRetryDraws) {
  RunData& run = in_round_one();
  // The empty optional stands for a search that finds nobody.
  _opp->queue = {std::nullopt, board({"pebbler"}, "later")};
  EXPECT_FALSE(draw_now());
  // A lock stored here would tie the round to a failed search and keep the retry from drawing.
  EXPECT_TRUE(run.searched_opponent_for.empty());
  const RunRef retry = draw_now();
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->_matched_user_id, "later");
  EXPECT_EQ(_opp->draws.size(), 2u);
}

TEST_F(Draws, ABoardDrawnForARunThatIsNoLongerLiveIsNotLocked) {
  in_round_one();
  // Holds the first run alive, so that the reference below stays valid after another run has
  // become the live one.
  const RunRef first = _rm->data();
  RunData& run = *first;
  _opp->frames_per_draw = 3;
  _opp->queue = {board({"pebbler"})};
  Task<RunRef> task = _rm->get_opponent_for_current_round();
  // The draw takes three frames and none has been run since it was asked for, so the live run
  // changes while the draw is open.
  _rm->set_data(RunData::create_new());
  Scheduler::main().run_for(0.5, 15);
  ASSERT_TRUE(task.done());
  // The caller still receives the board; just the lock is withheld.
  EXPECT_TRUE(task.result());
  EXPECT_TRUE(run.searched_opponent_for.empty());
}

TEST_F(Draws, WithoutADrawingProviderNothingIsDrawn) {
  in_round_one();
  _opp->offers_draws = false;
  // A board is waiting in the queue, so the empty result comes from the provider not offering
  // draws and not from a lack of boards.
  _opp->queue = {board({"pebbler"})};
  EXPECT_FALSE(draw_now());
  EXPECT_TRUE(_opp->draws.empty());
}

// --- The match salt. ---

TEST_F(Draws, TheDrawWaitsUpToSixSecondsForTheMatchSaltThenLogs) {
  RunData& run = in_round_one();
  _opp->queue = {board({"pebbler"})};
  _rm->request_match_salt();
  // The request is remembered under the key of the round it was made for, by which a later answer
  // is matched.
  EXPECT_EQ(run.match_request_for, run.match_key());
  LogCapture log;
  Task<RunRef> task = _rm->get_opponent_for_current_round();
  // 177 frames of a thirtieth of a second make 5.9 seconds, just short of the limit; the six
  // frames that follow pass it at 6.1.
  Scheduler::main().run_for(5.9, 177);
  EXPECT_TRUE(_opp->draws.empty()) << "still waiting for the salt";
  Scheduler::main().run_for(0.2, 6);
  ASSERT_TRUE(task.done());
  EXPECT_TRUE(task.result());
  EXPECT_EQ(run.seeds().match_salt_used, "");
  EXPECT_TRUE(log.contains("MatchSalt: round 1 drew without the match salt"));
}

TEST_F(Draws, ASaltArrivingDuringTheWaitSeedsTheDraw) {
  RunData& run = in_round_one();
  _opp->queue = {board({"pebbler"})};
  _rm->request_match_salt();
  LogCapture log;
  Task<RunRef> task = _rm->get_opponent_for_current_round();
  Scheduler::main().run_for(2.0, 60);
  // Counted once the wait is under way, so the differences below come from the two salts alone.
  const int writes = _store->writes;
  _rm->receive_match_salt("someone_else:1", "bad");
  EXPECT_EQ(_store->writes, writes) << "a salt for another key is refused";
  _rm->receive_match_salt(run.match_key(), "s4lt");
  EXPECT_EQ(_store->writes, writes + 1) << "an adopted salt is saved locally";
  // Three frames are enough: the waiting draw must notice the salt at once rather than sit out the
  // rest of the six seconds.
  Scheduler::main().run_for(0.1, 3);
  ASSERT_TRUE(task.done());
  EXPECT_EQ(run.seeds().match_salt_used, "s4lt");
  EXPECT_FALSE(log.contains("MatchSalt"));
}

TEST_F(Draws, TheProvidersAnswerWithoutASaltEndsTheWaitAtOnce) {
  RunData& run = in_round_one();
  _opp->queue = {board({"pebbler"})};
  _rm->request_match_salt();
  LogCapture log;
  Task<RunRef> task = _rm->get_opponent_for_current_round();
  Scheduler::main().run_for(1.0, 30);
  // One second in, far from the limit, so a finished task after this call could only mean that the
  // wrong key had been accepted.
  _rm->end_match_salt_wait("someone_else:1");
  Scheduler::main().run_for(0.1, 3);
  EXPECT_FALSE(task.done()) << "an answer to another round's request changes nothing";
  _rm->end_match_salt_wait(run.match_key());
  Scheduler::main().run_for(0.1, 3);
  ASSERT_TRUE(task.done()) << "no need to wait out the six seconds";
  EXPECT_TRUE(task.result());
  EXPECT_EQ(run.seeds().match_salt_used, "");
  // An answer without a salt leaves the same log line as a wait that ran out.
  EXPECT_TRUE(log.contains("MatchSalt: round 1 drew without the match salt"));
}

TEST_F(Draws, OnlyACloudSessionThatAskedForASaltWaitsForIt) {
  struct Case {
    const char* name;
    BuildKind kind;
    bool ask;
    bool offline_origin;
    bool session_online;
    // Whether the line about a draw without the salt is expected.
    bool logs;
  };
  // None of the four may wait. The three that asked for a salt log that they drew without it; the
  // one that never asked stays silent.
  for (const Case c : {Case{"local provider", BuildKind::DEVELOPMENT, true, false, true, true},
                       Case{"no request", BuildKind::RELEASE, false, false, true, false},
                       Case{"begun offline", BuildKind::RELEASE, true, true, true, true},
                       Case{"offline session", BuildKind::RELEASE, true, false, false, true}}) {
    // The fixture is torn down and set up by hand so that each case starts fresh. References into
    // the old fixture end here, which is why the run is fetched again below.
    TearDown();
    SetUp();
    manager_with_provider(c.kind);
    RunData& run = in_round_one();
    _opp->queue = {board({"pebbler"})};
    run.offline_origin = c.offline_origin;
    if (!c.session_online) _rm->set_session_online(false);
    if (c.ask) _rm->request_match_salt();
    LogCapture log;
    Task<RunRef> task = _rm->get_opponent_for_current_round();
    // A tenth of a second is far less than the six-second wait, so a finished task proves that
    // there was no wait.
    Scheduler::main().run_for(0.1, 3);
    EXPECT_TRUE(task.done()) << c.name;
    EXPECT_EQ(log.contains("MatchSalt: round 1 drew without the match salt"), c.logs) << c.name;
  }
}

// --- Unseen mythicals. ---

TEST_F(Draws, BoardsShowingAnUnseenMythicalAreRedrawnAtMostTwice) {
  struct Case {
    const char* name;
    std::vector<std::optional<Board>> boards;
    bool seen;
    size_t draws;
    std::string served;  // matched user id, "" for none
    // The ratings the run must have recorded afterwards: that of the served board, and none for
    // boards that were turned down.
    std::vector<int64_t> samples;
  };
  const Board myth1 = board({"mythy"}, "m1", 1300);
  const Board myth2 = board({"pebbler", "mythy"}, "m2", 1400);
  const Board myth3 = board({"mythy"}, "m3", 1500);
  const Board plain = board({"pebbler"}, "p", 1600);
  // The limit is one draw plus two redraws. In the third case m1 and m2 are turned down and m3 is
  // served although it shows the mythical too, leaving the plain board in the queue. When a redraw
  // finds nobody, the board turned down before it is served after all, so the player is not left
  // without an opponent.
  const Case cases[] = {
      {"plain first", {plain}, false, 1, "p", {1600}},
      {"then plain", {myth1, plain}, false, 2, "p", {1600}},
      {"third served anyway", {myth1, myth2, myth3, plain}, false, 3, "m3", {1500}},
      {"seen mythical", {myth1, plain}, true, 1, "m1", {1300}},
      {"redraw finds nobody", {myth1, std::nullopt}, false, 2, "m1", {1300}},
      {"nobody", {std::nullopt}, false, 1, "", {}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    // Once the player has seen the mythical, a board that shows it is served like a plain one.
    if (c.seen) _user->mythicals.insert("mythy");
    RunData& run = in_round_one(true);
    run.current_round = 2;  // round 1 keeps no rating sample
    _opp->queue.assign(c.boards.begin(), c.boards.end());
    const RunRef served = draw_now();
    EXPECT_EQ(_opp->draws.size(), c.draws) << c.name;
    // A missing opponent is read as an empty name, which is how the table writes "nobody".
    EXPECT_EQ(served ? served->_matched_user_id : "", c.served) << c.name;
    EXPECT_EQ(run.faced_opponent_mmrs, c.samples) << c.name;
  }
}

// --- The scripted first run. ---

TEST_F(Draws, TheScriptedRunFightsItsAuthoredOpponentsInRoundsOneToThree) {
  RunData& run = in_round_one(false, 0);
  ASSERT_TRUE(run.is_curated_run);
  // The provider would answer in all rounds, so the absence of draws in rounds one to three is the
  // manager's own choice.
  _opp->per_round = [](int) { return board({"guardiant"}, "bot_7", 600); };
  const std::vector<std::vector<std::string>> expected = {
      {"joltail", "bumblebolt"}, {"venopuff", "spinarai", "spinarai"}, {"panbud", "panbud", "pebbler", "joltail"}};
  for (int round = 1; round <= 4; ++round) {
    LogCapture log;
    const RunRef enemy = draw_now();
    ASSERT_TRUE(enemy) << round;
    if (round <= 3) {
      EXPECT_EQ(team_ids(*enemy), expected[static_cast<size_t>(round - 1)]) << round;
      EXPECT_EQ(enemy->trainer_id, CuratedRun::enemy_trainer_for(round));
      EXPECT_FALSE(enemy->display_name.empty()) << round;
      // The name is looked up with the run as well as the round, so the same run has to be passed
      // for the two to agree.
      EXPECT_EQ(enemy->display_name, CuratedRun::enemy_name_for(round, &run)) << round;
      EXPECT_TRUE(log.contains(format("Matchmaking: authored curated opponent for round %d.", round)));
      EXPECT_TRUE(_opp->draws.empty());
    } else {
      EXPECT_EQ(enemy->_matched_user_id, "bot_7");
      // Exactly one draw by round four also confirms that the three authored rounds used none.
      EXPECT_EQ(_opp->draws.size(), 1u);
    }
    run.pending_round_start = true;
    // Together with the pending flag this advances to the next round, keeping the run in step with
    // the loop counter.
    _rm->start_round_logic();
  }
}

// --- The ranked slate. ---

class Slate : public OpponentTest {
 protected:
  // A master player's ranked run in round 1 whose slate drew from `per_round`.
  RunData& master_run(std::function<std::optional<Board>(int)> per_round) {
    // The tier, the provider and the source of boards must be in place before the ranked run
    // begins, because beginning it starts the prefetch.
    _user->summary->rank_tier = "master";
    manager_with_provider();
    _opp->per_round = std::move(per_round);
    return in_round_one(true);
  }
};

TEST_F(Slate, AMasterRankedRunStoresTargetsForRoundsOneToSixteen) {
  _user->summary->rank_tier = "master";
  manager_with_provider();
  // Rounds 3, 9, 12 and 15 draw bots, rounds 1, 4, 7, 10, 13 and 16 casual boards, and rounds 2,
  // 8, 11 and 14 ranked ones. Rounds 5 and 6 give nothing usable.
  _opp->per_round = [](int round) -> std::optional<Board> {
    if (round == 5) return std::nullopt;
    if (round == 6) return board({}, "u6");  // an empty team draws nothing
    if (round % 3 == 0) return board({"pebbler"}, "bot_" + std::to_string(round), 700);
    if (round % 3 == 1) return board({"pebbler"}, "casual" + std::to_string(round), 900, false);
    return board({"pebbler"}, "ranked" + std::to_string(round), 1000 + round);
  };
  _user->summary->games_played = 3;
  _rm->start_new_run(true, "starter");
  RunData& run = *_rm->data();
  Scheduler::main().run_for(0.1, 3);
  EXPECT_TRUE(run.slate_prefetch_complete);
  EXPECT_FALSE(_rm->slate_prefetch_running());
  EXPECT_EQ(_opp->draws.size(), 16u);
  // Sixteen draws less the two failed rounds leave 14 targets; a failed round is passed over and
  // does not keep the slate from being complete.
  EXPECT_EQ(run.slate_targets.size(), 14u);
  for (const char* missing : {"5", "6"}) EXPECT_FALSE(run.slate_targets.contains(missing)) << missing;
  EXPECT_EQ(run.slate_targets["3"], (Dict{{"mmr", 700}, {"kind", "bot"}}));
  EXPECT_EQ(run.slate_targets["4"], (Dict{{"mmr", 900}, {"kind", "casual"}}));
  EXPECT_EQ(run.slate_targets["8"], (Dict{{"mmr", 1008}, {"kind", "ranked"}}));
  // The live run holds the rating samples (bots at the bot sample, casual
  // boards none, round 1 none); the draws themselves sampled a copy.
  for (const auto& d : _opp->draws) EXPECT_NE(d.run, &run);
  std::vector<int64_t> sorted = run.faced_opponent_mmrs;
  // Sorted so that the comparison does not depend on the order in which the rounds were sampled.
  std::sort(sorted.begin(), sorted.end());
  // The four bot rounds count 600 each instead of the 700 they were drawn with, while the four
  // ranked rounds keep 1000 plus their number. The targets above keep the drawn rating of 700.
  EXPECT_EQ(sorted, (std::vector<int64_t>{600, 600, 600, 600, 1002, 1008, 1011, 1014}));
  EXPECT_EQ(dict_bool(_store->stored, "slate_prefetch_complete", false), true) << "the complete slate is saved";
}

TEST_F(Slate, OnlyAMasterPlayersRankedNonEndlessRunUsesASlate) {
  struct Case {
    const char* tier;
    bool ranked;
    bool endless;
    bool uses;
  };
  manager_with_provider();
  RunRef run = RunData::create_new();
  // The first row meets all three conditions; each of the others breaks exactly one of them.
  for (const Case c : {Case{"master", true, false, true}, Case{"gold", true, false, false},
                       Case{"master", false, false, false}, Case{"master", true, true, false}}) {
    _user->summary->rank_tier = c.tier;
    run->is_ranked = c.ranked;
    run->is_endless_mode = c.endless;
    EXPECT_EQ(_rm->uses_ranked_slate(*run), c.uses) << c.tier << c.ranked << c.endless;
  }
}

TEST_F(Slate, ThePrefetchRunsOncePerRunAndStopsWhenTheLiveRunChanges) {
  _user->summary->rank_tier = "master";
  manager_with_provider();
  // At ten frames per draw, the 25 frames below finish two draws and leave the third open, hence
  // three draws but two targets.
  _opp->frames_per_draw = 10;
  _opp->per_round = [](int round) { return board({"pebbler"}, "r" + std::to_string(round)); };
  RunData& run = in_round_one(true);
  // Keeps the old run alive, since it is still inspected after another run has replaced it.
  const RunRef keep = _rm->data();
  ASSERT_TRUE(_rm->slate_prefetch_running());
  _rm->prefetch_ranked_slate();
  Scheduler::main().run_for(25.0 / 30.0, 25);
  EXPECT_EQ(_opp->draws.size(), 3u) << "a second request starts no second prefetch";
  EXPECT_EQ(run.slate_targets.size(), 2u);

  // The swap happens in the middle of the third draw. The prefetch must then stop: no fourth draw,
  // no target from the third and no completed slate.
  _rm->set_data(RunData::create_new());
  Scheduler::main().run_for(2.0, 60);
  EXPECT_EQ(_opp->draws.size(), 3u);
  EXPECT_EQ(run.slate_targets.size(), 2u) << "the draw under way lands nowhere";
  EXPECT_FALSE(run.slate_prefetch_complete);
  EXPECT_FALSE(_rm->slate_prefetch_running());

  // A gold-tier player's ranked run has no slate at all.
  TearDown();
  SetUp();
  manager_with_provider();
  RunData& gold = in_round_one(true);
  Scheduler::main().run_for(1.0, 30);
  EXPECT_TRUE(_opp->draws.empty());
  EXPECT_TRUE(gold.slate_targets.empty());
}

TEST_F(Slate, ARoundDrawIsAimedAtItsTargetAndKeepsTheSlateSample) {
  // Ratings differ by round, so the target 1104 below can only be the one stored for round 4.
  RunData& run = master_run([](int round) { return board({"pebbler"}, "r" + std::to_string(round), 1100 + round); });
  ASSERT_TRUE(run.slate_prefetch_complete);
  run.current_round = 4;
  // A copy taken before the draw. The slate has already recorded its samples, and the round's own
  // draw must not add another.
  const std::vector<int64_t> samples = run.faced_opponent_mmrs;
  const size_t before = _opp->draws.size();
  const RunRef enemy = draw_now();
  ASSERT_TRUE(enemy);
  ASSERT_EQ(_opp->draws.size(), before + 1);
  // Prefetch draws work on a copy of the run, but the draw for the round itself uses the live run.
  EXPECT_EQ(_opp->draws.back().run, &run);
  EXPECT_EQ(_opp->draws.back().match_target, (Dict{{"mmr", 1104}, {"kind", "ranked"}}));
  // The aim is set on the run for the length of the draw and must be gone afterwards.
  EXPECT_TRUE(run._match_target.empty());
  EXPECT_EQ(run.faced_opponent_mmrs, samples);
}

// A kept board is served as it stands when it names its pool row (the server
// fights the battle again against that row); one that names none is drawn
// live, so the ranked run stays one the server can prove.
TEST_F(Slate, APrefetchedBoardIsServedWithoutDrawingOnlyWithItsPoolRow) {
  struct Case {
    const char* what;
    const char* row_id;
    const char* served;
    size_t draws;
  };
  const Case cases[] = {{"names its row", "row_77", "guardiant", 0}, {"names no row", "", "pebbler", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // The slate source offers a pebbler and the kept board a guardiant, so the species served
    // tells which way was taken.
    RunData& run = master_run([](int) { return board({"pebbler"}); });
    RunRef stored = RunData::create_new();
    stored->team[0] = MonsterInstance::create(_db->get_species_by_id("guardiant"));
    stored->_matched_user_id = "rival";
    stored->_matched_row_id = c.row_id;
    Dict kept = stored->to_opponent_dictionary();
    // A kept board is the opponent form plus the match details under "matched", where the row id
    // is found again when it is served.
    kept["matched"] = stored->matched_fields();
    // Slate entries are keyed by the round number as text; the run is in round 1.
    run.prefetched_slate["1"] = kept;
    // Counted after the slate's own draws, so the difference is what serving this round cost.
    const size_t before = _opp->draws.size();
    const RunRef enemy = draw_now();
    ASSERT_TRUE(enemy);
    EXPECT_EQ(team_ids(*enemy), std::vector<std::string>{c.served});
    EXPECT_EQ(_opp->draws.size(), before + c.draws);
    if (*c.row_id) {
      EXPECT_EQ(enemy->_matched_row_id, c.row_id);
    }
  }
}

TEST_F(Slate, TheRoundWaitsForItsSlateTargetButNotLongerThanThirtySeconds) {
  _user->summary->rank_tier = "master";
  manager_with_provider();
  _opp->frames_per_draw = 30;  // a second per draw
  _opp->per_round = [](int round) { return board({"pebbler"}, "r" + std::to_string(round)); };
  RunData& run = in_round_one(true);
  Task<RunRef> task = _rm->get_opponent_for_current_round();
  // The current round is sampled first, so its target is there after a
  // second; the round's own draw then takes another.
  Scheduler::main().run_for(1.5, 45);
  // After a second and a half the target is there but the draw aimed at it is still running.
  EXPECT_FALSE(task.done());
  Scheduler::main().run_for(1.0, 30);
  ASSERT_TRUE(task.done());
  // The prefetch goes on drawing in the meantime, so the round's own draw is picked out by its
  // run: it is the one made with the live run and not a copy.
  const auto own = std::find_if(_opp->draws.begin(), _opp->draws.end(), [&](const auto& d) { return d.run == &run; });
  ASSERT_NE(own, _opp->draws.end());
  EXPECT_EQ(own->match_target, (Dict{{"mmr", 1200}, {"kind", "ranked"}}));

  // A prefetch that hangs: the round is served live after 30 s, with a warning.
  TearDown();
  SetUp();
  _user->summary->rank_tier = "master";
  manager_with_provider();
  _opp->frames_per_draw = 100000;
  RunData& slow = in_round_one(true);
  slow.current_round = 2;
  // The prefetch draw already under way keeps its long wait; the new value applies to the round's
  // own draw, which can then finish at once.
  _opp->frames_per_draw = 0;
  _opp->queue = {board({"pebbler"}, "live")};
  LogCapture log;
  Task<RunRef> waiting = _rm->get_opponent_for_current_round();
  // 29 seconds is still inside the limit, and the 1.1 seconds run afterwards pass it.
  Scheduler::main().run_for(29.0, 870);
  EXPECT_FALSE(waiting.done());
  Scheduler::main().run_for(1.1, 33);
  ASSERT_TRUE(waiting.done());
  EXPECT_TRUE(log.contains("RunManager: Ranked slate prefetch slow; serving this round live while it continues."));
  // Serving the round live does not cancel the prefetch, so later rounds can still get their
  // targets.
  EXPECT_TRUE(_rm->slate_prefetch_running());
}

// --- Uploads. ---

TEST_F(Draws, UploadSkipRules) {
  struct Case {
    const char* name;
    std::vector<std::string> team;
    std::string tier;
    bool endless;
    bool offline_origin;
    bool untrusted;
    bool uploads;
    // Null when neither of the two lines may appear, be it because the team uploads or because it
    // is skipped without one of them.
    const char* log_line;
  };
  const char* const EMPTY = "RunManager: Skipping team upload because the team is empty.";
  const char* const COUNTER = "RunManager: Skipping team upload because it contains a hard counter monster.";
  // The empty team is refused even for a master in endless mode, whereas a counter monster passes
  // if either of those holds. Runs begun offline and untrusted runs are skipped with neither line
  // logged.
  const Case cases[] = {
      {"plain board", {"pebbler"}, "gold", false, false, false, true, nullptr},
      {"empty team", {}, "gold", false, false, false, false, EMPTY},
      {"empty team, master, endless", {}, "master", true, false, false, false, EMPTY},
      {"reapra in a casual run", {"pebbler", "reapra"}, "gold", false, false, false, false, COUNTER},
      {"dirgefin", {"dirgefin"}, "gold", false, false, false, false, COUNTER},
      {"celestia", {"celestia"}, "", false, false, false, false, COUNTER},
      {"reapra in endless mode", {"reapra"}, "gold", true, false, false, true, nullptr},
      {"reapra of a master", {"reapra"}, "master", false, false, false, true, nullptr},
      {"begun offline", {"pebbler"}, "gold", false, true, false, false, nullptr},
      {"untrusted", {"pebbler"}, "gold", false, false, true, false, nullptr},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    RunData& run = in_round_one();
    _user->summary->rank_tier = c.tier;
    for (size_t i = 0; i < c.team.size(); ++i) run.team[i] = monster(c.team[i]);
    // It is a counter monster, so the plain board would be refused if the bench were looked at.
    run.bench[0] = monster("reapra");  // the bench never counts
    run.is_endless_mode = c.endless;
    run.offline_origin = c.offline_origin;
    run.untrusted = c.untrusted;
    LogCapture log;
    const Dict metrics{{"power_level", 10}, {"opponent_power_level", 12}, {"battle_duration", 20.5}};
    _rm->upload_current_team(true, metrics);
    ASSERT_EQ(_opp->uploads.size(), c.uploads ? 1u : 0u) << c.name;
    if (c.uploads) {
      const auto& u = _opp->uploads[0];
      EXPECT_EQ(u.run_id, run.run_id);
      EXPECT_TRUE(u.won);
      EXPECT_EQ(u.user_override, "");
      // With no overrides given, the upload carries an empty user and -1 as the rating.
      EXPECT_EQ(u.mmr_override, -1);
      EXPECT_EQ(u.metrics, metrics);
    }
    // This compares pointers, not text, which works because the table holds these same two
    // constants. A null log_line equals neither, so both lines must then be absent.
    for (const char* line : {EMPTY, COUNTER})
      EXPECT_EQ(log.contains(line), c.log_line == line) << c.name << ": " << line;
  }
}

}  // namespace
}  // namespace kelvari::opptest
