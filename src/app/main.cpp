// The game's entry point. Until the screens exist it creates the services that
// are built so far, in start-up order, reports what it loaded and exits cleanly.

#include <string>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/presentation/resource_loader/global_resource_loader.h"
#include "game/profile/user_manager.h"
#include "game/services/signal_bus.h"

int main(int argc, char** argv) {
  using namespace kelvari;
  (void)argc;
  (void)argv;
  Translation::instance().load();
  services().create<SignalBus>();
  const GameDatabase& db = services().create<GameDatabase>();
  services().create<GlobalResourceLoader>();
  services().provide<UserServices>(std::make_unique<UserManager>());
  log_info("Kelvari", "content folder " + content_dir().string() + " (" + std::to_string(db.get_all_species().size()) +
                          " species, " + std::to_string(db.load_problems().size()) + " problems)");
  log_info("Kelvari", "user data folder " + user_data_dir().string());
  log_info("Kelvari", "core started; the game screens are not built yet, exiting");
  services().reset();
  return 0;
}
