#include "core/app/location_report.hpp"

#include <charconv>
#include <vector>

#include "core/app/routes.hpp"

namespace app {

const api::Op sendLocation{api::Post, "/account/v1/track/", api::Fields{"type", "type_id", "call_user"}};

namespace {

// Piece `n` (from 1) of the text split at every "/"; empty when there are fewer.
std::string_view piece(std::string_view text, std::size_t n) {
  std::size_t start = 0;
  for (std::size_t i = 1; i < n; ++i) {
    auto slash = text.find('/', start);
    if (slash == std::string_view::npos) return {};
    start = slash + 1;
  }
  auto end = text.find('/', start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The whole number a piece starts with; nothing when it starts with no digit or the number is
// too large to be an id.
std::optional<std::int64_t> leadingNumber(std::string_view text) {
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end == text.data() || number < 0) return std::nullopt;
  return number;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

boost::json::object LocationReport::args() const {
  boost::json::object out{{"type", type}};
  if (typeId) out["type_id"] = *typeId;
  if (callUser) out["call_user"] = *callUser;
  return out;
}

LocationReport locationReportFor(std::string_view fullPath) {
  if (contains(fullPath, "/chat/")) return {"chat", leadingNumber(piece(fullPath, 4)), std::nullopt};
  if (contains(fullPath, "/blog/") && !contains(fullPath, "/post/"))
    return {"blog", leadingNumber(piece(fullPath, 4)), std::nullopt};
  if (contains(fullPath, "/post/")) return {"post", leadingNumber(piece(fullPath, 6)), std::nullopt};
  if (contains(fullPath, "/calls/call?from=")) {
    auto from = Location::parse(fullPath).queryValue("from");
    return {"call", std::nullopt, from.value_or("")};
  }
  return {"all", std::nullopt, std::nullopt};
}

}  // namespace app
