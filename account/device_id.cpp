/*
 * Makes and keeps a per-installation identifier in a file, and builds from it and the user-agent
 * text the device id and session name sent when a session starts.
 */
#include "account/device_id.hpp"

#include <array>
#include <fstream>
#include <system_error>

namespace account {

namespace {

constexpr const char* kFileName = "_capuid";

bool isUuid4(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash) {
      if (c != '-') return false;
      continue;
    }
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  // Only lower-case hex passes, with the version digit 4 at index 14 and a variant digit 8, 9, a
  // or b at index 19.
  return text[14] == '4' && (text[19] == '8' || text[19] == '9' || text[19] == 'a' || text[19] == 'b');
}

constexpr std::size_t kUuidLength = 36;

// The identifier a file holds: its first 36 characters.
std::string keptIdentifier(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<char, kUuidLength> buffer{};
  in.read(buffer.data(), buffer.size());
  // A missing or short file gives fewer bytes, down to an empty string; the newline written after
  // the identifier is never read.
  return std::string(buffer.data(), static_cast<std::size_t>(in.gcount()));
}

}  // namespace

std::string deviceIdentifier(const std::filesystem::path& profileDir, base::Random& random) {
  const auto file = profileDir / kFileName;
  std::string identifier = keptIdentifier(file);
  if (isUuid4(identifier)) return identifier;
  identifier = random.uuid4();
  std::error_code ignored;
  // The folder may not exist yet on first use.
  std::filesystem::create_directories(profileDir, ignored);
  // Written to a side file and moved into place, so a crash never leaves half an identifier.
  auto partial = file;
  partial += ".new";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << identifier << "\n";
  }
  std::filesystem::rename(partial, file, ignored);
  return identifier;
}

std::string osVersion(std::string_view userAgent) {
  auto open = userAgent.find('(');
  if (open == std::string_view::npos) return {};
  // The AppleWebKit end is searched through the whole text before Gecko is tried, so a string that
  // also says "like Gecko)" still ends at AppleWebKit.
  for (std::string_view end : {") AppleWebKit", ") Gecko"}) {
    auto close = userAgent.find(end, open + 1);
    if (close != std::string_view::npos) return std::string(userAgent.substr(open + 1, close - open - 1));
  }
  return {};
}

std::string deviceId(const std::string& identifier, std::string_view userAgent) {
  return identifier + "_web_" + osVersion(userAgent);
}

std::string sessionName(base::Clock::WallTime now, const std::string& deviceId) {
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return std::to_string(millis) + "_" + deviceId;
}

}  // namespace account
