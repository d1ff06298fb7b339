// The trainer offer of a new run through the round driver, on the shipped
// content and an in-memory profile: the fixed first offers, the drawn ones
// with the mode's memory and an unmet trainer first, stored offers that a
// restart must show unchanged, offers the content no longer backs, and the
// choice saved before it is logged.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/database/game_database.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/storage/headless_services.h"

namespace kelvari {
namespace {

using Ids = std::vector<std::string>;

// What the trainer log was told, and what the local save held at that moment.
// Kept by the test: a restart makes a new provider.
struct LogBook {
  std::vector<Ids> logged;
  Ids logged_picks;
  Ids saved_trainer_when_logged;
};

// Offline opponents that also take the trainer log.
class LoggingProvider : public OfflineOpponents {
 public:
  explicit LoggingProvider(LogBook& book) : _book(book) {}
  bool offers(ProviderOp op) const override {
    return op == ProviderOp::LOG_TRAINER_CHOICES || OfflineOpponents::offers(op);
  }
  void log_trainer_choices(const Ids& offered, const std::string& picked, const std::string&, int,
                           const std::string&) override {
    _book.logged.push_back(offered);
    _book.logged_picks.push_back(picked);
    const LocalSaveStore* store = services().find<LocalSaveStore>();
    _book.saved_trainer_when_logged.push_back(store ? dict_str(store->read(), "trainer_id", "") : "");
  }

 private:
  LogBook& _book;
};

class TrainerOfferTest : public ::testing::Test {
 protected:
  void make(int offers_shown, bool logging = false) {
    driver_.reset();
    game_.reset();
    HeadlessGameOptions options;
    if (logging) {
      options.make_provider = [this]() -> std::unique_ptr<DataProvider> {
        return std::make_unique<LoggingProvider>(book_);
      };
    }
    game_ = std::make_unique<HeadlessGame>(std::move(options));
    ASSERT_TRUE(game_->content_loaded());
    game_->profile().offers_shown = offers_shown;
    driver_ = std::make_unique<RoundDriver>(game_->manager());
  }
  Ids start(bool ranked = false) {
    RunStart s;
    s.is_ranked = ranked;
    EXPECT_TRUE(driver_->start_run(s).ok());
    return driver_->trainer_options();
  }
  // Ends the offered run without a choice and starts the next one.
  Ids next_run(bool ranked = false) {
    game_->manager().end_run();
    return start(ranked);
  }
  HeadlessProfile& profile() { return game_->profile(); }
  GameDatabase& db() { return *GameDatabase::find(); }
  // Only these trainers may be offered.
  void offerable_only(std::set<std::string> ids) {
    db().set_trainer_offer_test([ids](const TrainerData& t, std::string_view) { return ids.count(t.id) != 0; });
  }
  void TearDown() override {
    driver_.reset();
    game_.reset();
  }

  LogCapture quiet_;
  std::unique_ptr<HeadlessGame> game_;
  std::unique_ptr<RoundDriver> driver_;
  LogBook book_;
};

bool overlaps(const Ids& a, const Ids& b) {
  return std::any_of(a.begin(), a.end(), [&](const std::string& id) { return std::count(b.begin(), b.end(), id); });
}

TEST_F(TrainerOfferTest, TheFirstFiveOffersAreFixedAndTheSixthIsDrawn) {
  const std::vector<Ids> fixed = {
      {"redhead", "swim_coach", "bug_catcher"},   {"youngster_f", "youngster_m", "musician"},
      {"monster_ranger", "lady", "pyromaniac"},   {"egg_breeder", "chemist", "masked_man"},
      {"treasure_hunter", "gamer", "mad_scientist"},
  };
  make(0);
  for (size_t i = 0; i < fixed.size(); ++i) {
    SCOPED_TRACE("offer " + std::to_string(i + 1));
    EXPECT_EQ(i == 0 ? start() : next_run(), fixed[i]);
    EXPECT_EQ(profile().offers_shown, static_cast<int>(i) + 1);
  }
  const Ids sixth = next_run();
  ASSERT_EQ(sixth.size(), 3u);
  EXPECT_EQ(std::set<std::string>(sixth.begin(), sixth.end()).size(), 3u) << "three different trainers";
  EXPECT_FALSE(overlaps(sixth, fixed[3]) || overlaps(sixth, fixed[4])) << "the last two offers stay out";
  EXPECT_EQ(profile().offers_shown, 6);
}

TEST_F(TrainerOfferTest, DrawnOffersKeepEachModesLastTwoOffersOutAndLeadWithAnUnmetTrainer) {
  make(RoundDriver::SCRIPTED_OFFER_COUNT);
  std::vector<Ids> casual, ranked;
  for (int i = 0; i < 6; ++i) {
    // Every trainer but one has been met: that one leads whenever it may be offered.
    const bool ranked_run = i % 2 == 1;
    const Ids offer = i == 0 ? start(ranked_run) : next_run(ranked_run);
    ASSERT_EQ(offer.size(), 3u);
    std::vector<Ids>& mine = ranked_run ? ranked : casual;
    for (size_t back = 1; back <= 2 && back <= mine.size(); ++back)
      EXPECT_FALSE(overlaps(offer, mine[mine.size() - back])) << "offer " << i << " repeats a recent one of its mode";
    mine.push_back(offer);
  }
  // The other mode's memory does not keep a trainer out: ranked offers drew
  // from the whole pool whatever casual offered.
  EXPECT_EQ(profile().get_recent_trainer_offers(false).size(), 6u);
  EXPECT_EQ(profile().get_recent_trainer_offers(true).size(), 6u);

  for (const TrainerRef& t : db().get_all_trainers()) profile().seen_trainers.insert(t->id);
  const std::string unmet = "chemist";
  profile().seen_trainers.erase(unmet);
  const Ids recent = profile().get_recent_trainer_offers(false);
  const bool excluded = std::count(recent.begin(), recent.end(), unmet) != 0;
  const Ids offer = next_run();
  ASSERT_EQ(offer.size(), 3u);
  if (excluded) {
    EXPECT_EQ(std::count(offer.begin(), offer.end(), unmet), 0);
  } else {
    EXPECT_EQ(offer.front(), unmet);
  }
}

TEST_F(TrainerOfferTest, AShortPoolFillsEveryCardByDroppingTheExclusions) {
  struct Case {
    const char* name;
    std::set<std::string> offerable;
    size_t cards;
  };
  const std::vector<Case> cases = {
      {"four offerable, three kept out", {"redhead", "lady", "gamer", "chemist"}, 3},
      {"two offerable", {"redhead", "lady"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(RoundDriver::SCRIPTED_OFFER_COUNT);
    offerable_only(c.offerable);
    profile().record_trainer_offer(false, {"redhead", "lady", "gamer"}, false);
    const Ids offer = start();
    EXPECT_EQ(offer.size(), c.cards);
    for (const std::string& id : offer) EXPECT_EQ(c.offerable.count(id), 1u) << id;
    EXPECT_EQ(std::set<std::string>(offer.begin(), offer.end()).size(), offer.size());
  }
}

TEST_F(TrainerOfferTest, AStoredOfferIsShownAgainUncountedAndInOrderSkippingTrainersThatAreGone) {
  struct Case {
    const char* name;
    Ids stored;
    Ids shown;       // empty: a new offer is made
    int new_offers;  // counted by the profile
  };
  const std::vector<Case> cases = {
      {"as it was", {"lady", "redhead", "gamer"}, {"lady", "redhead", "gamer"}, 0},
      {"one trainer gone", {"lady", "no_such_trainer", "gamer"}, {"lady", "gamer"}, 0},
      {"every trainer gone", {"gone_a", "gone_b"}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(RoundDriver::SCRIPTED_OFFER_COUNT + 2);
    start();
    const int counted = profile().offers_shown;
    RunData& run = *game_->manager().data();
    run.pending_trainer_options = Dict::array();
    for (const std::string& id : c.stored) run.pending_trainer_options.push_back(id);
    game_->manager().save_full();
    ASSERT_TRUE(game_->restart());
    driver_ = std::make_unique<RoundDriver>(game_->manager());
    ASSERT_EQ(driver_->resume(), DriverStep::TRAINER_SELECT);
    const Ids shown = driver_->trainer_options();
    if (c.shown.empty()) {
      EXPECT_EQ(shown.size(), 3u);
      for (const std::string& id : shown) EXPECT_TRUE(db().get_trainer_by_id(id)) << id;
    } else {
      EXPECT_EQ(shown, c.shown);
    }
    EXPECT_EQ(profile().offers_shown, counted + c.new_offers);
    // Card 1 is the second shown trainer, whatever the stored list held.
    ASSERT_TRUE(driver_->choose_trainer(1).ok());
    EXPECT_EQ(game_->manager().data()->trainer_id, shown[1]);
  }
}

TEST_F(TrainerOfferTest, WithNoOfferableTrainerThereIsNoOfferAndNoCard) {
  make(RoundDriver::SCRIPTED_OFFER_COUNT);
  offerable_only({});
  start();
  EXPECT_EQ(driver_->step(), DriverStep::TRAINER_SELECT);
  EXPECT_TRUE(driver_->trainer_options().empty());
  EXPECT_EQ(driver_->offer_trainers().reason, RoundDriver::NO_TRAINERS);
  EXPECT_EQ(driver_->choose_trainer(0).reason, RoundDriver::BAD_INDEX);
  EXPECT_EQ(profile().offers_shown, RoundDriver::SCRIPTED_OFFER_COUNT) << "nothing offered, nothing counted";
}

TEST_F(TrainerOfferTest, TheChoiceIsSavedBeforeItIsLoggedSoACrashRepeatsNeither) {
  make(0, true);
  const Ids offered = start();
  ASSERT_TRUE(driver_->choose_trainer(2).ok());
  ASSERT_EQ(book_.logged.size(), 1u);
  EXPECT_EQ(book_.logged[0], offered);
  EXPECT_EQ(book_.logged_picks[0], offered[2]);
  EXPECT_EQ(book_.saved_trainer_when_logged[0], offered[2]) << "the save held the choice when it was logged";

  // The game dies right after the log: the save takes up the run at its shop.
  ASSERT_TRUE(game_->restart());
  driver_ = std::make_unique<RoundDriver>(game_->manager());
  EXPECT_EQ(driver_->resume(), DriverStep::SHOP);
  EXPECT_EQ(game_->manager().data()->trainer_id, offered[2]);
  EXPECT_TRUE(driver_->trainer_options().empty());
  EXPECT_EQ(book_.logged.size(), 1u) << "logged once";
  EXPECT_EQ(profile().offers_shown, 1) << "not offered again";
}

}  // namespace
}  // namespace kelvari
