#pragma once

#include <optional>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "messaging/message_record.hpp"

// Readers of a message record's nested fields, shared by the two ways records are read: from a
// parsed answer (message_record.cpp) and straight from a history's text (history.cpp), so that
// both read every record alike. What they keep of the JSON they copy into the default memory
// resource: the history reader builds these fields in a scratch resource it reuses.
namespace messaging::fields {

// Whether the record's `content` is read into MessageRecord::content, and so left out of the
// record's received object; likewise the content's `media` list and MessageContent::media (an
// empty list stays, so that it goes back as it came).
bool contentHeldApart(const boost::json::value* content);
bool mediaHeldApart(const boost::json::value* media);

ContentUser userFrom(const boost::json::object& object);
Quote quoteFrom(const boost::json::object& quote);
// The object items of a media list; the others are left out.
std::vector<MediaItem> mediaFrom(boost::json::array& items);
std::optional<boost::json::object> pollFrom(const boost::json::value& value);
std::vector<LinkPreview> previewsFrom(const boost::json::value* list);
std::vector<Reaction> reactionsFrom(const boost::json::value* list);
std::vector<Reader> readersFrom(const boost::json::value* list);

}  // namespace messaging::fields
