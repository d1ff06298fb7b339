#pragma once
// A Kelvari server in a child process for the server benchmarks: its CPU time
// and memory can be read apart from the load client's, and the parent stops
// it by closing a pipe. On PostgreSQL it serves a fresh database of the
// benchmarks' own durable cluster (fsync and synchronous_commit on).

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>

#include "engine/core/dict.h"

namespace kelvari::server {
class KelvariServer;
struct ServerConfig;
}  // namespace kelvari::server

namespace kelvari::bench {

enum class Store { SQLITE, POSTGRESQL };

// A team the upload route takes: six slots, one creature of a species and a
// trainer the content holds.
Dict playable_team_data();

// User plus system CPU seconds of one process so far (0 when it is gone).
double process_cpu_seconds(int pid);

class ChildServer {
 public:
  struct Options {
    Store store = Store::SQLITE;
    // Held to the first `cores` cores (0: wherever the system puts it).
    int cores = 0;
    // Changes the configuration before the server opens.
    std::function<void(server::ServerConfig&)> configure;
    // Runs in the child once the server is open, before it serves; false stops it.
    std::function<bool(server::KelvariServer&)> prepare;
  };

  explicit ChildServer(Options options);
  ~ChildServer();
  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;

  // 0 when the server did not start (no PostgreSQL, a failed preparation).
  int port() const { return _port; }
  pid_t pid() const { return _pid; }
  // User plus system CPU seconds the server has used so far.
  double cpu_seconds() const { return process_cpu_seconds(_pid); }
  // PostgreSQL's, per process (empty on the embedded store).
  std::map<int, double> database_cpu() const;
  // Resident size and resident peak, from the child's /proc status.
  int64_t resident_kib() const;
  int64_t peak_kib() const;
  // The resident peak starts again from the resident size now.
  void reset_peak() const;

 private:
  std::string _postgres;
  int _postmaster = 0;
  std::string _dir;
  pid_t _pid = -1;
  int _port = 0;
  int _stop_fd = -1;
};

}  // namespace kelvari::bench
