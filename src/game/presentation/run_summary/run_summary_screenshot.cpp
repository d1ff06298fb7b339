#include "game/presentation/run_summary/run_summary_screenshot.h"

#include <cstdio>
#include <system_error>

#include "engine/core/files.h"

namespace kelvari {

namespace fs = std::filesystem;

namespace {
// Names tried beside a taken one before giving up: far more shots than fit in a second.
constexpr int MAX_SUFFIX = 999;
}  // namespace

std::string screenshot_file_name(const std::tm& local) {
  char text[64];
  std::snprintf(text, sizeof text, "kelvari_%04d-%02d-%02d_%02d-%02d-%02d.png", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

fs::path free_screenshot_path(const fs::path& folder, const std::string& name) {
  const fs::path first = folder / name;
  std::error_code ec;
  if (!fs::exists(first, ec)) return first;
  const fs::path base(name);
  const std::string stem = base.stem().string();
  const std::string ext = base.extension().string();
  for (int n = 2; n <= MAX_SUFFIX; ++n) {
    fs::path candidate = folder / (stem + "_" + std::to_string(n) + ext);
    if (!fs::exists(candidate, ec)) return candidate;
  }
  return {};
}

ScreenshotWrite write_screenshot(const Image& image, const fs::path& folder, const std::tm& local) {
  ScreenshotWrite result;
  const std::string name = screenshot_file_name(local);
  result.path = folder / name;
  if (image.empty()) {
    result.error = "no picture of the frame";
    return result;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) {
    result.error = "cannot create the folder " + folder.string() + (ec ? ": " + ec.message() : "");
    return result;
  }
  const fs::path temp = folder / ("." + name + ".part");
  if (!image.save_png(temp.string())) {
    fs::remove(temp, ec);
    result.error = "cannot write " + temp.string();
    return result;
  }
  // A hard link takes the name only while it is free, so a shot taken
  // meanwhile under the same name is never replaced; the next name is tried.
  for (int attempt = 0; attempt < MAX_SUFFIX; ++attempt) {
    const fs::path target = free_screenshot_path(folder, name);
    if (target.empty()) break;
    result.path = target;
    std::error_code link_ec;
    fs::create_hard_link(temp, target, link_ec);
    if (!link_ec) {
      fs::remove(temp, ec);
      result.ok = true;
      return result;
    }
    if (link_ec == std::errc::file_exists) continue;
    // A file system without hard links: a rename onto the name found free.
    std::error_code rename_ec;
    if (!fs::exists(target, ec)) fs::rename(temp, target, rename_ec);
    if (!rename_ec && !fs::exists(temp, ec)) {
      result.ok = true;
      return result;
    }
    result.error = "cannot move the picture to " + target.string() + ": " + link_ec.message();
    fs::remove(temp, ec);
    return result;
  }
  fs::remove(temp, ec);
  result.error = "no free name for " + name + " in " + folder.string();
  return result;
}

fs::path screenshot_folder() { return user_data_dir() / "screenshots"; }

std::tm local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace kelvari
