// kelvari_dashboard: the balance dashboard, a developer's tool never shipped
// with the game. Without a report option it opens its window; the options
// print one tab, store the administrator's credentials encrypted, or write a
// tab's chart as a picture (docs/balance-dashboard.md).

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "dashboard/charts.h"
#include "dashboard/credentials.h"
#include "dashboard/dashboard_model.h"
#include "dashboard/session.h"
#include "dashboard/terminal_prompt.h"
#include "dashboard/window.h"
#include "dashboard/window_main.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/net/http_client.h"
#include "engine/core/scheduler.h"
#include "game/database/balance_version.h"
#include "game/database/game_database.h"
#include "game/online/backend_endpoint.h"

namespace {

using namespace kelvari;
using namespace kelvari::dashboard;

// Printed for --help, for a bad command line and for an unknown tab name; a new option in parse
// needs its line here.
const char* const USAGE =
    "kelvari_dashboard: the balance dashboard over the server's statistics routes\n"
    "  kelvari_dashboard [--server URL] [--version V]        open the window\n"
    "  kelvari_dashboard --report TAB [--scope N] [--set ID] [--version V] (--cache FILE | --server URL)\n"
    "                    [--png FILE]                        print one tab (and write its chart)\n"
    "  kelvari_dashboard --set-credentials                   store the administrator's sign-in, encrypted\n"
    "  kelvari_dashboard --import-credentials FILE           encrypt a clear-text {\"email\", \"password\"} file\n"
    "TAB: monsters, trainers, trinkets, events, monster_runs, sets, power, combos, outliers\n"
    "N: the scope, 0 \"Ranked 1800+ (balance)\" to 9 \"Everything\". See docs/balance-dashboard.md.\n";

std::optional<std::string> ask(const char* prompt, bool masked) { return ask_line(prompt, masked); }

// The phrase is typed twice because the prompt is masked: an unnoticed slip would leave a file
// that nobody can open. The minimum of 8 counts bytes, so an accented letter in UTF-8 counts for
// more than one.
std::optional<std::string> new_passphrase() {
  const std::optional<std::string> first = ask("Pass phrase for the encrypted file: ", true);
  if (!first || first->size() < 8) {
    std::fprintf(stderr, "kelvari_dashboard: a pass phrase of at least 8 characters is needed\n");
    return std::nullopt;
  }
  const std::optional<std::string> again = ask("The same pass phrase again: ", true);
  if (!again || *again != *first) {
    std::fprintf(stderr, "kelvari_dashboard: the two pass phrases differ\n");
    return std::nullopt;
  }
  return first;
}

// Shared by --set-credentials and --import-credentials. The result is the process exit code, and
// nothing is written until both entries of the phrase agree.
int store_credentials(const Credentials& credentials, const fs::path& path) {
  const std::optional<std::string> phrase = new_passphrase();
  if (!phrase) return 1;
  if (!write_credentials(path, credentials, *phrase)) {
    std::fprintf(stderr, "kelvari_dashboard: could not write %s\n", path.string().c_str());
    return 1;
  }
  std::fprintf(stderr, "Encrypted credentials written to %s\n", path.string().c_str());
  return 0;
}

// Pumps the frames until `task` ends.
void wait_for(Task<void>& task, HttpClient& http) {
  // The command line has no window loop, so this one advances the scheduler instead. The elapsed
  // time comes from the steady clock, which a change of the system time cannot move.
  auto last = std::chrono::steady_clock::now();
  while (!task.done()) {
    http.wait(0.01);
    const auto now = std::chrono::steady_clock::now();
    Scheduler::main().advance_frame(std::chrono::duration<double>(now - last).count());
    last = now;
  }
}

// The defaults are the balance scope and the current balance version, so a plain --report with a
// source needs neither option.
struct Args {
  std::string server, cache, report, set, png, import;
  int scope = BALANCE_SCOPE_INDEX;
  int64_t version = BALANCE_VERSION;
  bool set_credentials = false, help = false, bad = false;
};

// Goes through the whole line and only marks it as bad; main must check `bad` before it uses the
// other fields. When an option is repeated, the last one wins.
Args parse(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        a.bad = true;
        return {};
      }
      // Advancing the loop's own index consumes the value, so it is not read as an option in the
      // next turn. The next word is taken whatever it looks like: in "--cache --png x" the cache
      // file is "--png".
      return argv[++i];
    };
    auto whole = [&](int64_t& out) {
      // `end` will point into this string, so it needs a name and must live until the check below.
      const std::string v = value();
      char* end = nullptr;
      const long long n = std::strtoll(v.c_str(), &end, 10);
      // A number must fill the whole word: "12x" stops at the x and is bad. The empty string needs
      // its own test, as there `*end` is already the terminator.
      if (v.empty() || *end) a.bad = true;
      out = n;
    };
    if (arg == "--server") a.server = value();
    else if (arg == "--cache") a.cache = value();
    else if (arg == "--report") a.report = value();
    else if (arg == "--set") a.set = value();
    else if (arg == "--png") a.png = value();
    else if (arg == "--import-credentials") a.import = value();
    else if (arg == "--set-credentials") a.set_credentials = true;
    else if (arg == "--version") whole(a.version);
    else if (arg == "--scope") {
      int64_t s = 0;
      whole(s);
      a.scope = static_cast<int>(s);
      // The range test uses the 64-bit number, not the narrowed one: 4294967296 would become scope
      // 0 as an int, yet is refused here.
      if (s < 0 || s >= static_cast<int64_t>(scope_presets().size())) a.bad = true;
    } else if (arg == "--help" || arg == "-h") a.help = true;
    else a.bad = true;
  }
  return a;
}

}  // namespace

// Runs one mode and ends: help, storing credentials, importing them, a printed report or the
// window, in that order of precedence. The exit code is 0 on success, 2 for a wrong command line
// and 1 for a failure while working.
int main(int argc, char** argv) {
  const Args args = parse(argc, argv);
  if (args.help || args.bad) {
    // A bad line wins over --help: the usage then goes to the error output and the code is 2.
    std::fprintf(args.bad ? stderr : stdout, "%s", USAGE);
    return args.bad ? 2 : 0;
  }
  const fs::path data = user_data_dir();
  const fs::path credentials_path = data / CREDENTIALS_FILE_NAME;
  // Both credential modes return before the database and the HTTP client are created, as they need
  // neither.
  if (args.set_credentials) {
    const std::optional<std::string> identity = ask("Administrator e-mail: ", false);
    const std::optional<std::string> password = ask("Administrator password: ", true);
    if (!identity || !password || identity->empty() || password->empty()) return 1;
    return store_credentials({*identity, *password}, credentials_path);
  }
  if (!args.import.empty()) {
    const std::optional<Credentials> plain = read_plain_credentials(args.import);
    if (!plain) {
      std::fprintf(stderr, "kelvari_dashboard: %s is not a {\"email\", \"password\"} file\n", args.import.c_str());
      return 1;
    }
    // The question about deleting comes only after the encrypted file was written, so a failed
    // write never costs the developer the only copy.
    if (const int rc = store_credentials(*plain, credentials_path); rc != 0) return rc;
    const std::optional<std::string> answer = ask("Delete the clear-text file now? [y/N] ", false);
    // Just "y" or "Y" deletes; an empty line, another word or a failed prompt keeps the file.
    if (answer && (*answer == "y" || *answer == "Y")) {
      if (!remove_file(args.import)) {
        std::fprintf(stderr, "kelvari_dashboard: could not delete %s\n", args.import.c_str());
        return 1;
      }
      std::fprintf(stderr, "Deleted %s\n", args.import.c_str());
    } else {
      std::fprintf(stderr, "The clear-text file stays: delete it yourself.\n");
    }
    return 0;
  }

  // The report goes to the standard output alone; the database's own lines stay out of it.
  if (!args.report.empty()) set_console_log_level(LogLevel::WARNING);
  GameDatabase database;
  const std::unique_ptr<Catalog> catalog = database_catalog(database);
  // The model refers to the catalog, so the catalog is declared first and destroyed later.
  DashboardModel model(*catalog);
  // The filters are set before data is loaded, since accept_raw scopes and draws with whatever
  // they hold at that moment. One --set serves both the battle tabs and the run tab, which read
  // separate fields.
  model.filters.scope = args.scope;
  model.filters.set = args.set;
  model.filters.run_set = args.set;
  HttpClient http(HttpClientSettings::from_environment());
  SessionOptions options;
  // Slashes at the end are dropped because the route paths already begin with one.
  options.base_url = args.server.empty() ? online::BackendEndpoint::base_url() : args.server;
  while (!options.base_url.empty() && options.base_url.back() == '/') options.base_url.pop_back();
  options.credentials_path = credentials_path;
  options.plain_credentials_path = data / PLAIN_CREDENTIALS_FILE_NAME;
  options.cache_path = data / CACHE_FILE_NAME;

  if (!args.report.empty()) {
    Tab tab;
    if (!tab_by_name(args.report, tab)) {
      std::fprintf(stderr, "kelvari_dashboard: no tab \"%s\"\n%s", args.report.c_str(), USAGE);
      return 2;
    }
    // The two are equal when both sources are given as well as when neither is; exactly one is
    // accepted.
    if (args.cache.empty() == args.server.empty()) {
      std::fprintf(stderr, "kelvari_dashboard: --report needs one of --cache FILE or --server URL\n");
      return 2;
    }
    // The prompt must be in the options before the session is built from them. It asks on the
    // terminal and blocks until a line is typed.
    options.ask_passphrase = []() -> Task<std::optional<std::string>> { co_return ask("Pass phrase: ", true); };
    DashboardSession session(model, http, options);
    if (!args.cache.empty()) {
      if (!model.load_cache(args.cache)) {
        std::fprintf(stderr, "%s\n", parse_markup(model.status()).plain().c_str());
        return 1;
      }
    } else {
      Task<void> fetch = session.fetch_main(args.version);
      wait_for(fetch, http);
      // Combos and outliers have requests of their own, made only when the main fetch left data
      // behind. A report from the cache makes no request, so these two tabs then print what they
      // show before a fetch.
      if (tab == Tab::COMBOS && model.has_data()) {
        Task<void> more = session.fetch_combos(args.version);
        wait_for(more, http);
      } else if (tab == Tab::OUTLIERS && model.has_data()) {
        Task<void> more = session.fetch_outliers(args.version);
        wait_for(more, http);
      }
      if (!model.has_data()) {
        std::fprintf(stderr, "%s\n", parse_markup(model.status()).plain().c_str());
        return 1;
      }
    }
    // The status goes to the error output, so redirecting the standard output captures the report
    // alone.
    std::fprintf(stderr, "%s\n", parse_markup(model.status()).plain().c_str());
    std::printf("%s\n", model.output(tab).plain().c_str());
    if (!args.png.empty()) {
      const Chart chart = chart_for(model, tab);
      // The report has already been printed by now; a missing chart or one without marks still
      // ends with code 1, so a script can tell that no picture was written.
      if (chart.kind == Chart::Kind::NONE || chart.marks.empty()) {
        std::fprintf(stderr, "kelvari_dashboard: the %s tab has no chart to draw\n", TAB_NAMES[static_cast<size_t>(tab)]);
        return 1;
      }
      DashboardWindow window(WindowOptions{960, 400, true});
      if (!window.ok()) {
        std::fprintf(stderr, "kelvari_dashboard: no window for the picture: %s\n", window.error().c_str());
        return 1;
      }
      // The chart is drawn in one undecorated ImGui window that fills the display, so the picture
      // holds nothing but the chart.
      const Image picture = window.capture([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("chart", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        draw_chart(chart, ImGui::GetContentRegionAvail());
        ImGui::End();
      });
      if (!picture.save_png(args.png)) return 1;
    }
    return 0;
  }

  DashboardWindow window(WindowOptions{});
  if (!window.ok()) {
    std::fprintf(stderr, "kelvari_dashboard: no window: %s\n", window.error().c_str());
    return 1;
  }
  std::unique_ptr<DashboardUi> ui;
  // The session needs this callback and the UI needs the session, so the UI pointer is captured by
  // reference while still null. The callback must not run before `ui` is assigned below. Declaring
  // `ui` ahead of the session also keeps the pointer itself alive for as long as the session.
  options.ask_passphrase = [&ui]() { return ui->ask_passphrase(); };
  DashboardSession session(model, http, options);
  ui = std::make_unique<DashboardUi>(model, session, window.fonts(), args.version);
  auto last = std::chrono::steady_clock::now();
  // Each turn draws first and then advances the scheduler by the time since the last turn, so
  // fetches started from the UI progress between frames. The loop ends when frame returns false.
  while (window.frame([&] { ui->draw(); })) {
    const auto now = std::chrono::steady_clock::now();
    Scheduler::main().advance_frame(std::chrono::duration<double>(now - last).count());
    last = now;
  }
  return 0;
}
