// Pictures on disk through SDL2_image and the texture cache, headless (no GL upload).

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/render/texture.h"
#include "support/temp_dir.h"

namespace kelvari {
namespace {

TEST(TextureCacheTest, LoadsPngsOnceAndRemembersMissingFiles) {
  testkit::TempDir dir;
  Image img(6, 4, Rgba8{10, 20, 30, 255});
  img.set_pixel(5, 3, Rgba8{200, 100, 50, 128});
  const std::string path = (dir / "sprite.png").string();
  ASSERT_TRUE(img.save_png(path));

  TextureCache cache;
  auto tex = cache.get(path);
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->width(), 6);
  EXPECT_EQ(tex->height(), 4);
  ASSERT_NE(tex->image(), nullptr);
  EXPECT_EQ(tex->image()->pixel(0, 0), (Rgba8{10, 20, 30, 255}));
  EXPECT_EQ(tex->image()->pixel(5, 3), (Rgba8{200, 100, 50, 128}));  // alpha survives the round trip
  EXPECT_EQ(cache.get(path), tex);

  LogCapture capture;
  const std::string missing = (dir / "missing.png").string();
  EXPECT_EQ(cache.get(missing), nullptr);
  EXPECT_EQ(cache.get(missing), nullptr);
  EXPECT_EQ(capture.count("missing.png"), 1u);  // reported once, not every frame
  EXPECT_FALSE(cache.contains(missing));

  // A generated crop registered under a name resolves like a file.
  cache.add("crops/portrait:0", Texture::region(tex, {1, 1, 3, 2}));
  auto crop = cache.get("crops/portrait:0");
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(crop->width(), 3);
  EXPECT_EQ(&crop->root(), tex.get());
  EXPECT_EQ(crop->image(), nullptr);  // a region shares its parent's pixels
}

TEST(TextureCacheTest, BrokenFilesAndEmptyImagesFailCleanly) {
  testkit::TempDir dir;
  const std::string junk = (dir / "junk.png").string();
  FILE* f = std::fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a picture", f);
  std::fclose(f);
  LogCapture capture;
  EXPECT_TRUE(Image::load(junk).empty());
  EXPECT_FALSE(Image().save_png((dir / "empty.png").string()));
  EXPECT_TRUE(capture.contains("Image: cannot load"));
  EXPECT_EQ(Image(2, 2).pixel(5, 5), Rgba8{});
}

TEST(TextureRevision, ChangesBumpTheRevisionForTheRenderer) {
  auto tex = Texture::from_image(Image(2, 2));
  const uint64_t before = tex->revision();
  tex->mutable_image()->set_pixel(0, 0, Rgba8{1, 2, 3, 4});
  tex->mark_changed();
  EXPECT_GT(tex->revision(), before);
  auto gpu = Texture::gpu_only(8, 8);
  EXPECT_EQ(gpu->image(), nullptr);
  EXPECT_EQ(gpu->mutable_image(), nullptr);
}

}  // namespace
}  // namespace kelvari

namespace kelvari {
namespace {

TEST(TextureRevision, HandlesFromAClosedContextCountAsNone) {
  set_gl_context_alive(true);
  {
    auto tex = Texture::from_image(Image(2, 2));
    tex->set_gl_handle(7, tex->revision());
    EXPECT_EQ(tex->gl_handle(), 7u);
    EXPECT_EQ(tex->uploaded_revision(), tex->revision());
    set_gl_context_alive(false);  // the window closed
    EXPECT_EQ(tex->gl_handle(), 0u);
    set_gl_context_alive(true);  // a new window: upload again
    EXPECT_EQ(tex->gl_handle(), 0u);
    EXPECT_EQ(tex->uploaded_revision(), 0u);
  }  // destroyed without calling into GL for the stale handle
  set_gl_context_alive(false);
}

// Picture suites leave a window open while the next opens its own: the second
// context must not draw with names the first one made.
TEST(TextureRevision, AContextOpenedBeforeTheLastClosesUploadsAgain) {
  auto tex = Texture::from_image(Image(2, 2));
  set_gl_context_alive(true);
  tex->set_gl_handle(7, tex->revision());
  set_gl_context_alive(true);  // a second window, the first still open
  EXPECT_EQ(tex->gl_handle(), 0u);
  tex->set_gl_handle(9, tex->revision());
  EXPECT_EQ(tex->gl_handle(), 9u);
  set_gl_context_alive(false);  // one of them closed
  EXPECT_TRUE(gl_context_alive());
  set_gl_context_alive(false);
  EXPECT_FALSE(gl_context_alive());
  EXPECT_EQ(tex->gl_handle(), 0u);
  set_gl_context_alive(false);  // a close too many leaves none alive, not fewer than none
  set_gl_context_alive(true);
  EXPECT_TRUE(gl_context_alive());
  EXPECT_EQ(tex->gl_handle(), 0u);
  set_gl_context_alive(false);
  EXPECT_FALSE(gl_context_alive());
}

}  // namespace
}  // namespace kelvari
