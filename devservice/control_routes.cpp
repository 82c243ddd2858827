/*
 * Registers the double's controls as JSON routes under /dev/v1/, each forwarding to a DevService
 * method: seeding users, issuing tokens with chosen lifetimes, injecting failure statuses and
 * delays per path, setting host states, dropping or pushing to channels, and reading or clearing
 * the request log. Body fields are read through text and number, which throw std::invalid_argument
 * on a missing or mistyped field, and guarded turns that into a 400 reply carrying the message.
 * Every handler holds the service by reference, so the service must outlive its routes.
 */
#include <boost/json/value_from.hpp>

#include "devservice/core_routes.hpp"
#include "devservice/service.hpp"

namespace devservice {

namespace {

// A required string field: a body that is not an object, lacks the key or holds a non-string
// throws "Field <key> is required".
std::string text(const boost::json::value& body, const char* key) {
  const auto* fields = body.if_object();
  const auto* value = fields ? fields->if_contains(key) : nullptr;
  if (!value || !value->is_string()) throw std::invalid_argument(std::string("Field ") + key + " is required");
  return std::string(value->get_string());
}

// An optional numeric field: an absent key gives the fallback, a present non-number throws.
std::int64_t number(const boost::json::value& body, const char* key, std::int64_t fallback) {
  const auto* fields = body.if_object();
  const auto* value = fields ? fields->if_contains(key) : nullptr;
  if (!value) return fallback;
  if (!value->is_number()) throw std::invalid_argument(std::string("Field ") + key + " must be a number");
  return value->to_number<std::int64_t>();
}

Reply tokensReply(const Tokens& tokens) { return Reply::json(200, {{"access", tokens.access}, {"refresh", tokens.refresh}}); }

Reply invalid(const std::exception& error) { return Reply::detail(400, error.what()); }

// Maps the state words of the hosts route; any other word throws and so becomes a 400.
HostState stateNamed(const std::string& name) {
  if (name == "alive") return HostState::Alive;
  if (name == "dead") return HostState::Dead;
  if (name == "slow") return HostState::Slow;
  throw std::invalid_argument("state must be alive, dead or slow");
}

boost::json::value logEntry(const LoggedRequest& entry) {
  boost::json::object headers;
  // Header names become object keys, so a repeated name keeps only its last value.
  for (const auto& [name, value] : entry.headers) headers[name] = value;
  return {{"connection", entry.connection}, {"host", entry.host}, {"method", entry.method},
          {"path", entry.path},             {"headers", headers},  {"body", entry.body}};
}

}  // namespace

void addControlRoutes(DevService& service) {
  // Wraps a handler that takes the parsed body, so each route answers its invalid fields with 400
  // instead of letting the exception escape.
  auto guarded = [](auto body) {
    return [body](const Request& request) {
      try {
        return body(request.json());
      } catch (const std::invalid_argument& error) {
        return invalid(error);
      }
    };
  };
  service.addRoute("POST", "/dev/v1/users/", guarded([&service](const boost::json::value& body) {
    return tokensReply(service.seedUser(text(body, "username")));
  }));
  service.addRoute("POST", "/dev/v1/tokens/", guarded([&service](const boost::json::value& body) {
    // Lifetimes default to 1800 s (30 minutes) for access and 86400 s (one day) for refresh; an
    // access_ttl of 0 gives a token that is already expired.
    return tokensReply(service.issueTokens(text(body, "username"), std::chrono::seconds(number(body, "access_ttl", 1800)),
                                           std::chrono::seconds(number(body, "refresh_ttl", 86400))));
  }));
  service.addRoute("POST", "/dev/v1/fail/", guarded([&service](const boost::json::value& body) {
    // Example: {"path": "/x", "status": 503, "times": 2} makes the next two requests to /x answer
    // 503; without status and times it is a single 500.
    service.failPath(text(body, "path"), static_cast<int>(number(body, "status", 500)), static_cast<int>(number(body, "times", 1)));
    return Reply::json(200, {{"ok", true}});
  }));
  service.addRoute("POST", "/dev/v1/delay/", guarded([&service](const boost::json::value& body) {
    service.delayPath(text(body, "path"), std::chrono::milliseconds(number(body, "ms", 0)));
    return Reply::json(200, {{"ok", true}});
  }));
  service.addRoute("POST", "/dev/v1/hosts/", guarded([&service](const boost::json::value& body) {
    service.setHostState(text(body, "host"), stateNamed(text(body, "state")));
    return Reply::json(200, {{"ok", true}});
  }));
  service.addRoute("POST", "/dev/v1/channels/drop/", guarded([&service](const boost::json::value& body) {
    service.dropChannel(text(body, "name"));
    return Reply::json(200, {{"ok", true}});
  }));
  service.addRoute("POST", "/dev/v1/channels/push/", guarded([&service](const boost::json::value& body) {
    auto reached = service.push(text(body, "name"), text(body, "text"));
    return Reply::json(200, {{"reached", reached}});
  }));
  service.addRoute("GET", "/dev/v1/log/", [&service](const Request&) {
    boost::json::array entries;
    // Entries come out in the order the service logged them, and this request is already among
    // them.
    for (const auto& entry : service.requestLog()) entries.push_back(logEntry(entry));
    return Reply::json(200, entries);
  });
  service.addRoute("DELETE", "/dev/v1/log/", [&service](const Request&) {
    service.clearRequestLog();
    return Reply::json(200, {{"ok", true}});
  });
}

}  // namespace devservice
