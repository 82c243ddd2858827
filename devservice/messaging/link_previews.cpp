/*
 * Turns the web addresses in a message's text into preview objects, using a fixed table of known
 * pages, and serves each table entry's picture as a generated SVG. A page is matched by exact
 * string equality with its table address, so any extra character makes the page unknown. Addresses
 * outside the table are described by their host alone.
 */
#include "devservice/messaging/link_previews.hpp"

#include <array>
#include <cctype>
#include <string>

#include <boost/json/object.hpp>

namespace devservice::chats {

namespace json = boost::json;

namespace {

struct KnownPage {
  const char* url;
  const char* title;
  const char* description;
  const char* image;   // the picture's name under the double's own address, or ""
  const char* colour;  // its background
};

constexpr std::array<KnownPage, 3> kKnownPages{{
    {"https://tessary.example/notes/weekly", "Weekly notes", "What the team agreed on this week.", "notes.svg",
     "#2f6f9f"},
    {"https://tessary.example/", "Tessary", "Chats, calls and events in one place.", "logo.svg", "#6a4fb3"},
    {"https://example.com/", "Example Domain", "This domain is for use in illustrative examples.", "", ""},
}};

// Safe at the end of the text: `substr` shortens the view, so the comparison simply fails.
bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.substr(at, prefix.size()) == prefix;
}

std::string hostOf(std::string_view url) {
  auto from = url.find("://");
  if (from == std::string_view::npos) return std::string(url);
  from += 3;
  auto to = url.find('/', from);
  return std::string(url.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
}

json::object previewOf(std::string_view url, std::string_view imageBase) {
  for (const auto& page : kKnownPages) {
    if (url != page.url) continue;
    std::string image;
    // A picture address is produced only when a base is given and the page has a picture name.
    // Otherwise "image" is an empty string.
    if (!imageBase.empty() && *page.image) image = std::string(imageBase) + page.image;
    return {{"url", page.url}, {"title", page.title}, {"description", page.description}, {"image", image}};
  }
  return {{"url", url}, {"title", hostOf(url)}, {"description", ""}, {"image", ""}};
}

}  // namespace

std::optional<std::string> linkPreviewImage(std::string_view name) {
  for (const auto& page : kKnownPages) {
    // Entries with an empty picture name are skipped, so an empty name never finds a picture.
    if (!*page.image || name != page.image) continue;
    // A 1200 x 630 card, the usual shape of a page's preview picture, with the page's title on it.
    return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1200" height="630" viewBox="0 0 1200 630">)") +
           R"(<rect width="1200" height="630" fill=")" + page.colour + R"("/>)" +
           R"(<text x="600" y="345" font-family="sans-serif" font-size="96" fill="#ffffff" text-anchor="middle">)" +
           page.title + "</text></svg>";
  }
  return std::nullopt;
}

json::array linkPreviews(std::string_view text, std::string_view imageBase) {
  json::array previews;
  std::size_t at = 0;
  while (at < text.size()) {
    // The scan moves one character at a time, so an address is found even when other text comes
    // right before it.
    if (!startsWith(text, at, "https://") && !startsWith(text, at, "http://")) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    previews.push_back(previewOf(text.substr(at, end - at), imageBase));
    // Resuming at the address's end means each address yields exactly one preview.
    at = end;
  }
  return previews;
}

}  // namespace devservice::chats
