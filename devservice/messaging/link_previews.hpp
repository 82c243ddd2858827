#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/array.hpp>

namespace devservice::chats {

// The link previews the double adds to a created message: one per web address in its text, in
// order, made from a table of known pages (a page the table does not know gets its host as title).
// Nothing is fetched. A known page's picture is served by the double itself under
// `imageBase` + its name, so a preview shows one offline; with no base it has none.
boost::json::array linkPreviews(std::string_view text, std::string_view imageBase = {});

// The picture of a known page by its name, as an SVG text; nothing for an unknown name.
std::optional<std::string> linkPreviewImage(std::string_view name);

// Where the double serves those pictures, on every host.
inline constexpr std::string_view kLinkPreviewImagesPath = "/link-previews/";

}  // namespace devservice::chats
