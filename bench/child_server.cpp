#include "child_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/http_server.h"
#include "server/pg_cluster.h"
#include "server/server_config.h"

namespace kelvari::bench {
namespace {

// The fields of a process's /proc stat line from its state on (field 3);
// "" when it is gone. A process may end between the open and the read,
// which a stream would throw for.
std::string proc_stat_fields(int pid) {
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buffer[1024];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  const std::string text = got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "";
  // The name before it is in parentheses and may hold spaces.
  const size_t name_end = text.rfind(')');
  return name_end == std::string::npos || name_end + 2 > text.size() ? "" : text.substr(name_end + 2);
}

int parent_of(int pid) {
  const std::string text = proc_stat_fields(pid);
  if (text.empty()) return 0;
  std::istringstream fields(text);
  std::string state;
  int parent = 0;
  fields >> state >> parent;
  return parent;
}

int64_t status_kib(int pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::atoll(line.c_str() + field.size() + 1);
  return 0;
}

// A database of the benchmarks' own durable cluster ("" when there is none).
std::string bench_database(int& postmaster) {
  static std::string why;
  static testkit::PgCluster* cluster = testkit::PgCluster::start_durable(why);
  if (!cluster) return "";
  postmaster = cluster->postmaster_pid();
  return cluster->create_database();
}

}  // namespace

Dict playable_team_data() {
  Dict board = Dict::array({Dict{{"species_id", "magmite"}, {"level", 2}, {"is_shiny", false}}, Dict::object(),
                            Dict::object(), Dict::object(), Dict::object(), Dict::object()});
  return Dict{{"trainer_id", "lass"},
              {"trinket_ids", Dict::array()},
              {"used_trinket_ids", Dict::array()},
              {"mask_trainer_choices", Dict::array()},
              {"run_blackboard", Dict::object()},
              {"wins", 3},
              {"lives_lost", 1},
              {"shop_rank", 2},
              {"board", std::move(board)}};
}

double process_cpu_seconds(int pid) {
  const std::string text = proc_stat_fields(pid);
  if (text.empty()) return 0;
  std::istringstream fields(text);
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;  // fields 3..13
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

ChildServer::ChildServer(Options options) {
  if (options.store == Store::POSTGRESQL && (_postgres = bench_database(_postmaster)).empty()) return;
  char pattern[] = "/tmp/kelvari_bench_XXXXXX";
  if (!mkdtemp(pattern)) return;
  _dir = pattern;
  // Close-on-exec and closed in every later child: a second server forked
  // while this one runs must not hold this one's stop pipe open, or closing
  // it would never stop this one.
  int port_pipe[2], stop_pipe[2];
  if (pipe2(port_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(stop_pipe, O_CLOEXEC) != 0) {
    close(port_pipe[0]);
    close(port_pipe[1]);
    return;
  }
  _pid = fork();
  if (_pid == 0) {
    close(port_pipe[0]);
    close(stop_pipe[1]);
    if (!freopen("/dev/null", "w", stdout)) _exit(3);
    if (options.cores > 0) {
      cpu_set_t cores;
      CPU_ZERO(&cores);
      for (int i = 0; i < options.cores; ++i) CPU_SET(i, &cores);
      sched_setaffinity(0, sizeof cores, &cores);
    }
    server::ServerConfig config;
    config.port = 0;
    config.data_dir = _dir;
    config.password_cost = {1, 8};
    // The opponent bundles are published by the preparation when a benchmark
    // needs them, not by their timer inside a measured window.
    config.bundles.rebuild_seconds = 0;
    if (!_postgres.empty()) {
      config.storage_kind = "postgresql";
      config.postgres = _postgres;
    }
    if (options.configure) options.configure(config);
    server::KelvariServer srv(config);
    std::string error;
    if (!srv.open(error)) _exit(1);
    if (options.prepare && !options.prepare(srv)) _exit(4);
    int port = srv.port();
    if (write(port_pipe[1], &port, sizeof port) != sizeof port) _exit(2);
    close(port_pipe[1]);
    std::thread watcher([&] {
      char byte;
      while (read(stop_pipe[0], &byte, 1) > 0) {
      }
      srv.stop();
    });
    srv.run();
    watcher.join();
    _exit(0);
  }
  close(port_pipe[1]);
  close(stop_pipe[0]);
  if (_pid < 0) {
    close(port_pipe[0]);
    close(stop_pipe[1]);
    return;
  }
  _stop_fd = stop_pipe[1];
  if (read(port_pipe[0], &_port, sizeof _port) != sizeof _port) _port = 0;
  close(port_pipe[0]);
}

ChildServer::~ChildServer() {
  if (_stop_fd >= 0) close(_stop_fd);
  if (_pid > 0) waitpid(_pid, nullptr, 0);
  std::error_code ec;
  if (!_dir.empty()) std::filesystem::remove_all(_dir, ec);
}

std::map<int, double> ChildServer::database_cpu() const {
  std::map<int, double> out;
  if (_postmaster <= 0) return out;
  out[_postmaster] = process_cpu_seconds(_postmaster);
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const int pid = std::atoi(entry->d_name);
      if (pid > 0 && parent_of(pid) == _postmaster) out[pid] = process_cpu_seconds(pid);
    }
    closedir(proc);
  }
  return out;
}

int64_t ChildServer::resident_kib() const { return status_kib(_pid, "VmRSS"); }
int64_t ChildServer::peak_kib() const { return status_kib(_pid, "VmHWM"); }
void ChildServer::reset_peak() const { std::ofstream("/proc/" + std::to_string(_pid) + "/clear_refs") << "5"; }

}  // namespace kelvari::bench
