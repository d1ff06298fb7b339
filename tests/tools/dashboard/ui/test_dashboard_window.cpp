// The dashboard's window without a screen: a GUI context driven through its
// input (the pointer's position and button), drawing frames as the program
// does. The three fetches lock each other's buttons as their rules say, and
// the controls redraw what they filter.

#include <gtest/gtest.h>

#include "dashboard/window.h"
#include "dashboard_fixture.h"
#include "engine/core/files.h"
#include "engine/core/scheduler.h"

namespace kelvari::dashboard {
namespace {

class HeadlessWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    apply_dashboard_style(ImGui::GetStyle());
    fonts = load_dashboard_fonts(io, 13.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ASSERT_TRUE(write_credentials(user_data_dir() / CREDENTIALS_FILE_NAME, {"a@b.c", "pw"}, "phrase"));
    SessionOptions o;
    o.base_url = "http://127.0.0.1:9";  // nothing answers: the tests hold the fetches at the pass phrase
    o.credentials_path = user_data_dir() / CREDENTIALS_FILE_NAME;
    o.cache_path = user_data_dir() / CACHE_FILE_NAME;
    o.ask_passphrase = [this]() { return ui->ask_passphrase(); };
    session = std::make_unique<DashboardSession>(model, http, o);
    ui = std::make_unique<DashboardUi>(model, *session, fonts, 28);
    frame();
  }
  void TearDown() override {
    ui.reset();
    session.reset();
    ImGui::DestroyContext();
  }

  void frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ui->draw();
    ImGui::Render();
    Scheduler::main().advance_frame(1.0 / 60.0);
  }
  void show(Tab tab) {
    ui->select_tab(tab);
    frame();
    frame();
  }
  const DashboardUi::ControlState& control(const std::string& id) {
    const DashboardUi::ControlState* c = ui->control(id);
    EXPECT_NE(c, nullptr) << id;
    static const DashboardUi::ControlState none{};
    return c ? *c : none;
  }
  void click(const std::string& id) {
    const DashboardUi::ControlState& c = control(id);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((c.min.x + c.max.x) / 2, (c.min.y + c.max.y) / 2);
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    frame();
  }
  std::map<std::string, bool> enabled(std::initializer_list<Tab> tabs) {
    std::map<std::string, bool> out;
    for (Tab tab : tabs) {
      show(tab);
      for (const char* id : {"Fetch", "Fetch combos", "Fetch outliers"})
        if (const auto* c = ui->control(id)) out[id] = c->enabled;
    }
    return out;
  }

  DashboardFonts fonts;
  DashboardModel model{testing::fixture_catalog()};
  HttpClient http;
  std::unique_ptr<DashboardSession> session;
  std::unique_ptr<DashboardUi> ui;
};

TEST_F(HeadlessWindow, TheThreeFetchesLockEachOthersButtons) {
  using Buttons = std::map<std::string, bool>;
  EXPECT_EQ(enabled({Tab::COMBOS, Tab::OUTLIERS}), (Buttons{{"Fetch", true}, {"Fetch combos", true}, {"Fetch outliers", true}}));

  // The combo fetch, held at its pass phrase: it locks its own button and Fetch.
  show(Tab::COMBOS);
  click("Fetch combos");
  ASSERT_TRUE(ui->prompting());
  EXPECT_EQ(session->running(), DashboardSession::Running::COMBOS);
  EXPECT_EQ(model.output_markup(Tab::COMBOS), "[color=gray]Fetching...[/color]");
  EXPECT_EQ(enabled({Tab::COMBOS, Tab::OUTLIERS}), (Buttons{{"Fetch", false}, {"Fetch combos", false}, {"Fetch outliers", true}}));
  click("Cancel##prompt");
  EXPECT_FALSE(session->fetching());
  EXPECT_EQ(model.status(), "[color=red]No pass phrase given; nothing was sent.[/color]");

  // The outlier fetch locks all three.
  show(Tab::OUTLIERS);
  click("Fetch outliers");
  EXPECT_EQ(session->running(), DashboardSession::Running::OUTLIERS);
  EXPECT_EQ(enabled({Tab::COMBOS, Tab::OUTLIERS}), (Buttons{{"Fetch", false}, {"Fetch combos", false}, {"Fetch outliers", false}}));
  click("Cancel##prompt");

  // The main fetch locks only its own.
  click("Fetch");
  EXPECT_EQ(session->running(), DashboardSession::Running::MAIN);
  EXPECT_EQ(model.status(), "Authenticating as admin...");
  EXPECT_EQ(enabled({Tab::COMBOS, Tab::OUTLIERS}), (Buttons{{"Fetch", false}, {"Fetch combos", true}, {"Fetch outliers", true}}));
  click("Cancel##prompt");
  EXPECT_EQ(enabled({Tab::COMBOS, Tab::OUTLIERS}), (Buttons{{"Fetch", true}, {"Fetch combos", true}, {"Fetch outliers", true}}));
}

TEST_F(HeadlessWindow, LoadingTheCacheFillsTheTabsAndTheirLinesAreDrawn) {
  ASSERT_TRUE(write_file_atomic(user_data_dir() / CACHE_FILE_NAME,
                                read_text_file(testing::fixture_dir() / "cache_v28.json").value_or("")));
  click("Load cache");
  EXPECT_EQ(model.status().rfind("Loaded v28 from local cache: ", 0), 0u) << model.status();
  show(Tab::POWER);
  // Every visible line of the tab's report was laid out, span by span.
  const Report& report = model.output(Tab::POWER);
  size_t spans = 0;
  for (const Line& line : report.lines) spans += line.spans.size();
  EXPECT_EQ(ui->span_rects().size(), spans);
}

}  // namespace
}  // namespace kelvari::dashboard
