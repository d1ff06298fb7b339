#pragma once
// The dashboard's window on the immediate-mode GUI: the top bar, the status
// line, the nine tabs with their controls, charts and output panes. Drawing
// needs a GUI context only, not a screen, so tests drive it headless through
// the context's input; the program puts it on SDL2 and OpenGL.

#include <imgui.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "dashboard/charts.h"
#include "dashboard/dashboard_model.h"
#include "dashboard/session.h"
#include "engine/core/task.h"

namespace kelvari::dashboard {

// The look of the whole window: panel colours, the small monospaced type and
// its bold face (DejaVu Sans Mono when installed, else the GUI's own font).
struct DashboardFonts {
  ImFont* regular = nullptr;
  ImFont* bold = nullptr;
};
DashboardFonts load_dashboard_fonts(ImGuiIO& io, float size_px);
void apply_dashboard_style(ImGuiStyle& style);
ImVec4 colour_value(Colour colour);

// Draws one chart into the given size; the mark under the pointer shows its row.
void draw_chart(const Chart& chart, ImVec2 size);

class DashboardUi {
 public:
  DashboardUi(DashboardModel& model, DashboardSession& session, DashboardFonts fonts, int64_t version);

  // One frame of the whole window, between ImGui::NewFrame and ImGui::Render.
  void draw();

  // The session asks the pass phrase through this: a masked prompt that
  // stays until the developer answers or cancels.
  Task<std::optional<std::string>> ask_passphrase();
  bool prompting() const { return _prompt_open; }

  void select_tab(Tab tab) { _select = tab; }
  int64_t version() const { return _version; }
  bool show_charts = true;
  float zoom = 1.0f;

  // Where each button was drawn in the last frame and whether it could be
  // pressed: how a headless test finds what to click.
  struct ControlState {
    ImVec2 min, max;
    bool enabled = true;
  };
  const ControlState* control(const std::string& id) const;
  // Where each span of the shown tab's visible lines was drawn in the last
  // frame, by (line, span): how a picture test finds a span's pixels.
  const std::map<std::pair<size_t, size_t>, std::pair<ImVec2, ImVec2>>& span_rects() const { return _span_rects; }

 private:
  bool button(const char* label, bool enabled);
  void draw_top_bar();
  void draw_status();
  void draw_tab(Tab tab);
  void draw_filters(Tab tab);
  void draw_output(Tab tab);
  void draw_prompt();
  void draw_rich_line(const Line& line, std::optional<size_t> index = std::nullopt);
  void set_combo(const char* id, std::string& value, bool all_three);

  DashboardModel& _model;
  DashboardSession& _session;
  DashboardFonts _fonts;
  int _version_box = 0;
  int64_t _version = 0;
  std::optional<Tab> _select;
  std::map<std::string, ControlState> _controls;
  std::map<std::pair<size_t, size_t>, std::pair<ImVec2, ImVec2>> _span_rects;
  std::array<std::set<size_t>, TAB_COUNT> _selected_lines;
  std::array<size_t, TAB_COUNT> _anchor{};
  std::array<uint64_t, TAB_COUNT> _chart_revision{};
  std::array<Chart, TAB_COUNT> _charts;
  std::array<char, 128> _search{}, _run_search{};
  std::array<char, 256> _prompt_text{};
  bool _prompt_open = false;
  bool _prompt_focus = false;
  std::optional<std::string> _prompt_answer;
  Lifetime _life;
};

}  // namespace kelvari::dashboard
