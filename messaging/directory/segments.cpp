/*
 * Maps directory segment values to their drawing order, starting selection, labels, live counter
 * names and empty-list texts, and reads the setting that decides whether favorites come first.
 */
#include "messaging/directory/segments.hpp"

#include <algorithm>
#include <cctype>

namespace messaging::directory {

bool favoritesFirst(const boost::json::value* setting) {
  if (!setting) return false;
  // A JSON bool is used as is; a string counts only if it lower-cases to "true", so "TRUE" passes
  // while "yes" or "" do not. A null pointer, numbers, arrays and objects give false.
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
  // Any value not recognised gets "Personal"; a counter of 0 adds nothing, so ("public", 0) gives
  // "Public" and ("events", 12) gives "Events (12)".
  std::string text = segment == kFavorites ? "Favorites"
                     : segment == kPublic  ? "Public"
                     : segment == kEvents  ? "Events"
                                           : "Personal";
  if (counter != 0) text += " (" + std::to_string(counter) + ")";
  return text;
}

// Unknown segments fall back to the personal counter as well.
const char* segmentCounter(const std::string& segment) {
  if (segment == kFavorites) return "chats_favorite";
  if (segment == kPublic) return "chats_public";
  if (segment == kEvents) return "chats_events";
  return "chats_personal";
}

EmptySegmentText emptySegmentText(const std::string& segment, bool anyChats) {
  // With no chats at all, the general text wins whatever segment is asked for.
  if (!anyChats) return {"No chats yet", "Start a personal or a public chat with the + button."};
  if (segment == kPersonal) return {"No personal chats yet", "Start one with the + button."};
  if (segment == kPublic) return {"No public chats yet", "Start one with the + button."};
  if (segment == kEvents) return {"No event chats yet", "An event's chat appears here once you take part in it."};
  return {"No favourite chats yet", "Add a chat to your favourites from its menu."};
}

}  // namespace messaging::directory
