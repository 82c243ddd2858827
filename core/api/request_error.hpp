#pragma once

#include <stdexcept>
#include <string>

#include <boost/json/value.hpp>

namespace api {

// The one failure type of a service call. `status` is the HTTP status of the answer, or 0 when no
// answer arrived (no server, refused connection, TLS failure, time-out); `body` is the answer's
// parsed JSON, or its raw text as a JSON string when it was not JSON, or null.
class RequestError : public std::runtime_error {
 public:
  RequestError(int status, boost::json::value body, const std::string& message)
      : std::runtime_error(message), status_(status), body_(std::move(body)) {}

  int status() const { return status_; }
  const boost::json::value& body() const { return body_; }

 private:
  int status_;
  boost::json::value body_;
};

inline constexpr const char* kNoServerMessage = "No available of fast servers found";

}  // namespace api
