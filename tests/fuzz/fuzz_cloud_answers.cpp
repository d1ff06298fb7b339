// libFuzzer target: the bytes are an answer of our server, read as the cloud
// provider reads its answers: the bounded reader first, then the rows of a
// list as saves, profiles, pool boards and their times. Any sanitizer report
// is a finding.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/online/opponent_choice.h"
#include "game/online/opponent_ladder.h"
#include "game/online/pocketbase_provider.h"
#include "game/online/server_body.h"
#include "game/profile/user_data.h"
#include "game/run/run_data.h"

namespace {

struct World {
  World() {
    kelvari::set_console_log_level(kelvari::LogLevel::ERROR);
    kelvari::services().create<kelvari::GameDatabase>(kelvari::content_dir());
  }
};

void read_row(const kelvari::Dict& row) {
  using namespace kelvari;
  const Dict* updated = dict_get(row, "updated");
  (void)online::PocketbaseProvider::parse_row_time(updated ? *updated : Dict());
  (void)online::OpponentLadder::_row_in_set(row, "starter");
  const Dict team = dict_object(row, "team_data");
  if (online::matchmaking::row_reconstructs_fully(team)) (void)RunData::from_dictionary(team);
  (void)RunData::from_dictionary(dict_object(row, "run_data"));
  (void)UserData::from_dictionary(dict_object(row, "user_data"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  kelvari::Dict answer;
  if (!kelvari::online::read_server_body(std::string_view(reinterpret_cast<const char*>(data), size), answer)) return 0;
  const kelvari::Dict* items = answer.is_object() ? kelvari::dict_get(answer, "items") : nullptr;
  if (items && items->is_array()) {
    for (const kelvari::Dict& row : *items) read_row(row);
  } else {
    read_row(answer);
  }
  return 0;
}
