// The contact sheets the picture suites leave under render_artifacts/: every
// test runs in a process of its own, so a sheet must show what all of them drew.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/window.h"
#include "game/presentation/picture_window.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

TEST(PictureKit, ASheetShowsThePicturesOfEveryProcessThatDrewOne) {
  auto window = presentationtest::open_picture_window();
  ASSERT_TRUE(window) << "needs a display (run under xvfb-run)";
  const std::string order = "picture_kit_selftest";
  const std::filesystem::path root = std::filesystem::current_path() / "render_artifacts";
  std::filesystem::remove_all(root / order);
  // Two test processes, one picture each, the sheet written after each.
  const Rgba8 red{220, 30, 30, 255}, blue{30, 60, 220, 255};
  ASSERT_TRUE(testkit::save_contact_sheet(window->renderer(), order, {{"a red one", Image(64, 36, red)}}));
  ASSERT_TRUE(testkit::save_contact_sheet(window->renderer(), order, {{"b blue one", Image(64, 36, blue)}}));
  EXPECT_TRUE(std::filesystem::exists(root / order / "a_red_one.png"));
  EXPECT_TRUE(std::filesystem::exists(root / order / "b_blue_one.png"));
  const Image sheet = Image::load((root / (order + "_sheet.png")).string());
  ASSERT_EQ(sheet.width(), 640);
  // Cells of 320 x 180 in two columns, the pictures scaled into them keeping their shape.
  EXPECT_EQ(sheet.pixel(160, 90), red) << "the first process's picture is still on the sheet";
  EXPECT_EQ(sheet.pixel(480, 90), blue);
  // Drawing the same picture again replaces it instead of adding a third cell.
  ASSERT_TRUE(testkit::save_contact_sheet(window->renderer(), order, {{"b blue one", Image(64, 36, red)}}));
  const Image again = Image::load((root / (order + "_sheet.png")).string());
  EXPECT_EQ(again.height(), sheet.height());
  EXPECT_EQ(again.pixel(480, 90), red);
  std::filesystem::remove_all(root / order);
  std::filesystem::remove(root / (order + "_sheet.png"));
}

}  // namespace
}  // namespace kelvari
