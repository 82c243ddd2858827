#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace api {

// A host as the settings give it: "name" or "name:port" (port 443 when absent).
struct Endpoint {
  std::string host;
  std::uint16_t port = 443;
  bool isIpAddress() const;
  // "name:port" (the pool key and the Host header, which omits the default port).
  std::string key() const;
  std::string hostHeader() const;
};

Endpoint parseEndpoint(std::string_view text);

// Encodes `text` so that it stays one path segment whatever it holds.
std::string encodePathSegment(std::string_view text);
std::string encodeQueryComponent(std::string_view text);

// A field value as it travels in a path or a query: texts as they are, numbers and booleans as
// their JSON text, anything else as JSON.
std::string fieldText(const boost::json::value& value);

// Replaces each "{name}" of `pattern` with the encoded value of `args[name]`. Throws RequestError
// when an argument is missing, null or would not stay one segment ("", ".", "..").
std::string expandPath(std::string_view pattern, const boost::json::object& args);

// "key=value&..." for every non-null entry; arrays repeat the key with "[]" as their query form.
std::string encodeQuery(const boost::json::object& fields);

}  // namespace api
