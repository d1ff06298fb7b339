#pragma once
// A durable write whose last step waits on the caller: the bytes go to a
// temporary file beside the target and reach the disk while the caller checks
// them elsewhere, and they take the file's place only when the check agrees.

#include <functional>
#include <string_view>

#include "engine/core/files.h"

namespace kelvari {

// As write_file_atomic, with `keep` asked once the bytes are on disk and before
// they replace the file: false leaves the file as it was (or absent).
bool write_file_atomic(const fs::path& path, std::string_view data, const std::function<bool()>& keep);

}  // namespace kelvari
