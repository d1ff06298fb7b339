#pragma once
// Whether a finished run's record is borne out by what the server saw of the
// run: the ledger snapshots it kept while the run was played (or, for a run
// begun offline, the per-round trail the record carries), and the record's
// own numbers. Refusals are one word, as the settle route answers them.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "server/record_store.h"
#include "server/schema.h"

namespace kelvari {
class GameDatabase;
}

namespace kelvari::server {

inline constexpr const char* NO_LEDGER = "no_ledger";
inline constexpr const char* LEDGER_MISMATCH = "ledger_mismatch";
inline constexpr const char* UNTRUSTED = "untrusted";
inline constexpr const char* BAD_RECORD = "bad_record";
inline constexpr const char* WRONG_VERSION = "version";
inline constexpr const char* ENDLESS = "endless";

// What the server holds of one run.
struct RunEvidence {
  // Snapshots oldest first, each with "_round", "_wins", "_lives" where known.
  std::vector<Dict> snapshots;
  bool from_trail = false;  // taken from the record's offline trail
  // The run's last reported numbers: the live ledger row, or the closing
  // mark its delete left ({} when neither exists).
  Dict last = Dict::object();
  bool untrusted = false;
};

// Reads the ledger row, its closing mark and its history (in the caller's
// unit of work). Nothing found leaves `out` empty.
StoreStatus read_run_evidence(RecordStore& store, const Schema& schema, const std::string& user_id,
                              const std::string& run_id, RunEvidence& out);

// The same reads as part of a caller's batch: `run` selects the run's rows
// (user_id and run_id) and must outlive the batch.
struct EvidenceReads {
  size_t ledger = SIZE_MAX;
  size_t history = SIZE_MAX;
};
EvidenceReads add_run_evidence_reads(const Schema& schema, const FilterNode& run, std::vector<BatchRead>& reads);
StoreStatus take_run_evidence(std::vector<BatchRead>& reads, const EvidenceReads& at, RunEvidence& out);

// The record's own consistency: "" or BAD_RECORD (or ENDLESS).
std::string check_record_shape(const Dict& record);

// The ledger checks of a ranked record: "" or the refusal.
std::string check_against_ledger(const Dict& record, RunEvidence evidence, const GameDatabase& db);

}  // namespace kelvari::server
