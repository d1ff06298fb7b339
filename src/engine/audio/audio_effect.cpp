#include "engine/audio/audio_effect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvari {

LowPassFilter::LowPassFilter(float cutoff_hz) : cutoff_(kOpenCutoffHz) { set_cutoff_hz(cutoff_hz); }

namespace {

// Frames between two coefficient updates during a glide (0.67 ms at 48 kHz).
constexpr int kGlideStepFrames = 32;

double eased(double t, Ease ease) { return ease == Ease::SineOut ? std::sin(t * std::numbers::pi / 2.0) : t; }

}  // namespace

void LowPassFilter::set_cutoff_hz(float hz) {
  if (std::isnan(hz)) return;
  std::lock_guard lock(glide_mutex_);
  glide_.active = false;
  cutoff_.store(hz, std::memory_order_relaxed);
}

void LowPassFilter::glide_cutoff_hz(float target_hz, double seconds, Ease ease) {
  if (std::isnan(target_hz)) return;
  if (!(seconds > 0.0)) {
    set_cutoff_hz(target_hz);
    return;
  }
  std::lock_guard lock(glide_mutex_);
  glide_ = Glide{true, cutoff_hz(), target_hz, seconds, 0, ease};
}

void LowPassFilter::stop_glide() {
  std::lock_guard lock(glide_mutex_);
  glide_.active = false;
}

bool LowPassFilter::is_gliding() const {
  std::lock_guard lock(glide_mutex_);
  return glide_.active;
}

void LowPassFilter::advance_glide(int frames, int sample_rate) {
  // Counted in whole frames so that a glide ends exactly on its last frame.
  glide_.elapsed_frames += frames;
  const double total = std::max(1.0, std::round(glide_.seconds * sample_rate));
  const double t = std::min(1.0, static_cast<double>(glide_.elapsed_frames) / total);
  const double hz = glide_.from_hz + (glide_.to_hz - glide_.from_hz) * eased(t, glide_.ease);
  cutoff_.store(t >= 1.0 ? glide_.to_hz : static_cast<float>(hz), std::memory_order_relaxed);
  if (t >= 1.0) glide_.active = false;
}

void LowPassFilter::reset() { z1_[0] = z1_[1] = z2_[0] = z2_[1] = 0.0f; }

void LowPassFilter::update_coefficients(float hz, int sample_rate) {
  applied_cutoff_ = hz;
  applied_rate_ = sample_rate;
  const double nyquist_guard = 0.49 * sample_rate;
  const double fc = std::clamp(static_cast<double>(hz), 10.0, nyquist_guard);
  const double w0 = 2.0 * std::numbers::pi * fc / sample_rate;
  const double cos_w0 = std::cos(w0);
  const double alpha = std::sin(w0) / std::numbers::sqrt2;  // sin(w0) / 2Q with Q = 1/sqrt(2)
  const double a0 = 1.0 + alpha;
  b0_ = static_cast<float>((1.0 - cos_w0) / 2.0 / a0);
  b1_ = static_cast<float>((1.0 - cos_w0) / a0);
  b2_ = b0_;
  a1_ = static_cast<float>(-2.0 * cos_w0 / a0);
  a2_ = static_cast<float>((1.0 - alpha) / a0);
}

void LowPassFilter::process(float* stereo, int frames, int sample_rate) {
  std::lock_guard lock(glide_mutex_);
  while (frames > 0) {
    const int n = glide_.active ? std::min(frames, kGlideStepFrames) : frames;
    if (glide_.active) advance_glide(n, sample_rate);
    const float hz = cutoff_.load(std::memory_order_relaxed);
    if (hz != applied_cutoff_ || sample_rate != applied_rate_) update_coefficients(hz, sample_rate);
    filter(stereo, n);
    stereo += 2 * n;
    frames -= n;
  }
}

void LowPassFilter::filter(float* stereo, int frames) {
  for (int c = 0; c < 2; ++c) {
    float z1 = z1_[c];
    float z2 = z2_[c];
    for (int i = 0; i < frames; ++i) {
      const float x = stereo[2 * i + c];
      const float y = b0_ * x + z1;
      z1 = b1_ * x - a1_ * y + z2;
      z2 = b2_ * x - a2_ * y;
      stereo[2 * i + c] = y;
    }
    // Keep denormals out of the feedback path once the input falls silent.
    z1_[c] = std::fabs(z1) < 1e-20f ? 0.0f : z1;
    z2_[c] = std::fabs(z2) < 1e-20f ? 0.0f : z2;
  }
}

}  // namespace kelvari
