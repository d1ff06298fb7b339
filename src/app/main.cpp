// The game's entry point. Until the screens exist it starts the core services,
// reports what it loaded and exits cleanly.

#include <cstdio>
#include <string>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/translation.h"

int main(int argc, char** argv) {
  using namespace kelvari;
  (void)argc;
  (void)argv;
  Translation::instance().load();
  log_info("Kelvari", "content folder " + content_dir().string());
  log_info("Kelvari", "user data folder " + user_data_dir().string());
  log_info("Kelvari", "core started; the game screens are not built yet, exiting");
  return 0;
}
