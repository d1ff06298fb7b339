#pragma once
// Effects in a bus's chain. The mixer runs `process` on its own thread while
// game code adjusts parameters from the main thread, so parameters are atomic
// and an effect picks up a change at the start of its next block.

#include <atomic>

namespace kelvari {

class AudioEffect {
 public:
  virtual ~AudioEffect() = default;
  // Filters `frames` interleaved stereo frames in place.
  virtual void process(float* stereo, int frames, int sample_rate) = 0;
  // Forgets any history (called when the effect joins a chain).
  virtual void reset() {}
};

// A two-pole (12 dB per octave) Butterworth low-pass, used to muffle music.
class LowPassFilter final : public AudioEffect {
 public:
  // Wide open: at this cut-off the filter is inaudible at common sample rates.
  static constexpr float kOpenCutoffHz = 20500.0f;

  explicit LowPassFilter(float cutoff_hz = kOpenCutoffHz);

  // Clamped to 10 Hz .. just under half the sample rate when it is applied.
  void set_cutoff_hz(float hz);
  float cutoff_hz() const { return cutoff_.load(std::memory_order_relaxed); }

  void process(float* stereo, int frames, int sample_rate) override;
  void reset() override;

 private:
  void update_coefficients(float hz, int sample_rate);

  std::atomic<float> cutoff_;
  float applied_cutoff_ = -1.0f;
  int applied_rate_ = 0;
  float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  float z1_[2] = {0, 0};
  float z2_[2] = {0, 0};
};

}  // namespace kelvari
