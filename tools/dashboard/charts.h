#pragma once
// Each tab's main figure as a chart, where the eye reads faster than a
// table: win shares as sorted bars against their even line, board power by
// round as a line within its band, appearance against win share as a
// scatter. Only the figures; the window draws them and tells the exact row
// of the mark under the pointer.

#include <string>
#include <vector>

#include "dashboard/dashboard_model.h"
#include "dashboard/report.h"

namespace kelvari::dashboard {

struct ChartMark {
  std::string label;
  double x = 0;  // scatter and line: the x value; bars: unused
  double y = 0;  // the value drawn
  double low = 0, high = 0;  // line: the band around the value
  Colour colour = Colour::DEFAULT;
  std::string detail;  // the exact row, shown on hover
};

struct Chart {
  enum class Kind { NONE, BARS, LINE, SCATTER };
  Kind kind = Kind::NONE;
  std::string title;
  std::string x_label, y_label;
  std::vector<ChartMark> marks;
  double reference = 0;  // the line the bars are read against
  bool has_reference = false;
  double y_min = 0, y_max = 100;
};

// Bars are capped so a chart stays readable; the report lists every row.
inline constexpr size_t CHART_MAX_BARS = 40;

Chart chart_for(const DashboardModel& model, Tab tab);

}  // namespace kelvari::dashboard
