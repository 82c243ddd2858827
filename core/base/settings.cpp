/*
 * Fills Settings from constants fixed at build time, splitting the API host list on ';', and picks
 * the profile directory from the environment at run time.
 */
#include "core/base/settings.hpp"

#include <cstdlib>

#include "compiled_settings.hpp"

namespace base {

Settings Settings::compiled() {
  Settings settings;
  settings.version = compiled::kVersion;
  settings.apiHosts = splitList(compiled::kApiHosts, ';');
  settings.storageHost = compiled::kStorageHost;
  settings.ipfsHost = compiled::kIpfsHost;
  settings.resourceHost = compiled::kResourceHost;
  settings.webHost = compiled::kWebHost;
  settings.brokerHost = compiled::kBrokerHost;
  settings.pushAppId = compiled::kPushAppId;
  settings.paymentKey = compiled::kPaymentKey;
  settings.errorReportDsn = compiled::kErrorReportDsn;
  settings.localStoreKey = compiled::kLocalStoreKey;
  settings.production = compiled::kProduction;
  settings.profileDir = defaultProfileDir();
  return settings;
}

std::filesystem::path defaultProfileDir() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  if (dataHome && *dataHome) {
    base = dataHome;
  } else {
    const char* home = std::getenv("HOME");
    // Without XDG_DATA_HOME the directory falls back to HOME/.local/share, and to ./.local/share
    // when HOME is unset or empty.
    base = std::filesystem::path(home && *home ? home : ".") / ".local" / "share";
  }
  return base / kApplicationId;
}

std::vector<std::string> splitList(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (c == separator) {
      // Empty pieces are dropped: "a;;b;" gives {"a", "b"}, and an empty or separator-only text
      // gives an empty list.
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

}  // namespace base
