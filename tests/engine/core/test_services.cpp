/*
 * Exercises the registry behind services(): create and provide install a service, get, find and
 * has look one up, and destroy and reset take services away. The small types stand in for real
 * services, and the destructors of Bus and Database write to g_destroyed so that teardown order
 * can be compared. The registry and that log are shared by the tests, so each test clears what it
 * depends on before it starts.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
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
  // Installing the double destroys the Bus already there, which logs one "bus"; the double is
  // still alive, so nothing more is logged and the size stays 1.
  services().provide<Bus>(std::make_unique<FakeBus>());
  EXPECT_EQ(services().get<Bus>().name(), "fake");
  EXPECT_EQ(g_destroyed, std::vector<std::string>{"bus"});
  EXPECT_EQ(services().size(), 1u);
}

namespace {
// An interface of a lower layer, and a service above it that answers for it.
struct Persona {
  virtual ~Persona() = default;
  virtual std::string persona() const = 0;
};
struct Counter {
  virtual ~Counter() = default;
  int count = 7;
};
// Two bases, so the interface sits at an offset inside the service.
struct PlatformClient : Counter, Persona {
  using ServiceFaces = std::tuple<Persona>;
  std::string persona() const override { return "Wren"; }
};
struct OwnPersona : Persona {
  std::string persona() const override { return "own"; }
};
}  // namespace

TEST(Services, AServiceIsFoundUnderTheInterfacesItNames) {
  // The test above leaves its FakeBus installed, and the size check below needs an empty registry.
  services().reset();
  EXPECT_EQ(services().find<Persona>(), nullptr);
  PlatformClient& client = services().create<PlatformClient>();
  Persona* face = services().find<Persona>();
  ASSERT_NE(face, nullptr);
  // Counter is the first base, so the Persona part does not start where PlatformClient does, and
  // the lookup must return the adjusted pointer.
  EXPECT_EQ(face, static_cast<Persona*>(&client)) << "the interface's own address inside the service";
  EXPECT_EQ(face->persona(), "Wren");
  EXPECT_EQ(services().size(), 1u);

  services().provide<Persona>(std::make_unique<OwnPersona>());
  EXPECT_EQ(services().get<Persona>().persona(), "own") << "a service installed under the interface comes first";
  // This removes only the service installed directly as Persona; the client was never replaced and
  // answers again.
  services().destroy<Persona>();
  EXPECT_EQ(services().get<Persona>().persona(), "Wren");

  services().destroy<PlatformClient>();
  EXPECT_EQ(services().find<Persona>(), nullptr) << "the face goes with its service";
}
