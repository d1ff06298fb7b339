// The host's command line: what it accepts, and the clear errors for what it cannot read.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/host.h"

namespace kelvari {
namespace {

// An option the host does not know does not fail the parse; the word is only kept in arguments.
TEST(HostOptions, ReadsTheTestAndWindowOptions) {
  std::string error;
  auto o = HostOptions::parse({"--frames", "120", "--capture", "out.png", "--touch", "--scale", "stretch", "--size",
                               "1920x1080", "--unknown-to-the-host"},
                              &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->frames, 120);
  EXPECT_EQ(o->capture_path, "out.png");
  EXPECT_TRUE(o->touch);
  EXPECT_EQ(o->window.scale, ScaleMode::STRETCH);
  EXPECT_EQ(o->window.width, 1920);
  EXPECT_EQ(o->window.height, 1080);
  EXPECT_TRUE(o->size_given);
  // Every argument stays available to the services that read the command line.
  EXPECT_EQ(o->arguments.back(), "--unknown-to-the-host");

  auto plain = HostOptions::parse({}, &error);
  ASSERT_TRUE(plain);
  // Zero frames can stand for "no --frames given" because an explicit 0 is refused, as the next
  // test checks. In the same way size_given tells a chosen size from the default one.
  EXPECT_EQ(plain->frames, 0);
  EXPECT_FALSE(plain->size_given);
}

TEST(HostOptions, RefusesWhatItCannotRead) {
  // The rows cover missing values, values out of range and text that is not a number. "12x" starts
  // with a good number and must still fail, so reading only the leading digits is not enough.
  // "0x720" is a width of zero.
  const std::vector<std::vector<std::string>> bad = {
      {"--frames"},           {"--frames", "0"}, {"--frames", "ten"}, {"--frames", "12x"}, {"--capture"},
      {"--capture", "a.png"},  // a capture needs the frame count
      {"--scale", "zoom"},    {"--scale"},       {"--size", "1280"},  {"--size", "0x720"}, {"--size", "axb"},
  };
  for (const auto& args : bad) {
    // A fresh string for each row, so a message left by the row before cannot satisfy the check
    // below.
    std::string error;
    EXPECT_FALSE(HostOptions::parse(args, &error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

// The third argument of parse picks the kind of build, so both outcomes are checked whichever
// build runs the test.
TEST(HostOptions, OnlyADevelopmentBuildSkipsOrClearsTheLessons) {
  for (const char* option : {"--no-tutorials", "--clear-tutorials"}) {
    SCOPED_TRACE(option);
    std::string error;
    EXPECT_FALSE(HostOptions::parse({option}, &error, false)) << "a player's build has neither";
    EXPECT_NE(error.find("development switch"), std::string::npos);
    const auto o = HostOptions::parse({option}, &error, true);
    ASSERT_TRUE(o) << error;
    // Both flags are compared in each pass, so an option that also switched on the other one would
    // fail here.
    EXPECT_EQ(o->no_tutorials, std::string(option) == "--no-tutorials");
    EXPECT_EQ(o->clear_tutorials, std::string(option) == "--clear-tutorials");
  }
}

TEST(HostOptions, DevelopmentSwitches) {
  // Here the build itself decides. Without the switches, the same kind of command line must be
  // refused, and the checks after this block do not apply.
  if (!HostOptions::dev_switches) {
    std::string error;
    EXPECT_FALSE(HostOptions::parse({"--screen", "trainer_select", "--seed", "1"}, &error));
    EXPECT_NE(error.find("development switch"), std::string::npos);
    return;
  }
  std::string error;
  auto o =
      HostOptions::parse({"--screen", "trainer_select", "--seed", "-7", "--set", "tide", "--backend",
                          "http://127.0.0.1:9", "--play", "s.json", "--play-input", "touch", "--play-control", "c"},
                         &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->screen, "trainer_select");
  // The value starts with a dash and must still be read as the seed, not as another option.
  EXPECT_EQ(o->seed, -7);
  EXPECT_EQ(o->set_id, "tide");
  EXPECT_EQ(o->backend_url, "http://127.0.0.1:9");
  EXPECT_EQ(o->play_script, "s.json");
  EXPECT_EQ(o->play_control, "c");
  EXPECT_TRUE(o->touch) << "a touch play-through runs in touch mode";
  // The command line above has no --touch: parse adds it because of --play-input touch, and
  // exactly once.
  EXPECT_EQ(std::count(o->arguments.begin(), o->arguments.end(), "--touch"), 1)
      << "the settings, which read the command line, see it too";
  o = HostOptions::parse({"--seed", "5"}, &error);
  ASSERT_TRUE(o) << "a seed alone fixes the runs started from the title: " << error;
  EXPECT_TRUE(o->screen.empty());
  EXPECT_EQ(o->seed, 5);
  // A screen without a seed is refused, although a seed without a screen was accepted just above.
  // The third row gives both, so what fails there is the seed's value.
  const std::vector<std::vector<std::string>> bad = {
      {"--screen", "trainer_select"}, {"--seed", "x"}, {"--screen", "shop", "--seed", "x"},
      {"--play-input", "joystick"},   {"--backend"},   {"--play", ""},
  };
  for (const auto& args : bad) {
    // The row with --backend has one entry only, hence the size check before args[1].
    EXPECT_FALSE(HostOptions::parse(args, &error)) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace kelvari
