#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

namespace messaging::directory {

// The directory's segments by value, as the segment control reports them.
inline constexpr const char* kFavorites = "favorites";
inline constexpr const char* kPersonal = "personal";
inline constexpr const char* kPublic = "public";
inline constexpr const char* kEvents = "events";

// The setting "replaceFavoriteWithChatsValue" as the directory reads it: text, lower-cased, "true"
// or not. Nothing stored means false.
bool favoritesFirst(const boost::json::value* setting);

// The segments in the order they are drawn, and the one selected when the screen opens.
std::vector<std::string> segmentOrder(bool favoritesFirst);
std::string initialSegment(bool favoritesFirst);

// "Personal", followed by " (3)" when the segment's live counter is 3.
std::string segmentLabel(const std::string& segment, std::int64_t counter);
// The live counter that labels a segment.
const char* segmentCounter(const std::string& segment);

// What a loaded segment without chats says in the list's place: the heading, and a line on how
// chats get there. With no chats at all (no segment is shown then) it speaks of chats in general.
struct EmptySegmentText {
  std::string heading;
  std::string line;
};
EmptySegmentText emptySegmentText(const std::string& segment, bool anyChats);

}  // namespace messaging::directory
