// The system clipboard through SDL (it needs the video subsystem, so a window):
// what the game copies reaches other programs, and what they copy pastes in.

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../render/gl_fixture.h"
#include "engine/core/services.h"
#include "engine/input/input.h"
#include "engine/input/sdl_os_services.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "engine/ui/line_edit.h"

namespace kelvari {
namespace {

// Every test program under one display shares its clipboard, and the test runner
// starts them side by side: each case holds a lock for the display so another
// program's copy cannot land between this one's copy and its paste.
class SystemClipboardTest : public testing::GlTest {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    std::string name = display ? display : "none";
    for (char& c : name)
      if (c == '/' || c == ':') c = '_';
    lock_fd_ = ::open(("/tmp/kelvari-clipboard-" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_EX);
    testing::GlTest::SetUp();
  }
  void TearDown() override {
    testing::GlTest::TearDown();
    if (lock_fd_ >= 0) ::close(lock_fd_);
  }

 private:
  int lock_fd_ = -1;
};

std::string sdl_clipboard() {
  char* t = SDL_GetClipboardText();
  std::string s = t ? t : "";
  SDL_free(t);
  return s;
}

TEST_F(SystemClipboardTest, CopiesReachOtherProgramsAndTheirsPasteIn) {
  SdlOsServices os;
  const std::string text = "Kelvari \xE3\x80\x8C\xE6\xB0\xB7\xE3\x80\x8D \xED\x95\x9C";  // with CJK and Hangul
  os.set_clipboard_text(text);
  EXPECT_EQ(sdl_clipboard(), text);
  ASSERT_EQ(SDL_SetClipboardText("copied elsewhere"), 0) << SDL_GetError();
  EXPECT_EQ(os.clipboard_text(), "copied elsewhere");
}

TEST_F(SystemClipboardTest, ALineEditCopiesAndPastesThroughIt) {
  services().provide<OsServices>(std::make_unique<SdlOsServices>());
  SceneTree tree;
  Input input;
  Gui gui(tree, &input);
  auto* edit = tree.root().make_child<LineEdit>();
  edit->set_rect({10, 10, 200, 24});
  edit->grab_focus();
  edit->set_text("frost moth");
  edit->select(0, 5);
  gui.handle_platform_event(InputEvent::key(SDLK_c, true, 0, MOD_CTRL));
  EXPECT_EQ(sdl_clipboard(), "frost");

  ASSERT_EQ(SDL_SetClipboardText("ember"), 0) << SDL_GetError();
  gui.handle_platform_event(InputEvent::key(SDLK_v, true, 0, MOD_CTRL));
  EXPECT_EQ(edit->text(), "ember moth");
}

}  // namespace
}  // namespace kelvari
