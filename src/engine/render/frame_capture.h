#pragma once
// A screen's request for a picture of the frame as drawn: the screen asks, the
// program that draws the frames answers after its next draw (before the
// frame is shown), and the screen takes the picture a frame later. The host
// keeps one in the service registry; tests answer it themselves.

#include <optional>
#include <utility>

#include "engine/render/image.h"

namespace kelvari {

class FrameCapture {
 public:
  // The next frame drawn is to be captured.
  void request() {
    _wanted = true;
    _picture.reset();
  }
  bool wanted() const { return _wanted; }
  // The drawer's answer (an empty image when the frame could not be read).
  void fulfil(Image picture) {
    _wanted = false;
    _picture = std::move(picture);
  }
  // The answer once given; nothing while it is still due.
  std::optional<Image> take() { return std::exchange(_picture, std::nullopt); }
  // Forgets a request no longer wanted.
  void cancel() { _wanted = false; }

 private:
  bool _wanted = false;
  std::optional<Image> _picture;
};

}  // namespace kelvari
