#pragma once
// The kit for screen tests: a headless screen harness (tree, Gui, input and the
// interface services over fake OS, display, profile and provider, on a fixed
// clock), the focus walk `reach_all`, pixel probes, and contact sheets that put
// an order's pictures side by side with their names.

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/core/os/display_services.h"
#include "engine/core/os/fake_os_services.h"
#include "engine/input/input.h"
#include "engine/render/image.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/settings/settings_manager.h"

namespace kelvari::testkit {

class FakeUserServices;
}  // namespace kelvari::testkit
namespace kelvari {
class GlRenderer;
}
namespace kelvari::testkit {

class ScreenHarness {
 public:
  ScreenHarness();
  ~ScreenHarness();

  SceneTree& tree() { return _tree; }
  Gui& gui() { return *_gui; }
  Input& input() { return _input; }
  Node& root() { return _tree.root(); }
  FakeOsServices& os() { return *_os; }
  FakeDisplayServices& display() { return _display; }
  FakeUserServices& profile() { return *_profile; }
  SettingsManager& settings() { return *_settings; }
  InputManager& input_manager() { return *_input_manager; }
  AudioManager& audio() { return *_audio; }
  Mixer& mixer() { return _mixer; }
  // Milliseconds on the fixed clock; frames move it by their delta.
  uint64_t now_ms() const { return _now_us / 1000; }

  // Frames of `delta` seconds each.
  void step(int frames = 1, double delta = 1.0 / 60.0);
  // Platform events through the input kind and the Gui, then a frame.
  void send(const InputEvent& event);
  void press_key(int32_t keycode, uint16_t modifiers = 0);
  void press_pad(PadButton button);
  void click(Vec2 canvas_point);

 private:
  uint64_t _now_us = 0;
  SceneTree _tree;
  Input _input;
  std::unique_ptr<Gui> _gui;
  Mixer _mixer;
  FakeDisplayServices _display;
  FakeOsServices* _os = nullptr;
  FakeUserServices* _profile = nullptr;
  SettingsManager* _settings = nullptr;
  InputManager* _input_manager = nullptr;
  AudioManager* _audio = nullptr;
};

// Every control focus reaches from `seed` by the four directions and next /
// previous, and the focusable visible controls under `root` it never reaches.
struct Reach {
  std::set<Control*> reached;
  std::vector<Control*> unreachable;
};
Reach reach_all(Gui& gui, Control* seed, Node& root);

// ---- Pixel probes (images read back from a canvas or a window) ----
bool differs_from_background(const Image& image, const Rect2& area, Rgba8 background, int tolerance = 8);
// The most frequent colour in the area.
Rgba8 dominant_colour(const Image& image, const Rect2& area);
// The bounding box of every pixel that differs from `background`; empty when none does.
Rect2 drawn_bounds(const Image& image, Rgba8 background, int tolerance = 8);
// The mean brightness (0..255, the channels' average) of the area's pixels; 0 for an empty area.
double mean_brightness(const Image& image, const Rect2& area);
// How many pixels differ between two images of one size, inside `area`.
int pixels_differing(const Image& a, const Image& b, const Rect2& area, int tolerance = 8);
// The bounding box of every pixel that differs between two images of one size
// (where a thing drawn in one and not the other lands); empty when none does.
Rect2 differing_bounds(const Image& a, const Image& b, int tolerance = 8);

// ---- Text that fits ----
// Every visible label and button under `root` whose text runs past its own box,
// or whose box runs past its parent's, one line each ("path: why"). Empty when
// every text fits.
std::vector<std::string> text_overflows(Node& root);
// Every pair of visible texts and buttons under `root` that cover each other
// (neither inside the other) where a box, grid or flow container sets them
// apart, as far as their clipping ancestors show them, one line each. Empty when nothing a player reads or presses sits
// on another.
std::vector<std::string> overlapping_controls(Node& root);
// Both of the above: what a widget sheet's probe reports.
std::vector<std::string> layout_faults(Node& root);

// ---- Contact sheets ----
// Saves each picture as "render_artifacts/<order>/<name>.png", then lays every
// picture of that folder out in a grid (each scaled to fit a cell, its name
// under it) and saves "render_artifacts/<order>_sheet.png" in the working
// folder, drawn with a window's renderer. Each test runs in a process of its
// own, so the sheet is built from the files, not from one process's pictures
// (a test that drew none still leaves the sheet of the others). False when no
// picture could be written or there is none to show.
bool save_contact_sheet(GlRenderer& renderer, const std::string& order,
                        const std::vector<std::pair<std::string, Image>>& pictures);

}  // namespace kelvari::testkit
