#include "server/pg_cluster.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvari::testkit {
namespace fs = std::filesystem;
namespace {

fs::path find_bin_dir() {
  if (const char* env = std::getenv("KELVARI_PG_BINDIR"); env && *env) return env;
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path() / "bin");
  if (found.empty()) return {};
  // The newest version: directory names are version numbers.
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return std::atoi(a.parent_path().filename().c_str()) < std::atoi(b.parent_path().filename().c_str());
  });
  return found.back();
}

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

}  // namespace

PgCluster* PgCluster::shared(std::string& why) {
  static std::mutex mutex;
  static PgCluster* cluster = nullptr;
  static std::string failure;
  static bool tried = false;
  std::lock_guard lock(mutex);
  if (!tried) {
    tried = true;
    auto* made = new PgCluster();
    if (made->start(failure))
      cluster = made;
    else
      delete made;
  }
  why = failure;
  return cluster;
}

PgCluster* PgCluster::start_durable(std::string& why) {
  auto* made = new PgCluster();
  made->_durable = true;
  if (made->start(why)) return made;
  delete made;
  return nullptr;
}

int PgCluster::postmaster_pid() const {
  std::ifstream file(_dir / "data" / "postmaster.pid");
  int pid = 0;
  file >> pid;
  return pid;
}

bool PgCluster::run_tool(const std::string& tool, const std::string& args) const {
  std::string command = _runner + " '" + (_bin / tool).string() + "' " + args + " >>'" + (_dir / "tools.log").string() +
                        "' 2>&1 </dev/null";
  return std::system(command.c_str()) == 0;
}

bool PgCluster::init_data(const fs::path& data) const {
  return run_tool("initdb", "-D '" + data.string() + "' -U postgres -A trust -E UTF8 --no-sync");
}

bool PgCluster::copy_template() const {
  // One template per PostgreSQL version and user: its files belong to the
  // account the tools run as.
  const fs::path made = fs::temp_directory_path() / ("kelvari-pg-template-" + _bin.parent_path().filename().string() +
                                                     "-" + std::to_string(::geteuid()));
  std::error_code ec;
  if (!fs::exists(made / "data" / "PG_VERSION", ec)) {
    // Made beside it and moved into place whole, so that no process copies a
    // template still being written; of two made at once, one stays.
    const fs::path fresh = _dir / "template";
    if (!fs::create_directory(fresh, ec) || !own(fresh) || !init_data(fresh / "data")) return false;
    if (::rename(fresh.c_str(), made.c_str()) != 0) fs::remove_all(fresh, ec);
  }
  const std::string command = _runner + " cp -a '" + (made / "data").string() + "' '" + (_dir / "data").string() +
                              "' >>'" + (_dir / "tools.log").string() + "' 2>&1 </dev/null";
  if (std::system(command.c_str()) == 0) return true;
  fs::remove_all(_dir / "data", ec);
  return false;
}

bool PgCluster::own(const fs::path& dir) const {
  if (::geteuid() != 0) return true;
  struct stat parent {};
  return ::stat(_dir.c_str(), &parent) == 0 && ::chown(dir.c_str(), parent.st_uid, parent.st_gid) == 0;
}

bool PgCluster::start(std::string& why) {
  _bin = find_bin_dir();
  if (_bin.empty()) {
    why = "PostgreSQL is not installed (no initdb under /usr/lib/postgresql; set KELVARI_PG_BINDIR)";
    return false;
  }
  std::string pattern = (fs::temp_directory_path() / "kelvari-pg-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    why = "cannot make a folder for the test cluster";
    return false;
  }
  _dir = pattern;
  if (::geteuid() == 0) {
    // initdb refuses root: the folder goes to an unprivileged account.
    const char* user = "postgres";
    passwd* account = ::getpwnam(user);
    if (!account) {
      user = "nobody";
      account = ::getpwnam(user);
    }
    if (!account || ::chown(_dir.c_str(), account->pw_uid, account->pw_gid) != 0) {
      why = "no unprivileged account to run PostgreSQL as";
      return false;
    }
    _runner = std::string("runuser -u ") + user + " --";
  }
  ::chmod(_dir.c_str(), 0755);

  // The watchdog: it reads its stdin until the test process is gone (the
  // pipe's far end closes with it, even on a crash), then stops the cluster
  // and deletes the folder.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    why = "cannot make the watchdog's pipe";
    return false;
  }
  std::string cleanup = "cat >/dev/null; " + _runner + " '" + (_bin / "pg_ctl").string() + "' -D '" +
                        (_dir / "data").string() + "' -m immediate stop >/dev/null 2>&1; rm -rf '" + _dir.string() +
                        "'";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // out of the test's process group, so a kill of the group leaves it to clean up
    ::dup2(fds[0], 0);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl("/bin/sh", "sh", "-c", cleanup.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    why = "cannot start the watchdog";
    return false;
  }
  // fds[1] stays open for the life of the process.

  if (!copy_template() && !init_data(_dir / "data")) {
    why = "initdb failed (see " + (_dir / "tools.log").string() + ")";
    return false;
  }
  // A zone far from UTC, so that stamps prove they are written in UTC;
  // durability settings are relaxed on this throwaway cluster only.
  for (int attempt = 0; attempt < 5; ++attempt) {
    _port = free_port();
    std::string options = "-p " + std::to_string(_port) + " -k '" + _dir.string() +
                          "' -c listen_addresses=127.0.0.1 -c timezone=Pacific/Kiritimati -c max_connections=200";
    if (!_durable) options += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
    _options = options;
    if (start_again()) return true;
  }
  why = "the test cluster did not start (see " + (_dir / "server.log").string() + ")";
  return false;
}

bool PgCluster::stop_immediately() {
  return run_tool("pg_ctl", "-D '" + (_dir / "data").string() + "' -m immediate -w stop");
}

bool PgCluster::start_again() {
  // Right after an immediate stop on a busy machine a start now and then
  // fails at once (the old processes not all gone yet): it is tried again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (run_tool("pg_ctl", "-D '" + (_dir / "data").string() + "' -l '" + (_dir / "server.log").string() +
                               "' -w -t 30 -o \"" + _options + "\" start"))
      return true;
  }
  return false;
}

std::string PgCluster::create_database() {
  std::string name = "kelvari_test_" + std::to_string(++_databases);
  if (!run_tool("createdb", "-h 127.0.0.1 -p " + std::to_string(_port) + " -U postgres " + name)) return "";
  return "host=127.0.0.1 port=" + std::to_string(_port) + " dbname=" + name + " user=postgres";
}

}  // namespace kelvari::testkit
