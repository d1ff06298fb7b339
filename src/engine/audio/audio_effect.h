#pragma once
// Effects in a bus's chain. The mixer runs `process` on its own thread while
// game code adjusts parameters from the main thread, so parameters are atomic
// or guarded, and an effect picks up a change at the start of its next block.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace kelvari {

class AudioEffect {
 public:
  virtual ~AudioEffect() = default;
  // Filters `frames` interleaved stereo frames in place.
  virtual void process(float* stereo, int frames, int sample_rate) = 0;
  // Forgets any history (called when the effect joins a chain).
  virtual void reset() {}
};

enum class GlideCurve {
  LINEAR,
  SINE_OUT,  // fast at first, settling gently: sin(t * pi / 2)
};

// A two-pole (12 dB per octave) Butterworth low-pass, used to muffle music.
class LowPassFilter final : public AudioEffect {
 public:
  // Wide open: at this cut-off the filter is inaudible at common sample rates.
  static constexpr float OPEN_CUTOFF_HZ = 20500.0f;

  explicit LowPassFilter(float cutoff_hz = OPEN_CUTOFF_HZ);

  // Clamped to 10 Hz .. just under half the sample rate when it is applied.
  // Stops a glide.
  void set_cutoff_hz(float hz);
  // The cut-off in use, mid-glide included.
  float cutoff_hz() const { return _cutoff.load(std::memory_order_relaxed); }

  // Moves the cut-off to `target_hz` over `seconds` of mixed audio, in steps
  // of a few milliseconds, so the sweep does not depend on the frame rate and
  // goes on while the game is paused. A new glide replaces a running one.
  void glide_cutoff_hz(float target_hz, double seconds, GlideCurve ease = GlideCurve::SINE_OUT);
  // The cut-off stays where the glide had got to.
  void stop_glide();
  bool is_gliding() const;

  void process(float* stereo, int frames, int sample_rate) override;
  void reset() override;

 private:
  struct Glide {
    bool active = false;
    float from_hz = 0.0f;
    float to_hz = 0.0f;
    double seconds = 0.0;
    int64_t elapsed_frames = 0;
    GlideCurve ease = GlideCurve::SINE_OUT;
  };

  void advance_glide(int frames, int sample_rate);
  void update_coefficients(float hz, int sample_rate);
  void filter(float* stereo, int frames);

  std::atomic<float> _cutoff;
  mutable std::mutex _glide_mutex;
  Glide _glide;
  float _applied_cutoff = -1.0f;
  int _applied_rate = 0;
  float _b0 = 1, _b1 = 0, _b2 = 0, _a1 = 0, _a2 = 0;
  float _z1[2] = {0, 0};
  float _z2[2] = {0, 0};
};

}  // namespace kelvari
