/*
 * Draws the whole dashboard as one full-screen Dear ImGui window, rebuilt every frame by draw().
 * The top bar and the tab filters edit the model's filters or start session fetches as detached
 * tasks; the model then holds the status and one report per tab, which are drawn back as coloured
 * lines and an optional chart. The version box is copied to the version before the tabs are drawn,
 * so a tab's fetch button uses the number shown. The pass phrase prompt bridges the two styles: a
 * coroutine waits across frames while the drawing code collects the answer.
 */
#include "dashboard/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/core/numbers.h"
#include "engine/core/scheduler.h"

namespace kelvari::dashboard {

namespace {

const ImVec4 TEXT_COLOUR{0.86f, 0.86f, 0.9f, 1.0f};
const ImVec4 PANEL_COLOUR{0.1f, 0.1f, 0.13f, 1.0f};
const ImVec4 BORDER_COLOUR{0.2f, 0.2f, 0.26f, 1.0f};

// The position in each of these lists is the number kept in Filters, so reordering entries changes
// what a stored index means.
const char* const MONSTER_SORTS[] = {"Sort by Presence", "Sort by WAE", "Sort by Plays"};
const char* const TRAINER_SORTS[] = {"Sort by Pick Rate", "Sort by Average Wins", "Sort by 10-Win Rate"};
const char* const TRINKET_SORTS[] = {"Sort by Appearance Rate", "Sort by Average Wins"};
const char* const EVENT_SORTS[] = {"Sort by Average Wins", "Sort by 10-Win Rate", "Sort by Appearances"};
const char* const RUN_SORTS[] = {"Sort by Appearance Rate", "Sort by Average Wins", "Sort by Run-Win Rate",
                                 "Sort by WAE"};
const char* const POWER_SORTS[] = {"By power delta", "By boards"};
const char* const COMBO_KINDS[] = {"Another monster", "Trainer", "Trinket"};
// Index 1, "Fast wins", is tested by number in draw_filters, where it decides which of the outlier
// controls can be edited.
const char* const OUTLIER_SELECTIONS[] = {"Ratio vs median", "Fast wins"};
// Runs parallel to OUTLIER_KINDS in tabs.h: index 3, for example, is "pair_species" there and
// "Monster + monster" here.
const char* const OUTLIER_GROUPS[] = {"Monsters",          "Trainers",          "Trinkets",
                                      "Monster + monster", "Monster + trainer", "Monster + trinket"};

// The item count comes from the array's type, so a list can grow without a separate count to
// update. True only in the frame in which the user picks an entry.
template <size_t N>
bool combo(const char* label, int& index, const char* const (&items)[N], float width) {
  ImGui::SetNextItemWidth(width);
  return ImGui::Combo(label, &index, items, static_cast<int>(N));
}

void label(const char* text) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text);
  ImGui::SameLine();
}

// Refers to the item drawn just before it, so a call must directly follow its control.
void hint(const char* text) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

// Reports a change by comparing the clamped value with the old one, not by ImGui's own result.
// With a range of 0 to 30, stepping up from 30 gives 31, which is clamped back to 30 and counts as
// no change, so no redraw follows.
bool spin(const char* id, int& value, int lo, int hi, int step, float width) {
  ImGui::SetNextItemWidth(width);
  const int before = value;
  ImGui::InputInt(id, &value, step, step * 10);
  value = std::clamp(value, lo, hi);
  return value != before;
}

bool spin_real(const char* id, double& value, double lo, double hi, double step, bool read_only, float width) {
  ImGui::SetNextItemWidth(width);
  const double before = value;
  ImGui::InputDouble(id, &value, step, step * 10, "%.1f", read_only ? ImGuiInputTextFlags_ReadOnly : 0);
  // Whatever the widget did to the number is undone in read-only mode; the clamp below still
  // applies.
  if (read_only) value = before;
  value = std::clamp(value, lo, hi);
  return value != before;
}

// An empty set means every line, which is how "Copy the whole tab" uses it. The loop runs over the
// report and not the set, so a selected index beyond the end of a shorter, newer report is simply
// not found.
std::string lines_text(const Report& report, const std::set<size_t>& only) {
  std::string out;
  for (size_t i = 0; i < report.lines.size(); ++i) {
    if (!only.empty() && !only.contains(i)) continue;
    out += report.lines[i].plain();
    out += '\n';
  }
  return out;
}

}  // namespace

// There is no default label, so DEFAULT and any value outside the list fall through to the
// ordinary text colour.
ImVec4 colour_value(Colour colour) {
  switch (colour) {
    case Colour::RED: return {1.0f, 0.36f, 0.36f, 1.0f};
    case Colour::GREEN: return {0.35f, 0.86f, 0.42f, 1.0f};
    case Colour::YELLOW: return {1.0f, 0.85f, 0.3f, 1.0f};
    case Colour::GRAY: return {0.55f, 0.55f, 0.6f, 1.0f};
    case Colour::WHITE: return {1.0f, 1.0f, 1.0f, 1.0f};
    case Colour::LIME: return {0.7f, 1.0f, 0.2f, 1.0f};
    case Colour::DEFAULT: break;
  }
  return TEXT_COLOUR;
}

// Returns either both DejaVu faces or ImGui's built-in font in both places. The drawing code can
// therefore push the bold font without checking for it. Must run before the font atlas is built.
DashboardFonts load_dashboard_fonts(ImGuiIO& io, float size_px) {
  DashboardFonts fonts;
  const char* regular = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  const char* bold = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
  // With an error code, exists() reports a failed lookup as false instead of throwing.
  std::error_code ec;
  // Latin, the dashes and middle dots of the reports.
  static const ImWchar ranges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
  // The files are checked first because ImGui's loader treats a missing file as a programming
  // error and asserts.
  if (std::filesystem::exists(regular, ec) && std::filesystem::exists(bold, ec)) {
    fonts.regular = io.Fonts->AddFontFromFileTTF(regular, size_px, nullptr, ranges);
    fonts.bold = io.Fonts->AddFontFromFileTTF(bold, size_px, nullptr, ranges);
  }
  if (!fonts.regular || !fonts.bold) {
    // One face may have loaded before the other failed. Clearing the atlas drops it, and both
    // pointers are then set again, so neither is left pointing at a removed font.
    io.Fonts->Clear();
    fonts.regular = fonts.bold = io.Fonts->AddFontDefault();
  }
  return fonts;
}

void apply_dashboard_style(ImGuiStyle& style) {
  // Fills in the complete dark palette, so it has to come before the single colours set below or
  // it would overwrite them.
  ImGui::StyleColorsDark(&style);
  style.Colors[ImGuiCol_Text] = TEXT_COLOUR;
  style.Colors[ImGuiCol_ChildBg] = PANEL_COLOUR;
  style.Colors[ImGuiCol_Border] = BORDER_COLOUR;
  style.Colors[ImGuiCol_WindowBg] = ImVec4(0.07f, 0.07f, 0.09f, 1.0f);
  style.ChildRounding = 2;
  style.ChildBorderSize = 1;
  style.WindowPadding = ImVec2(6, 4);
  style.FramePadding = ImVec2(4, 2);
  style.ItemSpacing = ImVec2(6, 3);
  style.TabRounding = 2;
  style.WindowRounding = 0;
}

// Paints straight onto the window's draw list in screen coordinates. The vertical scale, grid and
// reference line are shared by all kinds; bars get equal slots, while line and scatter charts
// place marks by their x value. The mark under the mouse is remembered and shown as a tooltip at
// the end.
void draw_chart(const Chart& chart, ImVec2 size) {
  // Later code divides by the number of marks and reads the first one, so an empty chart must stop
  // here.
  if (chart.kind == Chart::Kind::NONE || chart.marks.empty()) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // Draw-list shapes take no room in the layout. The invisible button reserves the area and
  // supplies the hover test.
  ImGui::InvisibleButton("chart", size);
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  dl->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), ImGui::GetColorU32(PANEL_COLOUR), 2);
  dl->AddRect(origin, ImVec2(origin.x + size.x, origin.y + size.y), ImGui::GetColorU32(BORDER_COLOUR), 2);
  const float line_h = ImGui::GetTextLineHeight();
  dl->AddText(ImVec2(origin.x + 6, origin.y + 3), ImGui::GetColorU32(TEXT_COLOUR), chart.title.c_str());
  const float left = origin.x + 40, right = origin.x + size.x - 10;
  const float top = origin.y + line_h + 8, bottom = origin.y + size.y - line_h - 8;
  double y_max = chart.y_max, y_min = chart.y_min;
  // Stretches the top of the scale to the highest mark or band edge: with y_max 10 and a band
  // reaching 12, the axis ends at 12. The bottom stays as the chart gives it.
  for (const ChartMark& m : chart.marks) y_max = std::max(y_max, std::max(m.y, m.high));
  // Screen y grows downwards, so values are measured up from the bottom: on a 0 to 100 scale, 25
  // lies a quarter of the way up. The tiny minimum keeps an empty range from dividing by zero.
  auto y_of = [&](double v) {
    return bottom - static_cast<float>((v - y_min) / std::max(1e-9, y_max - y_min)) * (bottom - top);
  };
  const ImU32 grid = ImGui::GetColorU32(ImVec4(0.25f, 0.25f, 0.3f, 1.0f));
  // Five lines at equal steps, ends included: a scale of 0 to 100 is labelled 0, 25, 50, 75 and
  // 100.
  for (int i = 0; i <= 4; ++i) {
    const double v = y_min + (y_max - y_min) * i / 4.0;
    const float y = y_of(v);
    dl->AddLine(ImVec2(left, y), ImVec2(right, y), grid);
    const std::string text = format("%.0f", v);
    dl->AddText(ImVec2(origin.x + 4, y - line_h / 2), ImGui::GetColorU32(colour_value(Colour::GRAY)), text.c_str());
  }
  const ChartMark* under = nullptr;
  const size_t n = chart.marks.size();
  if (chart.kind == Chart::Kind::BARS) {
    const float slot = (right - left) / static_cast<float>(n);
    for (size_t i = 0; i < n; ++i) {
      const ChartMark& m = chart.marks[i];
      // A bar fills the middle 70% of its slot: a slot of 100 pixels leaves 15 free on each side.
      const float x0 = left + slot * static_cast<float>(i) + slot * 0.15f, x1 = x0 + slot * 0.7f;
      const float y = y_of(m.y);
      // The full height of the column counts as hovered, not just the filled part, so very short
      // bars can still be pointed at.
      const bool over = hovered && mouse.x >= x0 && mouse.x <= x1 && mouse.y >= top && mouse.y <= bottom;
      ImVec4 c = colour_value(m.colour);
      if (over) {
        c.x = std::min(1.0f, c.x + 0.2f), c.y = std::min(1.0f, c.y + 0.2f), c.z = std::min(1.0f, c.z + 0.2f);
        under = &m;
      }
      dl->AddRectFilled(ImVec2(x0, y), ImVec2(x1, bottom), ImGui::GetColorU32(c));
      // The label is dropped when the slot is no wider than half of it, otherwise cut to an
      // estimate of what fits. With a slot of 48 and a line height of 16, a character is taken as
      // 9.6 wide, giving 5 characters; the minimum is one.
      if (slot > ImGui::CalcTextSize(m.label.c_str()).x * 0.5f) {
        std::string text = m.label.substr(0, static_cast<size_t>(std::max(1.0f, slot / (line_h * 0.6f))));
        dl->AddText(ImVec2(x0, bottom + 2), ImGui::GetColorU32(colour_value(Colour::GRAY)), text.c_str());
      }
    }
  } else {
    double x_min = chart.marks.front().x, x_max = chart.marks.front().x;
    for (const ChartMark& m : chart.marks) x_min = std::min(x_min, m.x), x_max = std::max(x_max, m.x);
    // A scatter's axis starts at zero whatever its smallest x is; a line chart starts at its first
    // value.
    if (chart.kind == Chart::Kind::SCATTER) x_min = 0;
    // A single mark, or marks that share one x, would give a range of zero and a division by it in
    // x_of.
    if (x_max <= x_min) x_max = x_min + 1;
    // Keeps marks 4 pixels in from both ends of the plot area.
    auto x_of = [&](double v) { return left + static_cast<float>((v - x_min) / (x_max - x_min)) * (right - left - 8) + 4; };
    if (chart.kind == Chart::Kind::LINE) {
      // Joins neighbours in stored order, so the marks of a line chart need to come sorted by x. A
      // single mark gives no segment, only its point.
      for (size_t i = 0; i + 1 < n; ++i) {
        const ChartMark& a = chart.marks[i];
        const ChartMark& b = chart.marks[i + 1];
        // The corners go round the outline, along the upper edge and back along the lower one, as
        // a filled polygon needs.
        const ImVec2 quad[4] = {ImVec2(x_of(a.x), y_of(a.high)), ImVec2(x_of(b.x), y_of(b.high)),
                                ImVec2(x_of(b.x), y_of(b.low)), ImVec2(x_of(a.x), y_of(a.low))};
        dl->AddConvexPolyFilled(quad, 4, ImGui::GetColorU32(ImVec4(1.0f, 0.85f, 0.3f, 0.18f)));
        dl->AddLine(ImVec2(x_of(a.x), y_of(a.y)), ImVec2(x_of(b.x), y_of(b.y)),
                    ImGui::GetColorU32(colour_value(Colour::YELLOW)), 2.0f);
      }
    }
    // Drawn after the band and the segments so that the points lie on top. Where hover areas
    // overlap, the last mark in the list gets the tooltip.
    for (const ChartMark& m : chart.marks) {
      const ImVec2 p(x_of(m.x), y_of(m.y));
      const bool over = hovered && std::abs(mouse.x - p.x) < 6 && std::abs(mouse.y - p.y) < 6;
      if (over) under = &m;
      if (chart.kind == Chart::Kind::LINE)
        dl->AddLine(ImVec2(p.x, y_of(m.low)), ImVec2(p.x, y_of(m.high)), ImGui::GetColorU32(colour_value(Colour::GRAY)));
      dl->AddCircleFilled(p, over ? 5.0f : 3.5f, ImGui::GetColorU32(colour_value(m.colour)));
      const float label_w = ImGui::CalcTextSize(m.label.c_str()).x;
      if (chart.kind == Chart::Kind::SCATTER) {
        // Labels turn to the left of marks near the right edge, so they stay inside.
        const float lx = p.x + 5 + label_w > right ? p.x - 5 - label_w : p.x + 5;
        dl->AddText(ImVec2(lx, p.y - line_h), ImGui::GetColorU32(colour_value(Colour::GRAY)), m.label.c_str());
      } else {
        // Centred under the mark, but pushed left where it would run past the right edge.
        dl->AddText(ImVec2(std::min(p.x - label_w / 2, right - label_w), bottom + 2),
                    ImGui::GetColorU32(colour_value(Colour::GRAY)), m.label.c_str());
      }
    }
    if (chart.kind == Chart::Kind::SCATTER)
      for (int i = 0; i <= 4; ++i) {
        const double v = x_min + (x_max - x_min) * i / 4.0;
        const std::string text = format("%.0f", v);
        dl->AddText(ImVec2(x_of(v) - ImGui::CalcTextSize(text.c_str()).x / 2, bottom + 2),
                    ImGui::GetColorU32(colour_value(Colour::GRAY)), text.c_str());
      }
    if (!chart.x_label.empty())
      dl->AddText(ImVec2(right - ImGui::CalcTextSize(chart.x_label.c_str()).x, origin.y + 3),
                  ImGui::GetColorU32(colour_value(Colour::GRAY)), chart.x_label.c_str());
  }
  if (chart.has_reference) {
    const float y = y_of(chart.reference);
    dl->AddLine(ImVec2(left, y), ImVec2(right, y), ImGui::GetColorU32(colour_value(Colour::WHITE)), 1.5f);
    const std::string text = format("%.1f", chart.reference);
    dl->AddText(ImVec2(right - ImGui::CalcTextSize(text.c_str()).x, y - line_h - 1),
                ImGui::GetColorU32(colour_value(Colour::WHITE)), text.c_str());
  }
  // The detail is passed as an argument, not as the format, so a percent sign in it is shown as it
  // is.
  if (under) ImGui::SetTooltip("%s", under->detail.c_str());
}

DashboardUi::DashboardUi(DashboardModel& model, DashboardSession& session, DashboardFonts fonts, int64_t version)
    : _model(model), _session(session), _fonts(fonts), _version_box(static_cast<int>(version)), _version(version) {}

// Gives the place and state a control had when it was last drawn, or null if it has not been drawn
// yet. Entries are overwritten on each drawing and not removed here, so one from a tab that is no
// longer open can still be found.
const DashboardUi::ControlState* DashboardUi::control(const std::string& id) const {
  auto hit = _controls.find(id);
  return hit == _controls.end() ? nullptr : &hit->second;
}

// Draws a button and records its rectangle under its full text, including any "##" suffix, so two
// buttons with the same text would share one record.
bool DashboardUi::button(const char* text, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  const bool pressed = ImGui::Button(text);
  ImGui::EndDisabled();
  _controls[text] = ControlState{ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), enabled};
  return pressed && enabled;
}

// Opens the prompt and then yields once per frame until draw_prompt closes it. The result is empty
// after Cancel, but an empty string when Open is pressed on a blank box. The prompt's state is a
// single set of members, so one question is pending at a time.
Task<std::optional<std::string>> DashboardUi::ask_passphrase() {
  co_await owned_by(_life);
  _prompt_text.fill(0);
  _prompt_answer.reset();
  _prompt_open = true;
  _prompt_focus = true;
  while (_prompt_open) co_await next_frame();
  std::optional<std::string> answer = std::move(_prompt_answer);
  // A moved-from optional still counts as holding a value, so it is reset explicitly.
  _prompt_answer.reset();
  // Wipes the typed phrase from the edit buffer, which would otherwise keep it until the next
  // prompt.
  _prompt_text.fill(0);
  co_return answer;
}

void DashboardUi::draw() {
  ImGuiIO& io = ImGui::GetIO();
  // The slider in the top bar is drawn later, so a new zoom reaches the text size one frame after
  // it is set.
  io.FontGlobalScale = zoom;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushFont(_fonts.regular);
  ImGui::Begin("Balance dashboard", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  draw_top_bar();
  draw_status();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 3));
  if (ImGui::BeginTabBar("tabs")) {
    for (size_t i = 0; i < TAB_COUNT; ++i) {
      const Tab tab = static_cast<Tab>(i);
      ImGuiTabItemFlags flags = 0;
      if (_select && *_select == tab) flags |= ImGuiTabItemFlags_SetSelected;
      if (ImGui::BeginTabItem(TAB_TITLES[i], nullptr, flags)) {
        draw_tab(tab);
        ImGui::EndTabItem();
      }
    }
    ImGui::EndTabBar();
  }
  ImGui::PopStyleVar();
  // A requested tab is forced for one frame only; kept longer, it would pull the user back from
  // every tab they click.
  _select.reset();
  // Called inside the main window because ImGui derives popup identifiers from the current window.
  draw_prompt();
  ImGui::End();
  ImGui::PopFont();
}

void DashboardUi::draw_top_bar() {
  const auto running = _session.running();
  // Greyed while a main, combos or outliers fetch is running, so these do not overlap. The
  // detached task carries on after this frame.
  if (button("Fetch", running != DashboardSession::Running::MAIN && running != DashboardSession::Running::COMBOS &&
                          running != DashboardSession::Running::OUTLIERS))
    _session.fetch_main(_version_box).detach();
  ImGui::SameLine();
  if (button("Load cache", true)) _model.load_cache(_session.cache_path());
  ImGui::SameLine();
  // Disabled while the pass phrase is being asked for; the prompt's own Cancel ends that step.
  if (button("Cancel", _session.fetching() && !_prompt_open)) _session.cancel();
  ImGui::SameLine();
  label("   Version");
  ImGui::SetNextItemWidth(110 * zoom);
  if (ImGui::InputInt("##version", &_version_box, 1, 10)) {
    // Typing 0 becomes 1. The model is told of the change and whether a fetch is under way at that
    // moment.
    _version_box = std::clamp(_version_box, 1, 99999);
    _model.note_version_changed(_session.fetching());
  }
  _version = _version_box;
  ImGui::SameLine();
  label("  Scope");
  // The combo edits a copy, so the filter itself changes only through on_scope_changed.
  int scope = _model.filters.scope;
  std::vector<const char*> labels;
  for (const ScopePreset& p : scope_presets()) labels.push_back(p.label);
  ImGui::SetNextItemWidth(210 * zoom);
  if (ImGui::Combo("##scope", &scope, labels.data(), static_cast<int>(labels.size()))) _model.on_scope_changed(scope);
  ImGui::SameLine();
  label("  Zoom");
  ImGui::SetNextItemWidth(90 * zoom);
  ImGui::SliderFloat("##zoom", &zoom, 1.0f, 2.5f, "%.1fx");
  ImGui::SameLine();
  ImGui::Checkbox("Charts", &show_charts);
  ImGui::SameLine();
  ImGui::TextColored(colour_value(Colour::GRAY), "  %s", _session.base_url().c_str());
}

void DashboardUi::draw_status() {
  const Report status = parse_markup(_model.status().empty() ? "[color=gray]Press Fetch or Load cache.[/color]"
                                                            : _model.status());
  ImGui::BeginChild("status", ImVec2(0, ImGui::GetTextLineHeightWithSpacing() * 1.0f + 10), true,
                    ImGuiWindowFlags_NoScrollbar);
  for (const Line& line : status.lines) draw_rich_line(line);
  ImGui::EndChild();
  // The fixed "log" identifier keeps the node open or closed as the line count in its caption
  // grows.
  if (!_session.log_lines().empty() &&
      ImGui::TreeNode("log", "Output log (%d)", static_cast<int>(_session.log_lines().size()))) {
    for (const std::string& line : _session.log_lines()) ImGui::TextColored(colour_value(Colour::GRAY), "%s", line.c_str());
    ImGui::TreePop();
  }
}

// Lists the sets of the current catalog, looked up anew each frame. With all_three, the choice is
// handed to the model, as that filter serves several tabs; otherwise the value is written here and
// just the Monster Runs tab is redrawn. A value that matches no choice is shown as "All Sets".
void DashboardUi::set_combo(const char* id, std::string& value, bool all_three) {
  const std::vector<std::pair<std::string, std::string>> choices = set_choices(_model.catalog());
  std::string shown = "All Sets";
  for (const auto& [text, v] : choices)
    if (v == value) shown = text;
  ImGui::SetNextItemWidth(150 * zoom);
  if (ImGui::BeginCombo(id, shown.c_str())) {
    for (const auto& [text, v] : choices)
      if (ImGui::Selectable(text.c_str(), v == value)) {
        if (all_three)
          _model.on_set_filter_changed(v);
        else {
          value = v;
          _model.redraw(Tab::MONSTER_RUNS);
        }
      }
    ImGui::EndCombo();
  }
}

// Draws the controls of the open tab. Controls wrapped in redraw() have the report rebuilt as soon
// as their value changes; the others just store the value in the filters.
void DashboardUi::draw_filters(Tab tab) {
  Filters& f = _model.filters;
  const float w = 70 * zoom;
  auto redraw = [&](bool changed) {
    if (changed) _model.redraw(tab);
  };
  switch (tab) {
    case Tab::MONSTERS:
      label("Round");
      redraw(spin("##round", f.round, 0, 30, 1, w * 1.4f));
      ImGui::SameLine();
      label("Level");
      redraw(spin("##level", f.level, 0, 9, 1, w * 1.4f));
      ImGui::SameLine();
      label("Tier");
      redraw(spin("##tier", f.tier, 0, 6, 1, w * 1.4f));
      ImGui::SameLine();
      label("Search");
      ImGui::SetNextItemWidth(w * 1.6f);
      // ImGui edits a fixed character buffer, which is copied to the filter at each edit, so the
      // report follows the typing.
      if (ImGui::InputText("##search", _search.data(), _search.size())) {
        f.search = _search.data();
        _model.redraw(tab);
      }
      ImGui::SameLine();
      redraw(ImGui::Checkbox("Shiny", &f.shiny));
      ImGui::SameLine();
      redraw(combo("##msort", f.sort, MONSTER_SORTS, 150 * zoom));
      ImGui::SameLine();
      label("  Set");
      set_combo("##set", f.set, true);
      break;
    case Tab::TRAINERS: redraw(combo("##tsort", f.trainer_sort, TRAINER_SORTS, 190 * zoom)); break;
    case Tab::TRINKETS:
      redraw(combo("##ksort", f.trinket_sort, TRINKET_SORTS, 200 * zoom));
      ImGui::SameLine();
      label("Tier");
      redraw(spin("##ktier", f.trinket_tier, 0, 6, 1, w * 1.4f));
      break;
    case Tab::EVENTS: redraw(combo("##esort", f.event_sort, EVENT_SORTS, 190 * zoom)); break;
    case Tab::MONSTER_RUNS:
      redraw(combo("##rsort", f.run_sort, RUN_SORTS, 200 * zoom));
      ImGui::SameLine();
      label("Tier");
      redraw(spin("##rtier", f.run_tier, 0, 6, 1, w * 1.4f));
      ImGui::SameLine();
      label("Search");
      ImGui::SetNextItemWidth(w * 1.6f);
      if (ImGui::InputText("##rsearch", _run_search.data(), _run_search.size())) {
        f.run_search = _run_search.data();
        _model.redraw(tab);
      }
      ImGui::SameLine();
      label("  Set");
      set_combo("##rset", f.run_set, false);
      break;
    case Tab::SETS: ImGui::TextColored(colour_value(Colour::GRAY), "Sets own their species alone; shared species are left out."); break;
    case Tab::POWER:
      label("Min boards");
      redraw(spin("##pmin", f.power_min_boards, 5, 500, 5, w * 1.5f));
      ImGui::SameLine();
      label("  Sort");
      redraw(combo("##psort", f.power_sort, POWER_SORTS, 150 * zoom));
      break;
    case Tab::COMBOS: {
      label("Pair with");
      // This choice and the minimum below ask for no redraw, so changing them leaves the report on
      // screen as it is.
      combo("##ckind", f.combo_kind, COMBO_KINDS, 150 * zoom);
      ImGui::SameLine();
      label("  Min boards");
      spin("##cmin", f.combo_min_count, 5, 1000, 5, w * 1.5f);
      ImGui::SameLine();
      const auto running = _session.running();
      // Stays available during a main fetch, unlike the Fetch button, but not during a combos or
      // outliers fetch.
      if (button("Fetch combos", running != DashboardSession::Running::COMBOS &&
                                     running != DashboardSession::Running::OUTLIERS))
        _session.fetch_combos(_version).detach();
      break;
    }
    case Tab::OUTLIERS: {
      // The two selection rules use different limits. Fast wins locks the median threshold and the
      // cohort size, and the ratio rule locks the seconds; locked values stay visible.
      const bool fast = f.outlier_selection == 1;
      if (button("Fetch outliers", _session.running() != DashboardSession::Running::OUTLIERS))
        _session.fetch_outliers(_version).detach();
      ImGui::SameLine();
      label("Selection:");
      // Edited as a copy, because the model handles a change of rule in
      // on_outlier_selection_changed.
      int selection = f.outlier_selection;
      if (combo("##osel", selection, OUTLIER_SELECTIONS, 140 * zoom)) _model.on_outlier_selection_changed(selection);
      hint("Two different rules; fast wins is the one that works before the data is thick.");
      ImGui::SameLine();
      label("   Group by:");
      redraw(combo("##okind", f.outlier_kind, OUTLIER_GROUPS, 160 * zoom));
      hint("Derived from the boards already fetched: switching costs no request.");
      label("Threshold (x median):");
      spin_real("##ok", f.outlier_k, 1.0, 10.0, 0.1, fast, w * 1.6f);
      hint("1.3 is where a power gate would start to hold a board back.");
      ImGui::SameLine();
      label("   Won inside (s):");
      spin_real("##osec", f.outlier_max_sec, 0.2, 30.0, 0.1, !fast, w * 1.6f);
      hint("The fast-win rule the server reports fires at 2.0s. Widen it to see the shoulder.");
      ImGui::SameLine();
      label("   Min cohort:");
      if (fast) ImGui::BeginDisabled();
      spin("##omin", f.outlier_min_cohort, 2, 1000, 1, w * 1.5f);
      if (fast) ImGui::EndDisabled();
      hint("Cohorts thinner than this publish no median. With three boards, one IS the median.");
      ImGui::SameLine();
      label("   Max boards:");
      spin("##olimit", f.outlier_limit, 10, 1000, 10, w * 1.5f);
      break;
    }
  }
}

void DashboardUi::draw_tab(Tab tab) {
  draw_filters(tab);
  const size_t i = static_cast<size_t>(tab);
  if (show_charts) {
    // The chart is rebuilt only when the tab's revision has moved, not every frame. The revision
    // is stored plus one, so a slot still at 0 does not match revision 0 and the first chart is
    // built.
    if (_chart_revision[i] != _model.revision(tab) + 1) {
      _charts[i] = chart_for(_model, tab);
      _chart_revision[i] = _model.revision(tab) + 1;
    }
    if (_charts[i].kind != Chart::Kind::NONE && !_charts[i].marks.empty()) {
      draw_chart(_charts[i], ImVec2(ImGui::GetContentRegionAvail().x, 170 * zoom));
      _controls["chart"] = ControlState{ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), true};
    }
  }
  draw_output(tab);
}

// Draws one line as a row of adjoining spans, each with its own colour and weight. With an index,
// each span's rectangle is also recorded under line and span number; the status line passes none.
void DashboardUi::draw_rich_line(const Line& line, std::optional<size_t> index) {
  if (line.spans.empty()) {
    // An empty line still has to take up a row, or the rows below would shift against the heights
    // the clipper expects.
    ImGui::NewLine();
    return;
  }
  bool first = true;
  for (size_t s = 0; s < line.spans.size(); ++s) {
    const Span& span = line.spans[s];
    if (!first) ImGui::SameLine(0, 0);
    first = false;
    if (span.bold) ImGui::PushFont(_fonts.bold);
    ImGui::PushStyleColor(ImGuiCol_Text, colour_value(span.colour));
    ImGui::TextUnformatted(span.text.data(), span.text.data() + span.text.size());
    if (index) _span_rects[{*index, s}] = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    ImGui::PopStyleColor();
    if (span.bold) ImGui::PopFont();
  }
}

void DashboardUi::draw_output(Tab tab) {
  const size_t t = static_cast<size_t>(tab);
  const Report& report = _model.output(tab);
  std::set<size_t>& selected = _selected_lines[t];
  ImGui::BeginChild("output", ImVec2(0, 0), true, ImGuiWindowFlags_HorizontalScrollbar);
  // Rebuilt each frame, so it covers just the rows drawn this time and not those scrolled out of
  // view.
  _span_rects.clear();
  // Read inside the child window, so Ctrl+C counts only while the output has the focus.
  const bool copy_keys = ImGui::IsWindowFocused() && ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_C));
  // Submits just the visible rows, which keeps long reports cheap to draw; it relies on all rows
  // being equally high.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(report.lines.size()));
  while (clipper.Step()) {
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      const size_t r = static_cast<size_t>(row);
      const ImVec2 start = ImGui::GetCursorScreenPos();
      ImGui::BeginGroup();
      draw_rich_line(report.lines[r], r);
      ImGui::EndGroup();
      // The row reaches to the right edge of the view, or further if its text is longer, so a
      // click beside a short line still selects it.
      const ImVec2 end(start.x + std::max(ImGui::GetItemRectSize().x, ImGui::GetContentRegionAvail().x), ImGui::GetItemRectMax().y);
      if (selected.contains(r))
        ImGui::GetWindowDrawList()->AddRectFilled(start, end, ImGui::GetColorU32(ImVec4(0.3f, 0.4f, 0.7f, 0.35f)));
      if (ImGui::IsMouseHoveringRect(start, end) && ImGui::IsWindowHovered() && ImGui::IsMouseClicked(0)) {
        if (ImGui::GetIO().KeyShift && !selected.empty()) {
          // Adds the whole range between the anchor and the clicked row in either direction:
          // anchor 7 and a click on 3 add 3 to 7. The anchor stays, so a further Shift click
          // extends from the same row.
          for (size_t k = std::min(_anchor[t], r); k <= std::max(_anchor[t], r); ++k) selected.insert(k);
        } else if (ImGui::GetIO().KeyCtrl) {
          // erase() returns 0 for a row that was not selected, and the row is then added; a Ctrl
          // click is thus a toggle.
          if (!selected.erase(r)) selected.insert(r);
          _anchor[t] = r;
        } else {
          selected = {r};
          _anchor[t] = r;
        }
      }
    }
  }
  // Done after the rows, so a click in the same frame is included. With nothing selected, the
  // whole tab is copied.
  if (copy_keys) ImGui::SetClipboardText(lines_text(report, selected).c_str());
  if (ImGui::BeginPopupContextWindow("copy")) {
    if (ImGui::MenuItem("Copy selected lines", "Ctrl+C", false, !selected.empty()))
      ImGui::SetClipboardText(lines_text(report, selected).c_str());
    if (ImGui::MenuItem("Copy the whole tab")) ImGui::SetClipboardText(lines_text(report, {}).c_str());
    if (ImGui::MenuItem("Clear the selection")) selected.clear();
    ImGui::EndPopup();
  }
  ImGui::EndChild();
}

void DashboardUi::draw_prompt() {
  // Checked every frame, so the popup is opened again if it gets closed while an answer is still
  // awaited.
  if (_prompt_open && !ImGui::IsPopupOpen("Pass phrase")) ImGui::OpenPopup("Pass phrase");
  if (ImGui::BeginPopupModal("Pass phrase", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::TextUnformatted("The pass phrase of the administrator's credentials:");
    // Focus is requested once per prompt; doing it every frame would keep taking it back from the
    // buttons.
    if (_prompt_focus) {
      ImGui::SetKeyboardFocusHere();
      _prompt_focus = false;
    }
    ImGui::SetNextItemWidth(320 * zoom);
    const bool entered = ImGui::InputText("##phrase", _prompt_text.data(), _prompt_text.size(),
                                          ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
    // Enter in the field and the Open button have the same effect. Clearing _prompt_open is what
    // lets the waiting ask_passphrase go on and collect the answer.
    if (button("Open", true) || entered) {
      _prompt_answer = std::string(_prompt_text.data());
      _prompt_open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // The part after "##" is not displayed; it keeps this button and its record apart from the top
    // bar's Cancel.
    if (button("Cancel##prompt", true)) {
      _prompt_answer.reset();
      _prompt_open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

}  // namespace kelvari::dashboard
