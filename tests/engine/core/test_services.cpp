#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/services.h"

using namespace kelvari;

namespace {
std::vector<std::string> g_destroyed;
struct Bus {
  virtual ~Bus() { g_destroyed.push_back("bus"); }
  virtual std::string name() const { return "real"; }
};
struct FakeBus : Bus {
  std::string name() const override { return "fake"; }
};
struct Database {
  ~Database() {
    // A service may still find the ones created before it while it goes.
    g_destroyed.push_back(services().has<Bus>() ? "db(bus alive)" : "db");
  }
};
}  // namespace

TEST(Services, CreatedInOrderDestroyedInReverse) {
  g_destroyed.clear();
  services().create<Bus>();
  services().create<Database>();
  EXPECT_EQ(services().get<Bus>().name(), "real");
  services().reset();
  EXPECT_EQ(g_destroyed, (std::vector<std::string>{"db(bus alive)", "bus"}));
  EXPECT_FALSE(services().has<Bus>());
}

TEST(Services, TestDoublesReplaceTheRealOne) {
  g_destroyed.clear();
  services().create<Bus>();
  services().provide<Bus>(std::make_unique<FakeBus>());
  EXPECT_EQ(services().get<Bus>().name(), "fake");
  EXPECT_EQ(g_destroyed, std::vector<std::string>{"bus"});
  EXPECT_EQ(services().size(), 1u);
}
