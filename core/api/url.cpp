/*
 * Turns settings text into an Endpoint and builds request paths and queries from JSON arguments.
 * expandPath and encodeQuery both turn each value into text with fieldText and then escape it with
 * the shared percentEncode, so path segments and query parts follow one escaping rule. Malformed
 * input, whether a bad port, an unclosed or missing path parameter or a value that cannot be one
 * segment, throws RequestError.
 */
#include "core/api/url.hpp"

#include <charconv>

#include <boost/asio/ip/address.hpp>
#include <boost/json/serialize.hpp>

#include "core/api/request_error.hpp"

namespace api {

namespace {

// This is the unreserved set of RFC 3986. Every other character is escaped, '/' included, and that
// is what keeps a value inside one segment.
bool isUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Escapes byte by byte, so UTF-8 text gives one %XX per byte: "é" (bytes C3 A9) becomes "%C3%A9",
// in uppercase hex.
std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (isUnreserved(c)) {
      out.push_back(c);
      continue;
    }
    // The cast comes first because a char above 0x7F is negative where char is signed, and
    // shifting it would index outside kHex.
    auto byte = static_cast<unsigned char>(c);
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0f]);
  }
  return out;
}

}  // namespace

// Any text make_address accepts counts, IPv4 or IPv6; no name is resolved here.
bool Endpoint::isIpAddress() const {
  boost::system::error_code error;
  boost::asio::ip::make_address(host, error);
  return !error;
}

std::string Endpoint::key() const { return host + ":" + std::to_string(port); }

std::string Endpoint::hostHeader() const { return port == 443 ? host : key(); }

Endpoint parseEndpoint(std::string_view text) {
  Endpoint endpoint;
  // rfind takes the last colon. Any ']' makes the whole text the host with port 443, so
  // "[::1]:8443" is not split.
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos || text.find(']') != std::string_view::npos) {
    endpoint.host = std::string(text);
    return endpoint;
  }
  endpoint.host = std::string(text.substr(0, colon));
  auto portText = text.substr(colon + 1);
  unsigned port = 0;
  // The whole port text must parse and lie in 1..65535: "http" fails to parse, "0" and "70000"
  // fail the range, "80x" leaves text unread, and an empty port fails to parse; each throws.
  auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (error != std::errc{} || end != portText.data() + portText.size() || port == 0 || port > 65535) {
    throw RequestError(0, nullptr, "Bad server address: " + std::string(text));
  }
  endpoint.port = static_cast<std::uint16_t>(port);
  return endpoint;
}

std::string encodePathSegment(std::string_view text) { return percentEncode(text); }

std::string encodeQueryComponent(std::string_view text) { return percentEncode(text); }

// Strings go without JSON quotes; 42 gives "42", true gives "true", and an object gives its JSON
// text.
std::string fieldText(const boost::json::value& value) {
  if (value.is_string()) return std::string(value.get_string());
  return boost::json::serialize(value);
}

std::string expandPath(std::string_view pattern, const boost::json::object& args) {
  std::string out;
  out.reserve(pattern.size() + 16);
  std::size_t at = 0;
  // Text between parameters is copied as it stands; only argument values are escaped.
  while (at < pattern.size()) {
    auto open = pattern.find('{', at);
    if (open == std::string_view::npos) {
      out.append(pattern.substr(at));
      break;
    }
    // The first '}' after the '{' closes the name, so "{}" looks up the empty key.
    auto close = pattern.find('}', open);
    if (close == std::string_view::npos) throw RequestError(0, nullptr, "Unclosed path parameter in " + std::string(pattern));
    out.append(pattern.substr(at, open - at));
    auto name = pattern.substr(open + 1, close - open - 1);
    auto found = args.find(name);
    if (found == args.end() || found->value().is_null()) {
      throw RequestError(0, nullptr, "Missing path argument " + std::string(name));
    }
    auto text = fieldText(found->value());
    // Dot segments would be folded away by the server's path normalisation and so change the path.
    if (text.empty() || text == "." || text == "..") {
      throw RequestError(0, nullptr, "Path argument " + std::string(name) + " is not a valid segment");
    }
    // Escaping comes after the checks, so "a/b" becomes "a%2Fb" and cannot add a segment.
    out.append(encodePathSegment(text));
    at = close + 1;
  }
  return out;
}

std::string encodeQuery(const boost::json::object& fields) {
  std::string out;
  auto add = [&out](std::string_view key, const boost::json::value& value) {
    // '&' goes only between pairs, so an object with only null fields gives the empty string.
    if (!out.empty()) out.push_back('&');
    out.append(encodeQueryComponent(key));
    out.push_back('=');
    out.append(encodeQueryComponent(fieldText(value)));
  };
  for (const auto& field : fields) {
    // A null field leaves no pair at all, not "key=null".
    if (field.value().is_null()) continue;
    if (!field.value().is_array()) {
      add(field.key(), field.value());
      continue;
    }
    // The brackets are escaped like any key text: {"ids":[1,2]} gives "ids%5B%5D=1&ids%5B%5D=2",
    // and an empty array adds nothing.
    std::string key = std::string(field.key()) + "[]";
    for (const auto& item : field.value().get_array()) add(key, item);
  }
  return out;
}

}  // namespace api
