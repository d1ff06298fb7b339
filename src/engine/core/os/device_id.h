#pragma once
// The device id: stable for one user account on one machine, unguessable, and
// different on another machine even when the user data folder is copied there.
// It is the SHA-256 (first 32 hex characters) of the machine's id and a random
// secret kept in "device_id" in the given folder (created on first use).

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvari {

inline constexpr std::string_view DEVICE_ID_FILE = "device_id";

// `machine_id` "" reads the system's (/etc/machine-id); tests pass their own.
// When the secret cannot be kept, the id holds for this run only (logged).
std::string load_or_create_device_id(const std::filesystem::path& folder, std::string machine_id = "");
std::string system_machine_id();  // "" when the system has none

}  // namespace kelvari
