/*
 * Builds a fresh world for a tutorial test and drives the manager in it. start() writes the
 * content records, starts the world, puts a manager on an empty screen and listens to the bus, so
 * that each sequence or interaction signal is noted in the order it arrives. Tests then add
 * controls to spotlight groups, send signals and press continue, with settle() giving the box time
 * to move. A test may pair start() with TearDown() several times, so start() empties its logs and
 * TearDown() resets the static flags and switches.
 */
#include "tutorial_fixture.h"

#include "engine/core/translation.h"
#include "engine/ui/button.h"
#include "game/presentation/tutorial/tutorial_flags.h"
#include "game/services/fake_services.h"

namespace kelvari::tutorialtest {

using presentationtest::put_record;

namespace {

// The creatures differ only in id and name key. The record refers to the fire type, so that type's
// record has to be written too. The three stats entries raise damage from 4 to 8 to 12.
Dict species_record(const std::string& id) {
  return Dict{{"kind", "species"},
              {"id", id},
              {"name_key", "monster.name." + id},
              {"tier", 1},
              {"cost", 3},
              {"sets", {"starter"}},
              {"types", {"fire"}},
              {"stats", Dict::array({Dict{{"cooldown", 3.0}, {"damage", 4}}, Dict{{"cooldown", 3.0}, {"damage", 8}},
                                     Dict{{"cooldown", 3.0}, {"damage", 12}}})}};
}

}  // namespace

// The order matters: the records go in after begin_world() has supplied the folder and before
// start_world() runs on it. The screen and the manager come last, once the bus and the run are
// there to be used.
void TutorialTest::start(const std::string& trainer_id, bool touch,
                         const std::function<void(const std::filesystem::path&)>& more_records) {
  _signals.clear();
  _spotlight_requests.clear();
  const auto& root = begin_world();
  put_record(root, "game/monsters/type_data/fire.json", Dict{{"kind", "type"}, {"id", "fire"}});
  for (const char* id : {"scorchimp", "dribblet", "guardiant", PLAIN_SPECIES})
    put_record(root, std::string("game/monsters/species_data/") + id + ".json", species_record(id));
  if (more_records) more_records(root);
  start_world(trainer_id);
  TutorialManager::set_lessons_off(false);
  // Tests search the lesson messages for real words, so the texts have to be loaded.
  Translation::instance().load();
  // Touch is switched on before the manager exists, so that it meets a touch player from the
  // start.
  if (touch) set_touch(true);
  _screen = _h->root().make_child<Control>();
  _screen->set_name("Screen");
  _screen->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _manager = _screen->make_child<TutorialManager>();
  for (auto* s : {&_bus->tutorial_sequence_started, &_bus->tutorial_sequence_finished,
                  &_bus->tutorial_interaction_started, &_bus->tutorial_interaction_finished}) {
    const std::string name = s == &_bus->tutorial_sequence_started      ? "sequence_started"
                             : s == &_bus->tutorial_sequence_finished   ? "sequence_finished"
                             : s == &_bus->tutorial_interaction_started ? "interaction_started"
                                                                        : "interaction_finished";
    // The name is captured by value, as the local string is gone by the time the signal fires.
    s->connect([this, name] { _signals.push_back(name); });
  }
  _bus->inspect_spotlight_requested.connect([this](const MonsterRef& m) { _spotlight_requests.push_back(m); });
}

// The flags and switches reset here are static, so a value left behind would reach the next test
// or the next row of a table.
void TutorialTest::TearDown() {
  TutorialFlags::reset();
  TutorialManager::set_lessons_off(false);
  TutorialManager::clear_flags_before_next_lesson(false);
  PresentationWorld::TearDown();
}

void TutorialTest::make_curated(int round) {
  _run->is_curated_run = true;
  _run->current_round = round;
}

// The screen owns the control, so the reference holds only until the control or the screen is
// freed. Needs a living manager, which is moved back to the top.
Control& TutorialTest::member(const std::string& group, Rect2 rect) {
  auto* c = _screen->make_child<Control>();
  c->set_name("Member");
  c->set_position(rect.position);
  c->set_size(rect.size);
  c->add_to_group(group);
  // The manager stays the last child, above everything the screen shows.
  _screen->move_child(_manager, -1);
  return *c;
}

MonsterRef TutorialTest::monster(const std::string& species) {
  MonsterRef m = MonsterInstance::create(_db->get_species_by_id(species));
  EXPECT_TRUE(m->data) << species;
  return m;
}

// Meant for steps that continue can end. On an action step the expectation fails, and its message
// names the lesson and the step.
void TutorialTest::press_continue() {
  EXPECT_TRUE(_manager->continue_live()) << _manager->showing_id() << " step " << _manager->step_index();
  _manager->continue_button().activate();
  settle();
}

// Settles first, so that lessons queued for the end of a frame can come up. Stops early at a step
// that waits for an action, which leaves that lesson showing; the limit keeps a lesson that will
// not close from looping forever.
std::vector<std::string> TutorialTest::finish_all(int limit) {
  std::vector<std::string> shown;
  settle();
  for (int i = 0; i < limit && _manager->is_showing(); ++i) {
    // A lesson with several steps is listed once, since its id is added only when it differs from
    // the last one.
    if (shown.empty() || shown.back() != _manager->showing_id()) shown.push_back(_manager->showing_id());
    if (!_manager->continue_live()) break;
    press_continue();
  }
  return shown;
}

bool TutorialTest::flagged(const std::string& id) const { return _h->profile().tutorial_flags.count(id) != 0; }

// Writes straight into the fake profile, past the manager, as if the lesson had been seen in an
// earlier game.
void TutorialTest::flag(const std::string& id) { _h->profile().tutorial_flags.insert(id); }

int TutorialTest::count(const std::string& signal) const {
  return static_cast<int>(std::count(_signals.begin(), _signals.end(), signal));
}

}  // namespace kelvari::tutorialtest
