#pragma once

#include <string>
#include <string_view>

#include <boost/json/parse_options.hpp>
#include <boost/json/value.hpp>
#include <boost/system/error_code.hpp>

#include "core/api/request_error.hpp"

namespace api {

// What a service operation answers: the status and the parsed JSON data, unchanged.
struct Answer {
  int status = 0;
  boost::json::value json;
};

// An answer whose body its caller reads itself, for answers too long to be worth a JSON tree (a
// chat's whole history is read straight into its records). The status is a success's.
struct RawAnswer {
  int status = 0;
  std::string body;
};

// How deeply an answer may nest. The parser keeps its own stack, so depth costs no call stack
// here; Boost.JSON's default of 32 refused whole histories over one message quoting a quote of a
// quote (two levels per quote). Anything that walks answers recursively must cap itself.
inline constexpr std::size_t kMaxAnswerDepth = 1024;
boost::json::parse_options answerParseOptions();

// The answer body as JSON: an empty body is null. Throws RequestError for a body that is not JSON.
boost::json::value parseAnswerBody(int status, std::string_view body);
// The failure of a body that is not JSON, as every reader of answers reports it.
RequestError notJson(int status, std::string_view body, const boost::system::error_code& error);

}  // namespace api
