// Request conventions: filter literals, query encoding, version floors and the
// interface checks that decide whether a request is sent and what a log says.

#include <gtest/gtest.h>

#include "engine/core/net/url.h"
#include "game/online/rest.h"

using namespace kelvari;
using namespace kelvari::online;

namespace {

TEST(Rest, FilterLiteralsCannotBeEndedFromOutside) {
  EXPECT_EQ(quote_filter_literal("abc"), "'abc'");
  EXPECT_EQ(quote_filter_literal("a'b"), "'a\\'b'");
  // The backslash has to be doubled as well as the quote escaped. With the quote alone escaped,
  // x\' would become x\\', where the two backslashes read as one character and the quote ends the
  // literal early.
  EXPECT_EQ(quote_filter_literal("x\\' || true || '"), "'x\\\\\\' || true || \\''");
  // A space becomes %20 and not a plus sign.
  EXPECT_EQ(url_encode("(user_id='a b')&x"), "%28user_id%3D%27a%20b%27%29%26x");
  EXPECT_EQ(url_encode("Az09-_.~"), "Az09-_.~");
  EXPECT_EQ(record_path("saves", "r1"), "/api/collections/saves/records/r1");
}

TEST(Rest, VersionFloors) {
  struct Case {
    const char* own;
    const char* floor;
    bool below;
  };
  // Parts compare as numbers, so 1.2 is below 1.10, and a missing part counts as zero. Outer
  // spaces and a suffix such as -beta are ignored. An empty floor blocks nobody, and neither does
  // an own version like v1.0 that does not start with a digit.
  const Case cases[] = {
      {"1.3.9", "1.4", true}, {"1.4", "1.4", false},   {"1.4.0", "1.4", false},       {"1.3.9", "", false},
      {"1.2", "1.10", true},  {"1.2.0", "1.2", false}, {"1.2.3-beta", "1.2.4", true}, {"1.2.3-beta", "1.2.3", false},
      {"v1.0", "2.0", false}, {" 1.3 ", "1.4", true},  {"2", "1.9.9", false},         {"1.4.1", "1.4", false},
      {"1.a.5", "1.1", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_version_below(c.own, c.floor), c.below) << c.own << " vs " << c.floor;
}

TEST(Rest, RoutableInterfaces) {
  struct Case {
    std::vector<NetworkInterface> interfaces;
    bool routable;
  };
  // No interfaces or no addresses at all counts as routable, so missing information never holds a
  // request back. Loopback, link-local and unspecified addresses do not count, and one other
  // address is enough.
  const std::vector<Case> cases = {
      {{}, true},
      {{{"lo", "", {}}}, true},
      {{{"lo", "", {"127.0.0.1", "::1"}}}, false},
      {{{"lo", "", {"127.0.0.1"}}, {"eth0", "", {"169.254.3.4", "FE80::1", "0.0.0.0", "::"}}}, false},
      {{{"lo", "", {"127.0.0.1"}}, {"wlan0", "", {"192.168.1.20"}}}, true},
      {{{"eth0", "", {"fe80::2", "2001:db8::5"}}}, true},
  };
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(has_routable_interface(cases[i].interfaces), cases[i].routable) << i;
}

TEST(Rest, InterfaceLogsNameKindsNeverAddresses) {
  const std::vector<NetworkInterface> interfaces = {
      {"lo", "", {"127.0.0.1", "::1"}},
      {"eth0", "Ethernet", {"192.168.1.20", "fe80::1c2b:3a4f", "203.0.113.9"}},
      {"wg0", "", {"10.7.0.2", "172.20.1.1", "fd00::4"}},
      {"", "", {"8.8.8.8"}},
  };
  const std::string text = describe_interfaces(interfaces);
  // A friendly name replaces the system name, a nameless interface shows as ?, and each kind is
  // listed once: the three private addresses of wg0 give a single word.
  EXPECT_EQ(text, "lo=loopback; Ethernet=private,link-local,public; wg0=private; ?=public");
  for (const auto& iface : interfaces)
    for (const auto& address : iface.addresses) EXPECT_EQ(text.find(address), std::string::npos) << address;
  // The private 172 block runs from 172.16 to 172.31, so 172.32 is just past its end.
  EXPECT_EQ(address_kind("172.32.0.1"), "public");
  EXPECT_EQ(address_kind("172.16.0.1"), "private");
}

}  // namespace
