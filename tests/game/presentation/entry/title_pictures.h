#pragma once
// The picture suites of the entry scene and the title: the canvas of the
// game's window, the title's dark cover behind every shot, and the shot that
// draws the world's tree into the suite's contact sheet.

#include <string>

#include "game/presentation/picture_window.h"
#include "title_world.h"

namespace kelvari::testkit {

template <class Suite>
class TitleShotSuite : public presentationtest::PictureSuite<Suite> {
  using Base = presentationtest::PictureSuite<Suite>;

 public:
  static constexpr int WIDTH = 640;
  static constexpr int HEIGHT = 360;
  static constexpr ScaleMode SCALE = WindowOptions{}.scale;

 protected:
  static constexpr Rgba8 COVER{14, 14, 14, 255};
  static Image shot(EntryWorld& w, const std::string& name) {
    return presentationtest::capture_shot(*Base::window, w.h.root(), COVER, name, Base::sheet);
  }
};

}  // namespace kelvari::testkit
