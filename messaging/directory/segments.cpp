#include "messaging/directory/segments.hpp"

#include <algorithm>
#include <cctype>

namespace messaging::directory {

bool favoritesFirst(const boost::json::value* setting) {
  if (!setting) return false;
  if (setting->is_bool()) return setting->get_bool();
  if (!setting->is_string()) return false;
  std::string text(setting->get_string());
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text == "true";
}

std::vector<std::string> segmentOrder(bool favoritesFirst) {
  if (favoritesFirst) return {kFavorites, kPersonal, kPublic, kEvents};
  return {kPersonal, kPublic, kEvents, kFavorites};
}

std::string initialSegment(bool favoritesFirst) { return favoritesFirst ? kFavorites : kPersonal; }

std::string segmentLabel(const std::string& segment, std::int64_t counter) {
  std::string text = segment == kFavorites ? "Favorites"
                     : segment == kPublic  ? "Public"
                     : segment == kEvents  ? "Events"
                                           : "Personal";
  if (counter != 0) text += " (" + std::to_string(counter) + ")";
  return text;
}

const char* segmentCounter(const std::string& segment) {
  if (segment == kFavorites) return "chats_favorite";
  if (segment == kPublic) return "chats_public";
  if (segment == kEvents) return "chats_events";
  return "chats_personal";
}

}  // namespace messaging::directory
