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
  const char* image;
};

constexpr std::array<KnownPage, 3> kKnownPages{{
    {"https://tessary.example/notes/weekly", "Weekly notes", "What the team agreed on this week.",
     "https://tessary.example/images/notes.png"},
    {"https://tessary.example/", "Tessary", "Chats, calls and events in one place.",
     "https://tessary.example/images/logo.png"},
    {"https://example.com/", "Example Domain", "This domain is for use in illustrative examples.", ""},
}};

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

json::object previewOf(std::string_view url) {
  for (const auto& page : kKnownPages) {
    if (url == page.url) {
      return {{"url", page.url}, {"title", page.title}, {"description", page.description}, {"image", page.image}};
    }
  }
  return {{"url", url}, {"title", hostOf(url)}, {"description", ""}, {"image", ""}};
}

}  // namespace

json::array linkPreviews(std::string_view text) {
  json::array previews;
  std::size_t at = 0;
  while (at < text.size()) {
    if (!startsWith(text, at, "https://") && !startsWith(text, at, "http://")) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    previews.push_back(previewOf(text.substr(at, end - at)));
    at = end;
  }
  return previews;
}

}  // namespace devservice::chats
