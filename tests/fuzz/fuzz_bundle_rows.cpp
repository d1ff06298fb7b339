// libFuzzer target: the bytes are an opponent bundle as the server or a
// damaged cache may hand it over. Its rows are read as the bundle ladder reads
// them: each row's text and document, and the ranked bracket pools. Any
// sanitizer report, or a row whose document differs from what the game's own
// reader makes of its text, is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/json_reader.h"
#include "game/online/opponent_cache.h"

namespace {

int bracket_of(int64_t mmr) { return mmr < 1200 ? 0 : mmr < 1800 ? 1 : 2; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kelvari::online::BundleRows;
  const auto rows = BundleRows::parse(std::string(reinterpret_cast<const char*>(data), size), 512, 32);
  if (!rows) return 0;
  for (size_t i = 0; i < rows->size(); ++i) {
    const kelvari::Dict& row = rows->at(i);
    if (row.is_null()) continue;  // a row its own reader refused
    // Both readers keep a repeated key's first place and last value.
    kelvari::Dict own;
    if (kelvari::read_json_bounded(rows->json(i), own, kelvari::JsonLimits::server_body()) && own != row) std::abort();
  }
  for (int bracket = 0; bracket < 3; ++bracket) (void)rows->in_bracket(bracket, bracket_of);
  return 0;
}
