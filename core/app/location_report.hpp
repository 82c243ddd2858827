#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "core/api/operation.hpp"

namespace app {

// Where the user is, as the service is told after every screen change.
struct LocationReport {
  std::string type;  // "chat", "blog", "post", "call" or "all"
  std::optional<std::int64_t> typeId;
  std::optional<std::string> callUser;

  // The body of the report: "type_id" and "call_user" only when they are known.
  boost::json::object args() const;
};

// Reads the report from a full path (path, query and fragment), split at every "/" with the empty
// text before the leading "/" counted as piece 1: a conversation's chat id is piece 4, a blog's id
// piece 4, a post's id piece 6, each the whole number its piece starts with.
LocationReport locationReportFor(std::string_view fullPath);

extern const api::Op sendLocation;

}  // namespace app
