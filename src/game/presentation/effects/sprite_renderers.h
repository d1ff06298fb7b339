#pragma once
// Three sprite renderers: a shield flash over a creature, a melee swing arc in
// front of an attacker turned toward its target, and the icons of trinkets
// granted in battle, which rise one after another above the creature that got
// them and stand still while the battle is paused.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/signal.h"
#include "engine/scene/canvas_item.h"
#include "game/presentation/effects/effect_item.h"
#include "game/presentation/effects/keyframes.h"
#include "game/presentation/effects/pooled_renderer.h"

namespace kelvari::effects {

class ShieldFXRenderer : public Node2D {
  KELVARI_NODE(ShieldFXRenderer, Node2D)

 public:
  static constexpr double DURATION = 0.4;
  static constexpr StepKey FRAME_KEYS[] = {{0.0, 0}, {0.077, 1}, {0.15, 2}, {0.225, 3}};
  // A quick swell past full size and back; sampled only until its last key.
  static constexpr LinearTable<double, 3> SCALE_KEYS{{{0.0, 0.8, SegmentEase{Trans::QUAD, Ease::OUT}},
                                                      {0.05, 1.3, SegmentEase{Trans::QUAD, Ease::IN_OUT}},
                                                      {0.1, 1.0}},
                                                     1.0};
  static constexpr double SCALE_END = 0.1;
  static constexpr double FADE_START = 0.308;
  static constexpr double FADE_END = 0.385;
  static constexpr int HFRAMES = 4;
  static constexpr int POOL_SIZE = 30;
  static constexpr int Z_INDEX = 20;
  static constexpr std::string_view SHEET = "art/effects/shield.png";
  static constexpr std::string_view SFX = "audio/sfx/earth_shield.json";

  struct Flash {
    EffectItem* ci = nullptr;
    Vec2 pos;
    double elapsed = 0;
  };

  ShieldFXRenderer();
  void play(Vec2 pos);
  Signal<> fx_finished;

  const std::vector<Flash>& active() const { return _active_fx; }
  size_t pooled() const { return _pool.idle(); }
  static double scale_at(double t);
  static double alpha_at(double t);

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  ItemPool _pool;
  std::vector<Flash> _active_fx;
  std::shared_ptr<Texture> _texture;
  std::shared_ptr<SoundEffect> _sfx;
  bool _started = false;
};

class SwingFXRenderer : public Node2D {
  KELVARI_NODE(SwingFXRenderer, Node2D)

 public:
  static constexpr double DURATION = 0.15;
  static constexpr StepKey FRAME_KEYS[] = {{0.0, 0}, {0.05, 1}, {0.1, 2}};
  // The arc's centre lies this far ahead of the attacker along the swing.
  static constexpr Vec2 SPRITE_OFFSET{48, 0};
  static constexpr double SCALE_MIN = 0.9, SCALE_MAX = 1.1;
  static constexpr int POOL_SIZE = 30;
  static constexpr int Z_INDEX = 20;

  struct FxType {
    std::shared_ptr<Texture> texture;
    int hframes = 1;
    int frame_width = 0;
    int frame_height = 0;
  };
  struct Swing {
    std::string key;
    EffectItem* ci = nullptr;
    Vec2 pos;
    double rotation = 0;
    double scale = 1;
    double elapsed = 0;
    std::shared_ptr<const FxType> config;
  };

  SwingFXRenderer();
  void play(Vec2 start_pos, Vec2 target_pos, std::string_view fx_key = "normal");
  void register_fx(const std::string& key, std::shared_ptr<Texture> texture, int hframes);
  bool has_fx(std::string_view key) const;
  Signal<> fx_finished;

  const std::vector<Swing>& active() const { return _active_fx; }
  std::vector<Swing>& active_for_test() { return _active_fx; }
  size_t pooled() const { return _pool.idle(); }

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  ItemPool _pool;
  std::vector<Swing> _active_fx;
  std::map<std::string, std::shared_ptr<const FxType>, std::less<>> _fx_types;
  bool _started = false;
};

class TrinketGrantRenderer : public Node2D {
  KELVARI_NODE(TrinketGrantRenderer, Node2D)

 public:
  static constexpr double DURATION = 1.1;
  static constexpr double SPAWN_OFFSET_Y = -20.0;
  static constexpr double DRIFT_DISTANCE = 16.0;
  static constexpr double FADE_START = 0.55;  // of the life
  static constexpr double SCALE_START = 1.4, SCALE_PEAK = 1.5, SCALE_REST = 1.0;
  static constexpr double SCALE_UP_TIME = 0.05, SCALE_DOWN_TIME = 0.1;
  static constexpr double STAGGER = 0.2;
  static constexpr int BASE_Z = 50;  // above every other effect (20 to 22)
  static constexpr int POOL_SIZE = 16;
  static constexpr std::string_view SFX = "audio/sfx/trinket_gained.json";

  struct Floater {
    EffectItem* ci = nullptr;
    Vec2 pos;
    std::shared_ptr<Texture> texture;
    double elapsed = 0;
  };
  struct Waiting {
    Vec2 pos;
    std::shared_ptr<Texture> texture;
  };

  TrinketGrantRenderer();
  // Queues a floater; a null texture is ignored.
  void play(Vec2 pos, std::shared_ptr<Texture> texture);
  // Drops the queue; shown floaters go on.
  void cancel_pending();
  // Unpauses, drops the queue and takes every shown floater away (no finished signal).
  void flush();
  void set_paused(bool paused) { _paused = paused; }
  bool paused() const { return _paused; }
  Signal<> fx_finished;

  const std::vector<Floater>& active() const { return _active_fx; }
  size_t queued() const { return _spawn_queue.size(); }
  size_t pooled() const { return _pool.idle(); }
  int z_counter() const { return _z_counter; }
  static double height_at(double t);
  static double scale_at(double t);
  static double alpha_at(double t);

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  void spawn(Waiting w);

  ItemPool _pool;
  std::vector<Floater> _active_fx;
  std::vector<Waiting> _spawn_queue;  // first in, first out; short, so taken from the front
  double _stagger_timer = 0;
  int _z_counter = 0;
  bool _paused = false;
  std::shared_ptr<SoundEffect> _gain_sfx;
  bool _started = false;
};

}  // namespace kelvari::effects
