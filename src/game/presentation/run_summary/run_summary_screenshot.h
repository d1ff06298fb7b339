#pragma once
// Screenshots of the run summary when no platform client takes them: the
// file name from the local time, a free name beside the ones already taken
// ("_2", "_3" before the extension), and a write that never replaces a file
// (the picture goes to a temporary name first and is moved to its own name
// only when that name is still free).

#include <ctime>
#include <filesystem>
#include <string>

#include "engine/render/image.h"

namespace kelvari {

// "kelvari_YYYY-MM-DD_HH-MM-SS.png"; every field but the year two digits.
std::string screenshot_file_name(const std::tm& local);
// `name` inside `folder`, or the first of "<stem>_2<ext>", "<stem>_3<ext>", ... not there yet.
std::filesystem::path free_screenshot_path(const std::filesystem::path& folder, const std::string& name);

struct ScreenshotWrite {
  bool ok = false;
  std::filesystem::path path;  // where the picture went (ok), or where it was meant to go
  std::string error;           // why not (not ok)
};
// Creates `folder` (with its parents) and writes `image` there under the name
// of `local`, never over an existing file.
ScreenshotWrite write_screenshot(const Image& image, const std::filesystem::path& folder, const std::tm& local);

// The screenshots folder of the user data folder.
std::filesystem::path screenshot_folder();
// The local time now.
std::tm local_time_now();

}  // namespace kelvari
