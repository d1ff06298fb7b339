#include "engine/audio/audio_effect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvari {

LowPassFilter::LowPassFilter(float cutoff_hz) : cutoff_(kOpenCutoffHz) { set_cutoff_hz(cutoff_hz); }

void LowPassFilter::set_cutoff_hz(float hz) {
  if (std::isnan(hz)) return;
  cutoff_.store(hz, std::memory_order_relaxed);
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
  const float hz = cutoff_.load(std::memory_order_relaxed);
  if (hz != applied_cutoff_ || sample_rate != applied_rate_) update_coefficients(hz, sample_rate);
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
