/*
 * Matches a method and path against the routes in the order they were added, segment by segment.
 * The first route whose segments fit and whose method is equal wins. A path that fits only under
 * other methods sets pathKnown, so the caller can tell 405 from 404.
 */
#include "devservice/routes.hpp"

namespace devservice {

// Empty segments are kept, so a trailing slash matters: "/a/b/" gives "", "a", "b", "". An empty
// path gives one empty segment.
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> segments;
  std::size_t at = 0;
  while (at <= path.size()) {
    auto slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    segments.emplace_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return segments;
}

void Routes::add(std::string method, std::string pattern, Handler handler) {
  routes_.push_back({std::move(method), splitPath(pattern), std::move(handler)});
}

Routes::Match Routes::find(std::string_view method, std::string_view path) const {
  auto segments = splitPath(path);
  Match match;
  for (const auto& route : routes_) {
    if (route.segments.size() != segments.size()) continue;
    std::map<std::string, std::string> params;
    bool fits = true;
    for (std::size_t i = 0; i < segments.size() && fits; ++i) {
      const auto& want = route.segments[i];
      // "{}" on its own (size 2) is matched literally. A placeholder needs a non-empty segment,
      // and it is decoded only after splitting, so "a%2Fb" yields "a/b" as one parameter.
      if (want.size() > 2 && want.front() == '{' && want.back() == '}') {
        fits = !segments[i].empty();
        if (fits) params[want.substr(1, want.size() - 2)] = percentDecode(segments[i]);
      } else {
        fits = want == segments[i];
      }
    }
    if (!fits) continue;
    // The search goes on, so a later route with the same path and the right method can still
    // match.
    if (route.method != method) {
      match.pathKnown = true;
      continue;
    }
    match.handler = &route.handler;
    match.params = std::move(params);
    return match;
  }
  return match;
}

}  // namespace devservice
