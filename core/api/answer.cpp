/*
 * Parses service answers with a raised nesting limit and turns bodies that are not JSON into
 * RequestErrors carrying the status and the start of the body.
 */
#include "core/api/answer.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/string.hpp>


namespace api {

boost::json::parse_options answerParseOptions() {
  boost::json::parse_options options;
  options.max_depth = kMaxAnswerDepth;
  return options;
}

boost::json::value parseAnswerBody(int status, std::string_view body) {
  // Checked first, since empty text is not valid JSON.
  if (body.empty()) return nullptr;
  boost::system::error_code error;
  auto value = boost::json::parse(body, error, {}, answerParseOptions());
  if (error) throw notJson(status, body, error);
  return value;
}

RequestError notJson(int status, std::string_view body, const boost::system::error_code& error) {
  // Keeps only the first 4096 characters of the body.
  return RequestError(status, boost::json::string(body.substr(0, 4096)),
                      "Answer with status " + std::to_string(status) + " is not JSON: " + error.message());
}

}  // namespace api
