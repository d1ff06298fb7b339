// The game killed outright (SIGKILL) at random points while it settles runs
// and replays its journal, again and again, then started once more: the
// server holds every run exactly once, the journal always parses and no
// finished run is lost.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/database/game_database.h"
#include "game/profile/user_manager.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/run/run_vitals.h"
#include "game/services/signal_bus.h"
#include "game/storage/offline_journal.h"
#include "online/online_fixture.h"

namespace kelvari::testkit {
namespace {

// Each life is a forked child that plays runs against the parent's server until the parent kills
// it and checks the files it left. The two processes meet on disk and at the server: the journal,
// the snapshot and a marks file outlive every kill. The child marks a run as started before it can
// settle, and as journaled once its end has been applied. After a last start in the parent, those
// marks are compared with the server's settled rows and its game count.
constexpr int KILLS = 50;

// Opens, writes and closes for each mark, so no text waits in a buffer of the process, which
// SIGKILL would discard. O_APPEND puts each write after what earlier lives left. If the file
// cannot be opened, the mark is dropped.
void append_line(const std::filesystem::path& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string line = text + "\n";
  [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
  ::close(fd);
}

std::vector<std::string> ids_marked(const std::filesystem::path& file, const std::string& mark) {
  std::vector<std::string> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word, id;
    if (words >> word >> id && word == mark) out.push_back(id);
  }
  return out;
}

// Writes every settlement answer to the marks file.
class LoggedCloud : public online::PocketbaseProvider {
 public:
  LoggedCloud(online::PocketbaseSettings settings, std::filesystem::path file)
      : PocketbaseProvider(settings), _file(std::move(file)) {}
  // The id is copied out first because the record is moved into the base call. A life killed
  // during the request leaves no answer mark; these marks serve the failure message alone.
  Task<Dict> settle_run(Dict record) override {
    const std::string id = dict_str(record, "run_id");
    Dict answer = co_await PocketbaseProvider::settle_run(std::move(record));
    append_line(_file, "answer " + id + " " + to_json(answer));
    co_return answer;
  }

 private:
  std::filesystem::path _file;
};

class JournalCrashTest : public OnlineTest {
 protected:
  JournalCrashTest()
      : OnlineTest("",
                   [](server::ServerConfig& c) { c.balance_version = online::PocketbaseProvider::BALANCE_VERSION; }) {}

  // One life of the game: start-up, then runs ended one after another, every
  // third one offline, until it is killed.
  [[noreturn]] void game_life(int life) {
    // The child starts with copies of the parent's scheduler and services, so both are emptied
    // before it builds its own.
    Scheduler::main().reset();
    services().reset();
    set_console_log_level(LogLevel::ERROR);
    // A client of its own, since the inherited `http` may hold connections whose sockets are
    // shared with the parent after the fork.
    HttpClient own_http{trusting(backend)};
    services().provide<OsServices>(std::make_unique<FakeOsServices>());
    services().provide<AuthServices>(std::make_unique<BenchAuth>());
    services().create<SignalBus>();
    services().create<GameDatabase>(content_dir());
    auto* um = static_cast<UserManager*>(&services().provide<UserServices>(std::make_unique<UserManager>()));
    RunManagerOptions options;
    options.make_provider = [&](BuildKind) -> std::unique_ptr<DataProvider> {
      online::PocketbaseSettings settings;
      settings.http = &own_http;
      settings.client_version = "1.4.0";
      return std::make_unique<LoggedCloud>(settings, marks());
    };
    RunManager* rm = &services().create<RunManager>(std::move(options));
    // At most 3000 frames of 1/60 s, so 50 s on the scheduler in a little over 3 s of wall time.
    // At the cap it just returns and the life goes on.
    auto run_frames = [&](const std::function<bool()>& done) {
      for (int i = 0; i < 3000 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Scheduler::main().advance_frame(1.0 / 60.0);
      }
    };
    // A kill can cut the last life's last write short (a write that spans a
    // page boundary stops between pages); without a line end of its own, this
    // life's first mark would join that torn line and never be read.
    append_line(marks(), "");
    Task<bool> start = um->initialize_user();
    run_frames([&] { return start.done(); });
    for (int i = 0;; ++i) {
      // Runs 1, 4, 7 and so on are offline. Run 2 then finds the session offline and opens it
      // again, which replays the journal with run 1 in it.
      const bool offline = i % 3 == 1;
      if (offline) {
        rm->set_session_online(false);
      } else if (!rm->session_online()) {
        rm->begin_online_session();  // replays the journal
      }
      RunRef run = RunData::create();
      // The life is part of the id because `i` starts at 0 in each one; a repeated id would look
      // like a run settled twice.
      run->run_id = "life" + std::to_string(life) + "-run" + std::to_string(i);
      run->trainer_id = "lass";
      run->current_wins = 3 + i % 8;
      run->current_round = run->current_wins + 2;
      run->vitals().lives = 1;
      run->team.resize(RunData::TEAM_SIZE);
      // Must come before the run can reach the server, or a kill in between would leave a settled
      // run that seems never played.
      append_line(marks(), "started " + run->run_id);
      rm->set_data(run);
      um->apply_run_results(run->current_wins);
      // From this mark on the run must survive. A kill before it leaves the run started only, and
      // the test then accepts either outcome.
      append_line(marks(), "journaled " + run->run_id);
      run_frames([&] { return !um->settlement_in_flight() && !um->journal_reconcile_in_flight(); });
    }
  }

  std::filesystem::path marks() const { return user_data_dir() / "crash_marks.txt"; }

  static void expect_parses(const std::filesystem::path& file, const char* what) {
    std::error_code ec;
    // A life killed before its first write leaves no file, which counts as a pass.
    if (!std::filesystem::exists(file, ec)) return;
    const std::optional<std::string> text = read_text_file(file);
    // Ends this helper only, not the test, before `text` is dereferenced.
    ASSERT_TRUE(text) << what;
    Dict parsed;
    EXPECT_TRUE(parse_json(*text, parsed) && parsed.is_object()) << what << " does not parse: " << *text;
  }
};

TEST_F(JournalCrashTest, EveryRunIsCountedOnceThroughRepeatedKills) {
  {
    // The profile is on the server before the first fork, and the end of the block destroys the
    // seeder, so no child inherits it.
    auto seeder = make_provider();
    seeder->save_user(UserData::create_new().to_dictionary());
    finish(seeder->wait_for_profile_flush());
    ASSERT_TRUE(seeder->last_profile_write_succeeded());
  }
  // The fixed seed repeats the same delays, 60 to 399 ms, though where in a life a kill lands
  // still varies.
  Pcg32 rng(44);
  std::map<std::string, int> seen_after;  // run id -> the last life after whose kill the journal held it
  for (int life = 0; life < KILLS; ++life) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) game_life(life);
    std::this_thread::sleep_for(std::chrono::milliseconds(60 + rng.next_u32() % 340));
    ::kill(child, SIGKILL);
    int status = 0;
    // kill only sends the signal; once waitpid returns, the child can write no more and its files
    // can be read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "life " << life << " ended on its own";
    SCOPED_TRACE(life);
    expect_parses(OfflineJournal::path(), "the journal");
    for (const Dict& r : OfflineJournal::read().records) seen_after[dict_str(r, "run_id")] = life;
    expect_parses(UserManager::snapshot_path(), "the snapshot");
  }

  // The last start: the journal is replayed until nothing is left.
  services().create<GameDatabase>(content_dir());
  auto* um = static_cast<UserManager*>(&services().provide<UserServices>(std::make_unique<UserManager>()));
  RunManagerOptions options;
  options.make_provider = [this](BuildKind) -> std::unique_ptr<DataProvider> { return make_provider(); };
  services().create<RunManager>(std::move(options));
  ASSERT_TRUE(finish(um->initialize_user()));
  for (int attempt = 0; attempt < 3 && !OfflineJournal::read().records.empty(); ++attempt)
    finish(um->reconcile_offline_journal(false));
  EXPECT_TRUE(OfflineJournal::read().records.empty());

  const std::vector<std::string> started = ids_marked(marks(), "started");
  const std::vector<std::string> journaled = ids_marked(marks(), "journaled");
  const std::set<std::string> started_set(started.begin(), started.end());
  // A multiset, so that a run stored in two accepted rows counts as 2 instead of vanishing into
  // one entry.
  std::multiset<std::string> settled;
  std::map<std::string, std::string> refused;
  Dict rows = Dict::array();
  // Pages are read until one comes back empty: 450 rows take three pages of 200 and a fourth
  // request that ends the loop.
  for (int page = 1;; ++page) {
    const Dict items = dict_array(
        backend.admin("GET", "/api/collections/settled_runs/records?perPage=200&page=" + std::to_string(page)).body,
        "items");
    if (items.empty()) break;
    for (const Dict& row : items) rows.push_back(row);
  }
  for (const Dict& row : rows) {
    if (dict_bool(row, "accepted")) {
      settled.insert(dict_str(row, "run_id"));
    } else {
      refused[dict_str(row, "run_id")] = to_json(row["verdict"]);
    }
  }
  for (const std::string& id : settled) {
    EXPECT_EQ(settled.count(id), 1u) << id;
    EXPECT_TRUE(started_set.count(id)) << id << " was never played";
  }
  // The space after the id keeps life1-run1 from also matching the answers for life1-run10.
  auto answers_for = [&](const std::string& id) {
    std::string out;
    std::ifstream in(marks());
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("answer " + id + " ", 0) == 0) out += "\n  " + line;
    return out;
  };
  for (const std::string& id : journaled)
    EXPECT_EQ(settled.count(id), 1u) << id << " was lost" << (refused.count(id) ? ", refused: " + refused[id] : "")
                                     << (seen_after.count(id)
                                             ? ", journaled after life " + std::to_string(seen_after[id])
                                             : "")
                                     << answers_for(id);
  // A run counted twice in the profile but stored in one row would show up only here.
  const UserData server = UserData::from_dictionary(dict_object(backend.rows("player_profiles")[0], "user_data"));
  EXPECT_EQ(server.games_played, static_cast<int>(settled.size())) << "each settled run counted once";
  EXPECT_GE(journaled.size(), static_cast<size_t>(KILLS)) << "the lives got far enough to test anything";
  std::printf("%zu runs started, %zu journaled, %zu settled over %d kills\n", started.size(), journaled.size(),
              settled.size(), KILLS);
}

}  // namespace
}  // namespace kelvari::testkit
