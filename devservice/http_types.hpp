#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "core/base/percent_encoding.hpp"

namespace devservice {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string host;    // the double's host name: "api0".., "storage", "ipfs"
  std::string method;  // "GET", "POST", ...
  std::string target;  // path and query as sent
  std::string path;    // without the query
  std::map<std::string, std::string> query;   // decoded
  std::map<std::string, std::string> params;  // the route pattern's {name} parts, decoded
  Headers headers;
  std::string body;

  std::string header(std::string_view name) const;  // case-insensitive; empty when absent
  std::optional<std::string> bearer() const;
  // The body as JSON; null when empty or not JSON.
  boost::json::value json() const;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  Headers headers;  // sent besides the content type
  // Sends the full Content-Length but only this many body bytes, then drops the connection.
  std::optional<std::size_t> cutAfter;

  static Reply json(int status, const boost::json::value& value);
  static Reply detail(int status, std::string_view text);
};

// One entry of the request log: every HTTP request, and every frame a channel socket received
// (method "WS").
struct LoggedRequest {
  std::uint64_t connection = 0;
  std::string host;
  std::string method;
  std::string path;  // target as sent, query included
  Headers headers;
  std::string body;

  std::string header(std::string_view name) const;
};

using base::percentDecode;
std::map<std::string, std::string> parseQuery(std::string_view query);

}  // namespace devservice
