#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// One entry of the routes table. A route with a `redirect` shows nothing itself: navigation goes on
// to the redirect's address.
struct RouteRecord {
  std::string path;
  std::string name;
  bool requiresAuth = false;
  std::string redirect;
};

// Every route of the interface, in the order they are matched.
const std::vector<RouteRecord>& routes();

using RouteParams = std::map<std::string, std::string>;

// An address split into its parts: "/calls/call?from=bob#x" is path "/calls/call", query "from=bob",
// fragment "x".
struct Location {
  std::string path;
  std::string query;
  std::string fragment;

  static Location parse(std::string_view address);
  // Path, query and fragment as they were given.
  std::string fullPath() const;
  // The decoded value of a query parameter; nothing when it is absent.
  std::optional<std::string> queryValue(std::string_view name) const;
};

struct RouteMatch {
  const RouteRecord* record = nullptr;
  RouteParams params;
};

// The first route whose pattern fits `path` (no query). A ":name" segment matches one non-empty
// segment and is handed over decoded; a trailing "/" on either side is ignored.
std::optional<RouteMatch> matchRoute(std::string_view path);
// The route `path` ends on once its redirects are followed, at most 8 of them in a row (a loop in
// the table); `path` becomes the last route's path.
std::optional<RouteMatch> matchRouteAfterRedirects(std::string& path);

}  // namespace app
