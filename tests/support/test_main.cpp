// Test entry point shared by every test executable: each test runs with a fresh
// user data folder and with the process-wide services, scheduler and
// translations reset, so no test depends on another's leftovers.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "support/temp_dir.h"

namespace {

class IsolationListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    _dir = std::make_unique<kelvari::testkit::TempDir>();
    ::setenv("KELVARI_USER_DATA", _dir->path().c_str(), 1);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    kelvari::services().reset();
    kelvari::Scheduler::main().reset();
    kelvari::Translation::instance().clear();
    _dir.reset();
  }

 private:
  std::unique_ptr<kelvari::testkit::TempDir> _dir;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  kelvari::set_console_log_level(kelvari::LogLevel::WARNING);
  ::testing::UnitTest::GetInstance()->listeners().Append(new IsolationListener);
  return RUN_ALL_TESTS();
}
