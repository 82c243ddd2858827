#pragma once

#include <string_view>

#include <boost/json/array.hpp>

namespace devservice::chats {

// The link previews the double adds to a created message: one per web address in its text, in
// order, made from a table of known pages (a page the table does not know gets its host as title).
// Nothing is fetched.
boost::json::array linkPreviews(std::string_view text);

}  // namespace devservice::chats
