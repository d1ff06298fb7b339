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

enum class Ease {
  Linear,
  SineOut,  // fast at first, settling gently: sin(t * pi / 2)
};

// A two-pole (12 dB per octave) Butterworth low-pass, used to muffle music.
class LowPassFilter final : public AudioEffect {
 public:
  // Wide open: at this cut-off the filter is inaudible at common sample rates.
  static constexpr float kOpenCutoffHz = 20500.0f;

  explicit LowPassFilter(float cutoff_hz = kOpenCutoffHz);

  // Clamped to 10 Hz .. just under half the sample rate when it is applied.
  // Stops a glide.
  void set_cutoff_hz(float hz);
  // The cut-off in use, mid-glide included.
  float cutoff_hz() const { return cutoff_.load(std::memory_order_relaxed); }

  // Moves the cut-off to `target_hz` over `seconds` of mixed audio, in steps
  // of a few milliseconds, so the sweep does not depend on the frame rate and
  // goes on while the game is paused. A new glide replaces a running one.
  void glide_cutoff_hz(float target_hz, double seconds, Ease ease = Ease::SineOut);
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
    Ease ease = Ease::SineOut;
  };

  void advance_glide(int frames, int sample_rate);
  void update_coefficients(float hz, int sample_rate);
  void filter(float* stereo, int frames);

  std::atomic<float> cutoff_;
  mutable std::mutex glide_mutex_;
  Glide glide_;
  float applied_cutoff_ = -1.0f;
  int applied_rate_ = 0;
  float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  float z1_[2] = {0, 0};
  float z2_[2] = {0, 0};
};

}  // namespace kelvari
