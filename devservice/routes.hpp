#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "devservice/http_types.hpp"

namespace devservice {

using Handler = std::function<Reply(const Request&)>;

// The double's route table: method + path pattern -> handler. A pattern is a full path such as
// "/api-general/chats/v1/chat/{chat_id}/join/"; each {name} matches one non-empty segment, handed
// to the handler decoded in Request::params. Adding an endpoint is one `add` line.
class Routes {
 public:
  void add(std::string method, std::string pattern, Handler handler);

  struct Match {
    const Handler* handler = nullptr;  // null when nothing matched
    bool pathKnown = false;            // some route has this path, under another method
    std::map<std::string, std::string> params;
  };
  Match find(std::string_view method, std::string_view path) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Handler handler;
  };
  std::vector<Route> routes_;
};

std::vector<std::string> splitPath(std::string_view path);

}  // namespace devservice
