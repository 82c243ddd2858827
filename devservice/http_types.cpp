/*
 * Gives the double's HTTP handlers their request and reply helpers. Header lookup ignores case and
 * is shared by Request and LoggedRequest. Request also reads its bearer token and its body as
 * JSON, without ever throwing. Reply builds JSON answers and {"detail": text} errors. parseQuery
 * splits a query string and decodes each key and value.
 */
#include "devservice/http_types.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <strings.h>

namespace devservice {

namespace {

// Scans every header in order and answers the first whose name matches ignoring case, so of two
// "Authorization" headers the earlier wins. A missing header gives an empty string, so callers
// cannot tell it from an empty value.
std::string findHeader(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), key.size()) == 0) return value;
  }
  return {};
}

}  // namespace

namespace {
// Forms encode a blank as '+' in a query; a path keeps '+' as it is.
std::string decodeQueryPart(std::string_view text) {
  // '+' becomes a blank before percent decoding, so an encoded "%2B" still comes out as '+', while
  // a bare "a+b" reads as "a b".
  std::string plus(text);
  for (auto& c : plus) {
    if (c == '+') c = ' ';
  }
  return percentDecode(plus);
}
}  // namespace

std::string Request::header(std::string_view name) const { return findHeader(headers, name); }

std::string LoggedRequest::header(std::string_view name) const { return findHeader(headers, name); }

std::optional<std::string> Request::bearer() const {
  auto value = header("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  // The value must be longer than the prefix: "Bearer " alone, a lowercase "bearer x" or a missing
  // header all give none.
  if (value.size() <= kPrefix.size() || value.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  return value.substr(kPrefix.size());
}

boost::json::value Request::json() const {
  boost::system::error_code error;
  auto value = boost::json::parse(body, error);
  // An empty body fails to parse too, so it also answers null; handlers then find no fields and
  // report them as required.
  if (error) return nullptr;
  return value;
}

Reply Reply::json(int status, const boost::json::value& value) {
  Reply reply;
  reply.status = status;
  reply.body = boost::json::serialize(value);
  return reply;
}

// Answers {"detail": text} with the given status, the shape the account routes use for 401.
Reply Reply::detail(int status, std::string_view text) { return json(status, boost::json::object{{"detail", text}}); }

std::map<std::string, std::string> parseQuery(std::string_view query) {
  std::map<std::string, std::string> out;
  // Splits on '&' and then on the first '='. "a=1&&b&a=2" gives a="2" and b="": the empty piece
  // has an empty key and is skipped, a key without '=' gets an empty value, and a later duplicate
  // overwrites the earlier one. A trailing '&' empties the query and ends the loop.
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    auto eq = pair.find('=');
    auto key = decodeQueryPart(pair.substr(0, eq));
    auto value = eq == std::string_view::npos ? std::string() : decodeQueryPart(pair.substr(eq + 1));
    if (!key.empty()) out[key] = value;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

}  // namespace devservice
