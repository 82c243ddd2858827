#include "core/app/default_settings.hpp"

#include <algorithm>

namespace app {

namespace {

void writeIfMissing(store::LocalStore& store, std::string_view key, std::string_view value) {
  if (store.getLocalSettingsData(key)) return;
  store.setLocalSettingsData(key, boost::json::string(value));
}

}  // namespace

std::string defaultLanguage(const std::vector<std::string>& systemLanguages) {
  for (const char* language : {"de", "en", "es", "fr", "pt", "ru"}) {
    if (std::find(systemLanguages.begin(), systemLanguages.end(), language) != systemLanguages.end()) return language;
  }
  return "auto";
}

void writeDefaultSettings(store::LocalStore& store, std::string_view colorScheme,
                          const std::vector<std::string>& systemLanguages) {
  writeIfMissing(store, "theme", colorScheme == "dark" ? "dark" : "light");
  writeIfMissing(store, "language", defaultLanguage(systemLanguages));
  for (const char* key : {"pushNotificationsValue", "emailNotificationsValue", "chatInvitationNotificationsValue",
                          "blogInvitationNotificationsValue", "eventInvitationNotificationsValue",
                          "notificationsWhenReplyValue", "notificationsWhenQuotedValue",
                          "notificationsWhenMentionedValue", "notificationsOfNewMessagesValue",
                          "notificationsOnEventStartValue", "missedCallNotificationsValue",
                          "restoreApplicationStateValue", "useDeviceTimezoneValue", "enablePreview"})
    writeIfMissing(store, key, "true");
}

}  // namespace app
