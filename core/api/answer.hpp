#pragma once

#include <string_view>

#include <boost/json/value.hpp>

namespace api {

// What a service operation answers: the status and the parsed JSON data, unchanged.
struct Answer {
  int status = 0;
  boost::json::value json;
};

// The answer body as JSON: an empty body is null. Throws RequestError for a body that is not JSON.
boost::json::value parseAnswerBody(int status, std::string_view body);

}  // namespace api
