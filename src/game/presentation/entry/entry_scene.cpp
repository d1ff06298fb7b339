/*
 * Keeps one live screen and swaps it on request. Attaching the scene starts run_start, which
 * raises the cover, restores the session and calls change_to; change_to refuses bad requests, and
 * change_state does the swap with a screen built by make_state. The new screen's
 * transition_requested signal leads back into change_to, so control circles between screen and
 * scene. _current decides whose requests count, and _cover_generation ties the delayed lowering of
 * the cover to the change that asked for it.
 */
#include "game/presentation/entry/entry_scene.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"
#include "game/presentation/battle/battle_state.h"
#include "game/presentation/event/event_state.h"
#include "game/presentation/entry/connection_loss_layer.h"
#include "game/presentation/entry/entry_services.h"
#include "game/presentation/entry/placeholder_state.h"
#include "game/presentation/run_summary/run_summary_state.h"
#include "game/presentation/shop/shop_state.h"
#include "game/presentation/trainer_select/trainer_select_state.h"
#include "game/presentation/trinket_select/trinket_select_state.h"
#include "game/presentation/title/title_state.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/presentation/widgets/title/server_notice.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "EntryScene";

// The field is a template argument, so the getter and setter capture nothing. The name is the key
// under which layout data fills the field.
template <std::string EntryScene::*field>
void bind_template(NodeClass& cls, const char* name) {
  cls.property<EntryScene>(
      name, [](const EntryScene& s) { return s.*field; },
      [](EntryScene& s, const std::string& path) { s.*field = path; });
}

}  // namespace

const NodeClass& EntryScene::static_class() {
  static const NodeClass cls = NodeClass::define<EntryScene>("EntryScene", [](NodeClass& c) {
    bind_template<&EntryScene::title_state_scene>(c, "title_state_scene");
    bind_template<&EntryScene::trainer_select_scene>(c, "trainer_select_scene");
    bind_template<&EntryScene::shop_state_scene>(c, "shop_state_scene");
    bind_template<&EntryScene::battle_state_scene>(c, "battle_state_scene");
    bind_template<&EntryScene::event_state_scene>(c, "event_state_scene");
    bind_template<&EntryScene::run_summary_scene>(c, "run_summary_scene");
    bind_template<&EntryScene::trinket_select_scene>(c, "trinket_select_scene");
  });
  return cls;
}

// The static's initializer runs once, however often this is called. It has to run before a scene
// file is instanced, since the file names its nodes by these classes; a new screen class needs a
// line here.
void register_entry_classes() {
  static const bool done = [] {
    register_common_widget_classes();
    register_node_class<GameState>();
    register_node_class<PlaceholderState>();
    register_node_class<EntryScene>();
    // The screens the templates may name.
    register_node_class<TitleState>();
    register_node_class<ShopState>();
    register_node_class<RunSummaryState>();
    register_node_class<BattleState>();
    register_node_class<TrainerSelectState>();
    register_node_class<EventState>();
    register_node_class<TrinketSelectState>();
    return true;
  }();
  (void)done;
}

EntryScene::EntryScene() {
  set_name("Main");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // Clicks go to the screens and layers, never to the scene itself.
  set_mouse_filter(MouseFilter::IGNORE);
  _container = make_child<Control>("Screens");
  _container->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _container->set_mouse_filter(MouseFilter::IGNORE);

  // The cover hides the first frame of every screen; the pointer passes through it.
  _cover_layer = make_child<CanvasLayer>();
  _cover_layer->set_name("TransitionLayer");
  _cover_layer->set_layer(COVER_LAYER);
  _cover = _cover_layer->make_child<ColorRect>("TransitionCover");
  _cover->set_color(TRANSITION_COVER_COLOR);
  _cover->set_position({0, 0});
  _cover->set_size({COVER_WIDTH, COVER_HEIGHT});
  _cover->set_mouse_filter(MouseFilter::IGNORE);
  _cover->set_visible(false);

  // Layers 99, 100 and 101 stack upward: the notice stays visible over a raised cover, and the
  // connection-loss layer lies over both.
  auto* notice_layer = make_child<CanvasLayer>();
  notice_layer->set_name("NoticeLayer");
  notice_layer->set_layer(NOTICE_LAYER);
  _notice = notice_layer->make_child<ServerNotice>();
  _notice->has_blocking_popup = [this] { return has_blocking_popup(); };
  // Looked up at each call, so the scene can be built before a run service is provided.
  _notice->provider_source = [] {
    EntryRuns* runs = entry_runs();
    return runs ? runs->data_provider() : nullptr;
  };

  _connection = make_child<ConnectionLossLayer>();
  _connection->set_layer(CONNECTION_LAYER);
}

EntryScene::~EntryScene() = default;

std::unique_ptr<EntryScene> EntryScene::load() {
  register_entry_classes();
  auto node = instance_widget_scene(SCENE_PATH);
  // If the cast fails, node still owns what was read and frees it. If it succeeds, ownership
  // passes to the typed pointer, and node has to let go first or the scene would be deleted twice.
  if (auto* scene = dynamic_cast<EntryScene*>(node.get())) {
    node.release();
    return std::unique_ptr<EntryScene>(scene);
  }
  log_warning(COMPONENT, std::string("cannot read ") + std::string(SCENE_PATH) + "; every screen is a placeholder");
  return std::make_unique<EntryScene>();
}

// The names here, in TRANSITIONS and in static_class have to agree, and change_to accepts just the
// names this function knows. The pointer leads to the field itself, so a caller can set a template
// through it. An empty path still belongs to a known name.
std::string* EntryScene::template_for(std::string_view name) {
  if (name == "title") return &title_state_scene;
  if (name == "trainer_select") return &trainer_select_scene;
  if (name == "shop") return &shop_state_scene;
  if (name == "battle") return &battle_state_scene;
  if (name == "event") return &event_state_scene;
  if (name == "run_summary") return &run_summary_scene;
  if (name == "trinket_select") return &trinket_select_scene;
  return nullptr;
}

bool EntryScene::is_transition(std::string_view name) {
  return std::find(TRANSITIONS.begin(), TRANSITIONS.end(), name) != TRANSITIONS.end();
}

std::string EntryScene::current_state_name() const {
  const GameState* s = _current.get();
  return s ? s->state_name() : std::string();
}

bool EntryScene::cover_shown() const { return _cover->visible(); }

// Has to come before the scene is attached, because run_start reads these fields once the scene is
// ready. Data that is not an object becomes an empty one.
void EntryScene::start_at(std::string name, Dict data) {
  _dev_start = true;
  _dev_screen = std::move(name);
  _dev_data = data.is_object() ? std::move(data) : Dict::object();
}

void EntryScene::on_ready() {
  Control::on_ready();
  run_start().detach();
}

Task<> EntryScene::run_start() {
  // Binds the task to the node's lifetime, so a scene discarded during the restore is not touched
  // when the answer arrives.
  co_await owned_by(lifetime());
  _started = true;
  _connection->subscribe(*this);
  // Dark from the first frame while the session is restored, which also
  // resolves the backend address and may take seconds on a slow network.
  _cover->set_visible(true);
  // Outdates any lowering still pending, so the cover stays up until the first change below takes
  // it over.
  ++_cover_generation;
  if (_dev_start) {
    // A refused start still ends on a screen: "run_summary_lost" is not in the table, so change_to
    // answers false and the title is entered signed out.
    if (!change_to(_dev_screen, _dev_data)) change_to("title", Dict{{"logged_in", false}});
    co_return;
  }
  bool logged_in = false;
  if (EntrySession* session = entry_session()) logged_in = co_await session->try_restore_session();
  change_to("title", Dict{{"logged_in", logged_in}});
}

bool EntryScene::change_to(const std::string& name, const Dict& data) {
  if (!template_for(name)) {
    log_warning(COMPONENT, "no screen is named \"" + name + "\"; the screen stays");
    return false;
  }
  const Dict args = data.is_object() ? data : Dict::object();
  // Checked before change_state, so a refusal leaves the live screen running as it was.
  if (name == "run_summary" && !dict_has(args, "run_data")) {
    log_warning(COMPONENT, "refused \"run_summary\" without \"run_data\"; the screen stays");
    return false;
  }
  change_state(name, args);
  return true;
}

// Expects a name that change_to has accepted, since the template pointer is dereferenced directly.
// It tries make_screen, then the template, and ends with a placeholder, so the caller gets a
// screen in each case.
std::unique_ptr<GameState> EntryScene::make_state(const std::string& name) {
  if (make_screen)
    if (std::unique_ptr<GameState> made = make_screen(name)) return made;
  const std::string& path = *template_for(name);
  if (!path.empty()) {
    // A scene constructed directly has not been through load, so the classes may not be registered
    // yet.
    register_entry_classes();
    auto node = instance_widget_scene(path);
    if (auto* state = dynamic_cast<GameState*>(node.get())) {
      node.release();
      return std::unique_ptr<GameState>(state);
    }
    log_warning(COMPONENT, "the template of \"" + name + "\" (" + path + ") is no screen; a placeholder stands in");
  }
  return std::make_unique<PlaceholderState>();
}

// The order matters. The old screen exits before the next one is built, and _current is set before
// enter, so a request made while entering already counts as the live screen's.
void EntryScene::change_state(const std::string& name, const Dict& data) {
  _cover->set_visible(true);
  const uint64_t generation = ++_cover_generation;
  if (GameState* old = _current.get()) {
    old->exit();
    // Gone at the end of the frame, with every task bound to it; until then
    // it neither draws nor takes input, and its requests are not heard.
    old->set_visible(false);
    old->set_process_mode(ProcessMode::DISABLED);
    // The change often starts inside the old screen's own signal, so deleting it here would
    // destroy the emitter while it is still running.
    old->queue_free();
  }
  std::unique_ptr<GameState> made = make_state(name);
  // Named before it is attached, so the screen can read its name as soon as it joins the tree.
  made->set_state_name(name);
  GameState* state = _container->add_child(std::move(made));
  _current = state;
  ++_changes;
  NodeRef<GameState> sender(state);
  state->listen(state->transition_requested, [this, sender](const std::string& target, const Dict& args) {
    if (sender.get() != _current.get()) {
      log_info(COMPONENT, "a request for \"" + target + "\" came from a screen that is no longer live; ignored");
      return;
    }
    change_to(target, args);
  });
  state->enter(data);
  state_entered.emit(state);
  lower_cover(generation).detach();
}

// For example, start-up raises the cover as generation 1 and the title change makes it 2. If a
// change to the shop makes it 3 before this task resumes, the task holding 2 leaves the cover
// alone and the one holding 3 lowers it.
Task<> EntryScene::lower_cover(uint64_t generation) {
  co_await owned_by(lifetime());
  SceneTree* t = tree();
  if (!t) co_return;
  // The frame the change lands in is drawn covered (a change from input
  // comes before its frame is worked); the cover goes at the start of the next.
  co_await t->frame_drawn.next();
  co_await next_frame(&t->scheduler());
  // A newer change keeps the cover up for its own first frame.
  if (generation == _cover_generation) _cover->set_visible(false);
}

bool EntryScene::has_blocking_popup() const {
  if (_connection->shows()) return true;
  if (const GameState* s = _current.get())
    if (const std::optional<bool> own = s->is_blocking_popup_visible()) return *own;
  return false;
}

// Answers null and changes nothing when this scene has no parent. Templates and make_screen are
// carried over, but a development start is not, so the fresh scene restores the session and enters
// the title. Listeners of state_entered stay with the old scene.
EntryScene* EntryScene::reload() {
  Node* parent = this->parent();
  if (!parent) return nullptr;
  std::unique_ptr<EntryScene> fresh = load();
  fresh->title_state_scene = title_state_scene;
  fresh->trainer_select_scene = trainer_select_scene;
  fresh->shop_state_scene = shop_state_scene;
  fresh->battle_state_scene = battle_state_scene;
  fresh->event_state_scene = event_state_scene;
  fresh->run_summary_scene = run_summary_scene;
  fresh->trinket_select_scene = trinket_select_scene;
  fresh->make_screen = make_screen;
  if (GameState* s = _current.get()) s->exit();
  // Done before the fresh scene is attached, because that scene subscribes its own layer when it
  // starts.
  _connection->unsubscribe();
  set_visible(false);
  set_process_mode(ProcessMode::DISABLED);
  // Both scenes are siblings until the end of the frame, so this one gives up the name "Main"
  // first.
  set_name("MainLeaving");
  queue_free();
  EntryScene* added = parent->add_child(std::move(fresh), index() + 1);
  if (added) added->set_name("Main");
  return added;
}

}  // namespace kelvari
