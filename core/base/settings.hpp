#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace base {

inline constexpr const char* kProductName = "tessary";
inline constexpr const char* kApplicationId = "com.tessary.tessaryx";
// The private origin the web view loads the interface from. Its host ends in ".localhost" but is
// not "localhost" itself: that host marks a developer's machine for the logger.
inline constexpr const char* kPageScheme = "tessary";
inline constexpr const char* kPageHost = "tessary.localhost";
inline constexpr const char* kPageOrigin = "tessary://tessary.localhost";

// Deployment values: compiled in from the build's settings, some overridable from the command
// line for development.
struct Settings {
  std::string version;
  std::vector<std::string> apiHosts;
  std::string storageHost;
  std::string ipfsHost;
  std::string resourceHost;
  std::string webHost;
  std::string brokerHost;
  std::string pushAppId;
  std::string paymentKey;
  std::string errorReportDsn;
  std::string localStoreKey;
  bool production = false;
  // The host the page is served from, as the logger and error reporting see it.
  std::string pageHost = kPageHost;
  // Development: the extra trust anchor for the local service's certificate.
  std::string caFile;
  std::filesystem::path profileDir;

  static Settings compiled();
};

// $XDG_DATA_HOME/com.tessary.tessaryx, or ~/.local/share/com.tessary.tessaryx.
std::filesystem::path defaultProfileDir();

std::vector<std::string> splitList(const std::string& text, char separator);

}  // namespace base
