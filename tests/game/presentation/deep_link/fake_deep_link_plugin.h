#pragma once
// A link receiver the test scripts: whether it can be made, the launch link it
// keeps, and links it reports when the test says; it records what the router
// asked of it.

#include <string>
#include <vector>

#include "game/services/deep_link_plugin.h"

namespace kelvari::testkit {

class FakeDeepLinkPlugin : public DeepLinkPlugin {
 public:
  bool receiver_possible = true;
  bool keeps_launch_link = true;
  ReportedLink launch;
  // "create", "start", "forget" in the order asked.
  std::vector<std::string> asked;

  bool create_receiver() override {
    asked.push_back("create");
    return receiver_possible;
  }
  void start() override { asked.push_back("start"); }
  bool can_report_launch_link() const override { return keeps_launch_link; }
  ReportedLink launch_link() const override { return launch; }
  void forget_launch_link() override {
    asked.push_back("forget");
    launch = ReportedLink::none();
  }
  void report(ReportedLink link) { link_reported.emit(link); }
  void report(const std::string& text) { link_reported.emit(ReportedLink::of_text(text)); }
};

}  // namespace kelvari::testkit
