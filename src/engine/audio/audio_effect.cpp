/*
 * Runs a stereo low-pass filter whose cut-off can be set or swept while sound is playing. The
 * setters store a cut-off or a glide, and process picks it up, works out new coefficients when
 * needed and filters in place. One mutex guards the glide and is held for a whole process call, so
 * a setter may wait for the current block to finish. The cut-off itself is atomic and can be read
 * without the lock.
 */
#include "engine/audio/audio_effect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvari {

// Starts wide open, so a NaN argument, which the setter ignores, still leaves a usable cut-off.
LowPassFilter::LowPassFilter(float cutoff_hz) : _cutoff(OPEN_CUTOFF_HZ) { set_cutoff_hz(cutoff_hz); }

namespace {

// Frames between two coefficient updates during a glide (0.67 ms at 48 kHz).
constexpr int GLIDE_STEP_FRAMES = 32;

double eased(double t, GlideCurve ease) {
  return ease == GlideCurve::SINE_OUT ? std::sin(t * std::numbers::pi / 2.0) : t;
}

}  // namespace

void LowPassFilter::set_cutoff_hz(float hz) {
  // A NaN would spread into the coefficients and from there into the filter's history.
  if (std::isnan(hz)) return;
  std::lock_guard lock(_glide_mutex);
  _glide.active = false;
  _cutoff.store(hz, std::memory_order_relaxed);
}

void LowPassFilter::glide_cutoff_hz(float target_hz, double seconds, GlideCurve ease) {
  if (std::isnan(target_hz)) return;
  // Also catches NaN. The setter takes the mutex itself, so it has to be called before the lock
  // below or it would deadlock.
  if (!(seconds > 0.0)) {
    set_cutoff_hz(target_hz);
    return;
  }
  std::lock_guard lock(_glide_mutex);
  // Starts from the cut-off in use, so replacing a running glide causes no jump.
  _glide = Glide{true, cutoff_hz(), target_hz, seconds, 0, ease};
}

void LowPassFilter::stop_glide() {
  std::lock_guard lock(_glide_mutex);
  _glide.active = false;
}

bool LowPassFilter::is_gliding() const {
  std::lock_guard lock(_glide_mutex);
  return _glide.active;
}

// Called with the mutex held. For a 0.1 s glide at 48 kHz the total is 4800 frames; after 2400 of
// them t is 0.5, and SINE_OUT has covered about 71 percent of the way.
void LowPassFilter::advance_glide(int frames, int sample_rate) {
  // Counted in whole frames so that a glide ends exactly on its last frame.
  _glide.elapsed_frames += frames;
  const double total = std::max(1.0, std::round(_glide.seconds * sample_rate));
  const double t = std::min(1.0, static_cast<double>(_glide.elapsed_frames) / total);
  const double hz = _glide.from_hz + (_glide.to_hz - _glide.from_hz) * eased(t, _glide.ease);
  // The last step stores the target itself, free of rounding error.
  _cutoff.store(t >= 1.0 ? _glide.to_hz : static_cast<float>(hz), std::memory_order_relaxed);
  if (t >= 1.0) _glide.active = false;
}

void LowPassFilter::reset() { _z1[0] = _z1[1] = _z2[0] = _z2[1] = 0.0f; }

void LowPassFilter::update_coefficients(float hz, int sample_rate) {
  // Keeps the requested value, not the clamped one, since process compares it with the request and
  // would otherwise recompute on every pass.
  _applied_cutoff = hz;
  _applied_rate = sample_rate;
  // Stays below half the sample rate, where the filter would stop being stable. At 22050 Hz the
  // limit is 10804.5 Hz, so the open setting is clamped there.
  const double nyquist_guard = 0.49 * sample_rate;
  const double fc = std::clamp(static_cast<double>(hz), 10.0, nyquist_guard);
  const double w0 = 2.0 * std::numbers::pi * fc / sample_rate;
  const double cos_w0 = std::cos(w0);
  const double alpha = std::sin(w0) / std::numbers::sqrt2;  // sin(w0) / 2Q with Q = 1/sqrt(2)
  const double a0 = 1.0 + alpha;
  _b0 = static_cast<float>((1.0 - cos_w0) / 2.0 / a0);
  _b1 = static_cast<float>((1.0 - cos_w0) / a0);
  _b2 = _b0;
  _a1 = static_cast<float>(-2.0 * cos_w0 / a0);
  _a2 = static_cast<float>((1.0 - alpha) / a0);
}

void LowPassFilter::process(float* stereo, int frames, int sample_rate) {
  std::lock_guard lock(_glide_mutex);
  while (frames > 0) {
    // A glide cuts the block into short runs, so 100 frames go as 32, 32, 32 and 4. Once it ends,
    // the rest is filtered in one run.
    const int n = _glide.active ? std::min(frames, GLIDE_STEP_FRAMES) : frames;
    if (_glide.active) advance_glide(n, sample_rate);
    const float hz = _cutoff.load(std::memory_order_relaxed);
    if (hz != _applied_cutoff || sample_rate != _applied_rate) update_coefficients(hz, sample_rate);
    filter(stereo, n);
    stereo += 2 * n;
    frames -= n;
  }
}

// Each channel has its own history, carried from run to run so that block borders are not heard.
void LowPassFilter::filter(float* stereo, int frames) {
  for (int c = 0; c < 2; ++c) {
    float z1 = _z1[c];
    float z2 = _z2[c];
    for (int i = 0; i < frames; ++i) {
      const float x = stereo[2 * i + c];
      const float y = _b0 * x + z1;
      z1 = _b1 * x - _a1 * y + z2;
      z2 = _b2 * x - _a2 * y;
      stereo[2 * i + c] = y;
    }
    // Keep denormals out of the feedback path once the input falls silent.
    _z1[c] = std::fabs(z1) < 1e-20f ? 0.0f : z1;
    _z2[c] = std::fabs(z2) < 1e-20f ? 0.0f : z2;
  }
}

}  // namespace kelvari
