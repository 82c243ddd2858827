#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/clock.hpp"
#include "core/base/random.hpp"

// How this installation names itself to the service when a session starts.
namespace account {

// The device identifier: a random version-4 UUID made on first use and kept in the file "_capuid"
// in the profile folder, beside the local store's table (so signing out, which empties the table,
// keeps it). A file that holds no UUID is made afresh.
std::string deviceIdentifier(const std::filesystem::path& profileDir, base::Random& random);

// The operating system part of the web view's user-agent text: between the first "(" and the
// following ") AppleWebKit", else up to ") Gecko", else empty.
std::string osVersion(std::string_view userAgent);

// identifier + "_web_" + OS version.
std::string deviceId(const std::string& identifier, std::string_view userAgent);

// The current time in milliseconds since 1970, "_", then the device id: new for every confirmation.
std::string sessionName(base::Clock::WallTime now, const std::string& deviceId);

}  // namespace account
