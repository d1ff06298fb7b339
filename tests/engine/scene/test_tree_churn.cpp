// Seeded churn: nodes that, while the frame runs, add, free, move and
// reparent nodes, start tweens and defer calls. Run under the sanitizers this
// finds use-after-free; here it also checks the tree's own bookkeeping.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/random.h"
#include "engine/scene/canvas_item.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"

namespace kelvari {
namespace {

// Each Churner takes a random action whenever it is processed, so the tree changes while it is
// being walked. All of them share one seeded generator and one list of NodeRefs, which makes a run
// repeatable and lets a node act on any other. The test advances frame by frame, drops dead
// references, and checks links and group membership between frames.
class Churner : public Node2D {
 public:
  Churner(Pcg32* rng, std::vector<NodeRef<Node>>* all) : _rng(rng), _all(all) {
    set_process(true);
    // The range includes both ends, so one node in four also gets physics frames.
    if (_rng->randi_range(0, 3) == 0) set_physics_process(true);
  }

 protected:
  void process(double) override { act(); }
  void physics_process(double) override {
    if (_rng->randi_range(0, 9) == 0) act();
  }

 private:
  // May return null or the caller itself, so each use has to check for what it cannot accept.
  Node* pick() {
    if (_all->empty()) return nullptr;
    return (*_all)[static_cast<size_t>(_rng->randi_range(0, static_cast<int64_t>(_all->size()) - 1))].get();
  }

  // Of 20 equally likely draws, six add a child, one queues a free, one removes at once and seven
  // do nothing.
  void act() {
    // Adding is likelier than freeing, which takes whole subtrees.
    switch (_rng->randi_range(0, 19)) {
      case 0:
      case 1:
      case 9:
      case 10:
      case 11:
      case 12: {
        auto* c = make_child<Churner>(_rng, _all);
        _all->emplace_back(c);
        if (_rng->randi_range(0, 1)) c->add_to_group("churn");
        break;
      }
      case 2:
        // May pick this node or an ancestor, since a queued free does not destroy it on the spot.
        if (Node* n = pick()) n->queue_free();
        break;
      case 3:
        if (Node* n = pick(); n && n != this && n->parent()) {
          // Immediate removal of another node, mid-pass.
          if (!n->is_ancestor_of(this)) n->parent()->remove_child(n).reset();
        }
        break;
      case 4:
        // Moving an ancestor under this node would close a loop in the tree.
        if (Node* n = pick(); n && n != this && !n->is_ancestor_of(this) && n->parent()) n->reparent(this);
        break;
      case 5:
        if (parent() && parent()->child_count() > 1) parent()->move_child(this, 0);
        break;
      case 6: {
        auto tween = create_tween();
        tween->tween_property(this, "position", Vec2{1, 1}, 0.05);
        Node* other = pick();
        if (other && dynamic_cast<Node2D*>(other)) tween->tween_property(other, "rotation", 1.0, 0.05);
        // Holds a NodeRef, which can be tested for a node that has since died.
        tween->tween_callback([self = NodeRef<Node>(this)] {
          if (self) self->set_meta("tweened", true);
        });
        break;
      }
      case 7:
        call_deferred([this] { set_meta("deferred", true); });
        break;
      case 8:
        set_process_mode(_rng->randi_range(0, 1) ? ProcessMode::INHERIT : ProcessMode::ALWAYS);
        break;
      default:
        break;
    }
  }

  Pcg32* _rng;
  std::vector<NodeRef<Node>>* _all;
};

void check_structure(const Node& n, const SceneTree& tree) {
  for (size_t i = 0; i < n.child_count(); ++i) {
    const Node* c = n.child(static_cast<int>(i));
    ASSERT_EQ(c->parent(), &n);
    ASSERT_EQ(c->tree(), &tree);
    ASSERT_EQ(c->index(), static_cast<int>(i));
    check_structure(*c, tree);
  }
}

TEST(TreeChurn, SeededChurnKeepsTheTreeConsistent) {
  for (uint64_t seed : {1u, 2u, 3u, 4u}) {
    Pcg32 rng(seed);
    std::vector<NodeRef<Node>> all;
    // Declared after rng and all, so the nodes are destroyed before the objects they point to.
    SceneTree tree;
    size_t peak = 0;
    for (int i = 0; i < 8; ++i) all.emplace_back(tree.root().make_child<Churner>(&rng, &all));
    for (int frame = 0; frame < 200; ++frame) {
      tree.advance_frame(1.0 / 60.0);
      std::erase_if(all, [](const NodeRef<Node>& r) { return !r.alive(); });
      if (all.size() > 300) {
        // Keep it bounded: prune the oldest.
        for (size_t i = 0; i < 50; ++i)
          if (Node* n = all[i].get()) n->queue_free();
      }
      // Keeps the churn going if every node has died.
      if (all.empty()) all.emplace_back(tree.root().make_child<Churner>(&rng, &all));
      check_structure(tree.root(), tree);
      peak = std::max(peak, all.size());
      for (Node* member : tree.nodes_in_group("churn")) {
        ASSERT_TRUE(member->is_inside_tree());
        ASSERT_TRUE(member->is_in_group("churn"));
      }
    }
    // Starting from 8 nodes, a peak above 30 shows the checks ran on a tree that really grew.
    EXPECT_GT(peak, 30u) << "the churn grew the tree (seed " << seed << ")";
  }
}

}  // namespace
}  // namespace kelvari
