#pragma once
// A screen harness with a small content database of sets (three offered in
// the picker, one hidden), the signal hub and the title panels' texts.

#include <memory>
#include <string>

#include "engine/core/files.h"
#include "game/services/fake_services.h"
#include "support/screens/screen_kit.h"
#include "support/temp_dir.h"

namespace kelvari::testkit {

class TitleScreen {
 public:
  explicit TitleScreen(bool touch_switch = false);
  ~TitleScreen();

  TempDir dir;
  std::unique_ptr<ScreenHarness> h;

  FakeUserServices& profile() { return h->profile(); }
  SettingsManager& settings() { return *SettingsManager::find(); }
  Control* focus() { return h->gui().focus_owner(); }
  // Becomes a controller user (a pad press that nothing handles) or a pointer user.
  void use_controller();
  void use_pointer();
};

}  // namespace kelvari::testkit
