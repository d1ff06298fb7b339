#pragma once
// Puts a scene tree on a window: at the tree's drawing step of every frame it draws the
// tree on the canvas and presents it. A capture asked for during a frame is taken after
// that frame is drawn (so a screenshot shows the frame the player saw).

#include <functional>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/render/window.h"
#include "engine/scene/scene_tree.h"

namespace kelvari {

class ScenePresenter {
 public:
  ScenePresenter(SceneTree& tree, Window& window);
  ~ScenePresenter();
  ScenePresenter(const ScenePresenter&) = delete;
  ScenePresenter& operator=(const ScenePresenter&) = delete;

  void set_clear_color(const Color& c) { _clear = c; }
  // Presenting can be left to the caller (tests read frames back without swapping).
  void set_present(bool on) { _present = on; }

  // Saves the next drawn frame as a PNG; `done` gets whether the file was written.
  void capture_next_frame(std::string png_path, std::function<void(bool)> done = {});
  const DrawList& last_list() const { return _list; }

 private:
  void draw_frame();

  SceneTree& _tree;
  Window& _window;
  DrawList _list;
  DrawList _overlay;  // the window-overlay layers, in window pixels
  Color _clear{0.054902, 0.054902, 0.054902, 1};
  bool _present = true;
  struct Request {
    std::string path;
    std::function<void(bool)> done;
  };
  std::vector<Request> _captures;
  ScopedConnection _connection;
};

}  // namespace kelvari
