#pragma once
// Opponent bundles: the pool rows of each selectable set, published as
// gzip-encoded JSON arrays that the game downloads in byte ranges. A timer
// thread rebuilds every bundle from the pool collections; each body is
// written into the data folder by temporary file and rename, and the
// published version in memory is swapped whole, so a request in progress
// keeps answering from the version it began with.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/config_file.h"
#include "engine/core/dict.h"
#include "server/record_store.h"
#include "server/schema.h"

namespace kelvari::server {

struct BundleSettings {
  // The creature sets a player may choose; each gets its casual, ranked bracket and endless bundles.
  std::vector<std::string> sets = {"starter", "harune"};
  int64_t rebuild_seconds = 600;  // 0: only when asked (tests)
  int64_t rows_per_round = 200;   // newest rows kept per bundle and round
  int64_t balance_version = 28;   // rows of this version and the one before are published
};

// The [bundles] section of the configuration file.
bool read_bundle_settings(const ConfigFile& file, BundleSettings& out, std::string& error);

struct PublishedBundle {
  std::string name;
  std::string encoded;  // gzip, as stored and as ranges address it
  std::string decoded;  // for clients that do not take gzip
  std::string etag;     // strong, quoted: the SHA-256 of `encoded`
};

class BundlePublisher {
 public:
  static constexpr int BRACKETS = 9;

  BundlePublisher(BundleSettings settings, RecordStore& store, const Schema& schema, std::filesystem::path folder);
  ~BundlePublisher();
  BundlePublisher(const BundlePublisher&) = delete;
  BundlePublisher& operator=(const BundlePublisher&) = delete;

  // True for a bundle or set name made of [a-z0-9_] only.
  static bool is_safe_name(std::string_view name);
  static int bracket_for_mmr(int64_t mmr);
  // Every bundle name of one set, casual first.
  static std::vector<std::string> names_for_set(const std::string& set_id);

  // Takes in the bundles of an earlier run from the folder, so they are
  // served before the first rebuild ends.
  void load_published();
  // Builds every bundle now. False (with `error`) when the pools cannot be
  // read; what was published stays.
  bool rebuild(std::string& error);
  // The timer thread: a rebuild at once, then every `rebuild_seconds`.
  void start();
  void stop();

  // The published version of a bundle, or nothing for an unknown name.
  std::shared_ptr<const PublishedBundle> find(std::string_view name) const;
  const std::filesystem::path& folder() const { return _folder; }
  // Serves `encoded` (gzip bytes, not checked) under `name` until the next
  // rebuild: for tests and benchmarks of hostile or large bodies.
  void put_encoded(const std::string& name, std::string encoded);
  int64_t rebuilds() const;

 private:
  bool read_pool(const char* collection, const std::string& set_id, std::vector<Dict>& out, std::string& error);
  void publish(const std::string& name, const Dict& rows);

  BundleSettings _settings;
  RecordStore& _store;
  const Schema& _schema;
  std::filesystem::path _folder;

  mutable std::mutex _mutex;  // guards the published map
  std::map<std::string, std::shared_ptr<const PublishedBundle>, std::less<>> _published;
  int64_t _rebuilds = 0;

  std::mutex _build_mutex;  // one rebuild at a time
  std::mutex _timer_mutex;
  std::condition_variable _timer_wake;
  bool _stopping = false;
  std::thread _timer;
};

}  // namespace kelvari::server
