// The node tree: hierarchy, paths, groups, notifications, deferred work,
// weak handles and pausing by subtree, all under the simulated clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/scene/canvas_item.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_tree.h"

namespace kelvari {
namespace {

// Length of one frame in seconds, equal to one physics step.
constexpr double FRAME = 1.0 / 60.0;

// Records its notifications and per-frame calls into a shared journal.
class Probe : public Node {
 public:
  // The journal is borrowed, not owned, and the exit hook still writes to it, so it has to outlive
  // the probe. Processing is switched on here because the pausing test counts process() calls.
  Probe(std::string name, std::vector<std::string>* journal) : Node(std::move(name)), _journal(journal) {
    set_process(true);
  }
  int processed = 0;

 protected:
  void on_enter_tree() override { _journal->push_back("enter " + name()); }
  void on_ready() override { _journal->push_back("ready " + name()); }
  void on_exit_tree() override { _journal->push_back("exit " + name()); }
  void process(double) override { ++processed; }

 private:
  std::vector<std::string>* _journal;
};

TEST(NodeTree, NotificationsRunTopDownOnEntryAndChildrenFirstOnReadyAndExit) {
  std::vector<std::string> journal;  // outlives the tree, which notifies on teardown
  SceneTree tree;
  // The subtree is built while detached, so B and C are not announced when they are made. The
  // whole subtree is notified in one go when A is added to the root.
  auto a = std::make_unique<Probe>("A", &journal);
  a->make_child<Probe>("B", &journal);
  a->make_child<Probe>("C", &journal);
  Node* a_raw = tree.root().add_child(std::move(a));
  EXPECT_EQ(journal, (std::vector<std::string>{"enter A", "enter B", "enter C", "ready B", "ready C", "ready A"}));

  journal.clear();
  // remove_child() passes ownership to the caller, so the nodes live on outside the tree. Exit
  // runs in reverse, with the later sibling C before B and the parent last.
  auto detached = tree.root().remove_child(a_raw);
  EXPECT_EQ(journal, (std::vector<std::string>{"exit C", "exit B", "exit A"}));
  EXPECT_FALSE(detached->is_inside_tree());

  // Ready runs once per node life; entering again only notifies entry.
  journal.clear();
  tree.root().add_child(std::move(detached));
  EXPECT_EQ(journal, (std::vector<std::string>{"enter A", "enter B", "enter C"}));
}

// Siblings cannot share a name: the second DayCountLabel gets the suffix 2 so that each path leads
// to one node. A path that leads nowhere yields null.
TEST(NodeTree, PathsNamesAndChildOrder) {
  SceneTree tree;
  Node* screen = tree.root().make_child<Node>("Screen");
  Node* hud = screen->make_child<Node>("TopHUD");
  Node* label = hud->make_child<Node>("DayCountLabel");
  Node* clash = hud->make_child<Node>("DayCountLabel");

  EXPECT_EQ(clash->name(), "DayCountLabel2");
  EXPECT_EQ(screen->get_node("TopHUD/DayCountLabel"), label);
  EXPECT_EQ(label->get_node("../DayCountLabel2"), clash);
  EXPECT_EQ(label->get_node("/root/Screen"), screen);
  EXPECT_EQ(label->get_node("."), label);
  EXPECT_EQ(screen->get_node("TopHUD/Missing"), nullptr);
  EXPECT_EQ(label->path(), "/root/Screen/TopHUD/DayCountLabel");
  // Both names of the climb are implied: one step up from the clash to TopHUD, a second to Screen.
  EXPECT_EQ(clash->path_to(screen), "../..");
  EXPECT_EQ(screen->path_to(clash), "TopHUD/DayCountLabel2");
  // The label is a grandchild of the screen, so the search has to go below the direct children,
  // which the true argument asks for.
  EXPECT_EQ(screen->find_child("DayCountLabel", true), label);

  hud->move_child(clash, 0);
  EXPECT_EQ(hud->child(0), clash);
  // Negative indices count from the end, so -1 is the last child.
  EXPECT_EQ(hud->child(-1), label);
  EXPECT_EQ(label->index(), 1);

  // Moving keeps the node and its subtree alive and in the tree.
  label->reparent(screen, 0);
  EXPECT_EQ(screen->child(0), label);
  EXPECT_TRUE(label->is_inside_tree());
}

// Members join as b, a1, a but are listed in tree order, parent before child. Moving b to the
// front reorders the list without touching its membership.
TEST(NodeTree, GroupsListMembersInTreeOrderAndForgetNodesThatLeave) {
  SceneTree tree;
  Node* a = tree.root().make_child<Node>("A");
  Node* b = tree.root().make_child<Node>("B");
  Node* a1 = a->make_child<Node>("A1");
  b->add_to_group("spot");
  a1->add_to_group("spot");
  a->add_to_group("spot");
  EXPECT_EQ(tree.nodes_in_group("spot"), (std::vector<Node*>{a, a1, b}));

  tree.root().move_child(b, 0);
  EXPECT_EQ(tree.nodes_in_group("spot"), (std::vector<Node*>{b, a, a1}));

  // The returned owner has to be kept, or a1 would be destroyed here. While detached it is missing
  // from the tree's list, and adding it back restores it with no new add_to_group().
  auto gone = a->remove_child(a1);
  EXPECT_EQ(tree.nodes_in_group("spot"), (std::vector<Node*>{b, a}));
  EXPECT_TRUE(gone->is_in_group("spot"));  // membership travels with the node
  a->add_child(std::move(gone));
  EXPECT_EQ(tree.nodes_in_group("spot").size(), 3u);
  b->remove_from_group("spot");
  EXPECT_EQ(tree.first_node_in_group("spot"), a);
}

TEST(NodeTree, MetadataIsKeptPerNode) {
  Node n("N");
  n.set_meta("pool_key", "hit");
  EXPECT_TRUE(n.has_meta("pool_key"));
  EXPECT_EQ(n.get_meta("pool_key"), "hit");
  // Reading a missing key gives a null value, so has_meta() is the way to tell an absent entry
  // from one that holds null.
  EXPECT_TRUE(n.get_meta("absent").is_null());
  n.remove_meta("pool_key");
  EXPECT_FALSE(n.has_meta("pool_key"));
}

// The frees wait until the deferred calls have run, including call 3, which was added while that
// queue was being worked through. B goes before A because its request came first, although A is
// the earlier child.
TEST(NodeTree, DeferredCallsAndFreesRunAtFrameEndInRequestOrder) {
  SceneTree tree;
  std::vector<std::string> order;
  Node* a = tree.root().make_child<Node>("A");
  Node* b = tree.root().make_child<Node>("B");
  a->tree_exited.connect([&] { order.push_back("freed A"); });
  b->tree_exited.connect([&] { order.push_back("freed B"); });

  tree.call_deferred([&] { order.push_back("call 1"); });
  b->queue_free();
  a->queue_free();
  a->queue_free();  // a second request changes nothing
  a->call_deferred([&] {
    order.push_back("call 2");
    tree.call_deferred([&] { order.push_back("call 3 (deferred by a deferred call)"); });
  });
  // Requests only queue up; nothing runs until the frame is advanced.
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(a->is_queued_for_deletion());

  tree.advance_frame(FRAME);
  EXPECT_EQ(order, (std::vector<std::string>{"call 1", "call 2", "call 3 (deferred by a deferred call)", "freed B",
                                             "freed A"}));
  EXPECT_EQ(tree.root().child_count(), 0u);
}

TEST(NodeTree, AFreedNodesPendingCallbackAndTaskNeverRun) {
  SceneTree tree;
  Node* owner = tree.root().make_child<Node>("Owner");
  NodeRef<Node> ref(owner);
  bool callback_ran = false;
  bool task_resumed = false;

  // This call is queued through the owner, not the tree, which ties it to the owner's life: once
  // the owner is gone, the call is skipped.
  owner->call_deferred([&] { callback_ran = true; });
  auto task = [](Node* self, SceneTree* t, bool* resumed) -> Task<> {
    // This has to come before the first wait. It binds the coroutine to the node's lifetime, so it
    // is cancelled instead of resuming with a dangling self.
    co_await owned_by(self->lifetime());
    co_await wait_frames(*t, 2);
    *resumed = true;
    self->set_name("touched");
  }(owner, &tree, &task_resumed);

  // Freed by hand before the frame ends: the deferred call is skipped.
  tree.root().remove_child(owner).reset();
  EXPECT_FALSE(ref.alive());
  // Four frames are more than the two the task waits for, so it would have resumed by now if it
  // were still alive.
  tree.run_for(0.1, 4);
  EXPECT_FALSE(callback_ran);
  EXPECT_FALSE(task_resumed);
  // A cancelled task also counts as done, so done() alone does not tell whether the body ran to
  // its end.
  EXPECT_TRUE(task.done());
  EXPECT_TRUE(task.cancelled());
}

TEST(NodeTree, QueueFreeWhileATaskWaitsCancelsItAfterTheFree) {
  SceneTree tree;
  Node* owner = tree.root().make_child<Node>("Owner");
  int steps = 0;
  auto task = [](Node* self, int* n) -> Task<> {
    co_await owned_by(self->lifetime());
    // The loop has no exit of its own; only cancellation can end this task.
    for (;;) {
      co_await next_frame();
      ++*n;
    }
  }(owner, &steps);
  tree.advance_frame(FRAME);
  EXPECT_EQ(steps, 1);
  // The free happens at the end of the next frame, after that frame's waiters have resumed. So
  // steps still goes from 1 to 2, and the frame after that adds nothing.
  owner->queue_free();
  tree.advance_frame(FRAME);  // still alive when the frame's waiters resume
  tree.advance_frame(FRAME);
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(task.cancelled());
}

TEST(NodeTree, WaitExitResumesWhenTheNodeLeaves) {
  SceneTree tree;
  Node* popup = tree.root().make_child<Node>("Popup");
  bool resumed = false;
  // The coroutine holds a weak handle instead of a raw pointer, because the node it waits on is
  // destroyed while it waits.
  auto task = [](NodeRef<Node> n, bool* flag) -> Task<> {
    co_await wait_exit(n);
    *flag = true;
  }(NodeRef<Node>(popup), &resumed);
  tree.advance_frame(FRAME);
  EXPECT_FALSE(resumed);
  popup->queue_free();
  // The node leaves at the end of this frame, and the waiter has resumed by the time
  // advance_frame() returns.
  tree.advance_frame(FRAME);
  EXPECT_TRUE(resumed);
}

// The counts add up over three frames: running, with the world disabled, and paused. World and
// Unit run only in the first. Cursor overrides both its disabled parent and the pause and reaches
// 3, while PauseMenu runs only in the paused frame.
TEST(NodeTree, PauseBySubtreeFollowsProcessModes) {
  std::vector<std::string> journal;  // outlives the tree, which notifies on teardown
  SceneTree tree;
  auto* world = tree.root().make_child<Probe>("World", &journal);
  auto* unit = world->make_child<Probe>("Unit", &journal);
  auto* always = world->make_child<Probe>("Cursor", &journal);
  always->set_process_mode(ProcessMode::ALWAYS);
  auto* menu = tree.root().make_child<Probe>("PauseMenu", &journal);
  menu->set_process_mode(ProcessMode::WHEN_PAUSED);

  tree.advance_frame(FRAME);
  EXPECT_EQ((std::vector<int>{world->processed, unit->processed, always->processed, menu->processed}),
            (std::vector<int>{1, 1, 1, 0}));

  // A disabled subtree root stops its Inherit descendants, not an Always one.
  world->set_process_mode(ProcessMode::DISABLED);
  tree.advance_frame(FRAME);
  EXPECT_EQ((std::vector<int>{world->processed, unit->processed, always->processed}), (std::vector<int>{1, 1, 2}));
  EXPECT_FALSE(unit->can_process());

  // The world goes back to inheriting first, so in the next frame the pause alone is what stops it
  // and its unit.
  world->set_process_mode(ProcessMode::INHERIT);
  tree.set_paused(true);
  tree.advance_frame(FRAME);
  EXPECT_EQ((std::vector<int>{world->processed, unit->processed, always->processed, menu->processed}),
            (std::vector<int>{1, 1, 3, 1}));
  EXPECT_TRUE(menu->can_process());
}

// A node that frees a later sibling during the process pass.
class Killer : public Node {
 public:
  // Takes the address of the caller's pointer, since the victim is created after the killer and is
  // still null at this point.
  explicit Killer(Node** victim) : Node("Killer"), _victim(victim) { set_process(true); }

 protected:
  void process(double) override {
    // The pointer is cleared after the free, so later frames find null and do nothing.
    if (*_victim) {
      (*_victim)->parent()->remove_child(*_victim).reset();
      *_victim = nullptr;
    }
  }

 private:
  Node** _victim;
};

TEST(NodeTree, ANodeDestroyedDuringTheProcessPassIsSkipped) {
  std::vector<std::string> journal;  // outlives the tree, which notifies on teardown
  SceneTree tree;
  Node* victim = nullptr;
  // The killer is added first so that it comes before the victim in the process pass and destroys
  // a node the pass has yet to reach.
  tree.root().make_child<Killer>(&victim);
  victim = tree.root().make_child<Probe>("Victim", &journal);
  tree.advance_frame(FRAME);  // would touch freed memory if the pass kept it (ASan)
  EXPECT_EQ(victim, nullptr);
  EXPECT_EQ(tree.root().child_count(), 1u);
}

TEST(NodeTree, NodeAddedHookSeesEveryNodeEnteringTheTree) {
  SceneTree tree;
  std::vector<std::string> seen;
  // The hook is connected before the panel is added. Scroll joined the panel while it was
  // detached, so it is reported on entry, after its parent.
  tree.node_added.connect([&](Node* n) { seen.push_back(n->name()); });
  auto panel = std::make_unique<Node>("Panel");
  panel->make_child<Node>("Scroll");
  tree.root().add_child(std::move(panel));
  EXPECT_EQ(seen, (std::vector<std::string>{"Panel", "Scroll"}));
}

TEST(NodeTree, FreeingTheRootIsRefused) {
  SceneTree tree;
  LogCapture log;
  // The request is turned down with a log message, and the frame that follows leaves the root in
  // its tree.
  tree.root().queue_free();
  tree.advance_frame(FRAME);
  EXPECT_TRUE(log.contains("SceneTree: the root node cannot be freed"));
  EXPECT_TRUE(tree.root().is_inside_tree());
}

}  // namespace
}  // namespace kelvari

namespace kelvari {
namespace {

TEST(NodeTree, ListenersOfAFreedNodeAreDropped) {
  Signal<int> damage;
  SceneTree tree;
  Node* label = tree.root().make_child<Node>("Label");
  int heard = 0;
  // The listener belongs to the label, although the signal lives outside the tree and outlasts the
  // node. That link lets the label's end remove it.
  label->listen(damage, [&](int amount) { heard += amount; });
  damage.emit(3);
  EXPECT_EQ(heard, 3);
  label->queue_free();
  // queue_free() only marks the label; this frame destroys it, and the listener goes with it.
  tree.advance_frame(1.0 / 60.0);
  damage.emit(5);
  EXPECT_EQ(heard, 3);
  // The entry is gone from the signal altogether, not just skipped on emit, so freed nodes do not
  // pile up in a long-lived signal.
  EXPECT_EQ(damage.listener_count(), 0u);
}

}  // namespace
}  // namespace kelvari
