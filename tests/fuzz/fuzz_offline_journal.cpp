// libFuzzer target: the bytes are an offline journal file as a damaged disk or
// an edited file may leave it. It is read as the game reads it, and what it
// kept must write out and read back as the same journal. Any sanitizer report
// or a journal that changes on the way round is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/json_reader.h"
#include "game/storage/offline_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvari;
  Dict parsed;
  if (!read_json_bounded(std::string_view(reinterpret_cast<const char*>(data), size), parsed, JsonLimits::run_save()))
    return 0;
  const OfflineJournal journal = OfflineJournal::from_dictionary(parsed);
  const Dict written = journal.to_dictionary("owner");
  const OfflineJournal again = OfflineJournal::from_dictionary(written);
  if (again.to_dictionary("owner") != written) std::abort();
  for (const Dict& record : journal.records)
    if (record.is_object()) (void)journal.holds_run(dict_str(record, "run_id"));
  return 0;
}
