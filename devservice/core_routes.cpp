/*
 * Registers the service's public routes: a health check, token refresh and validation backed by
 * the service's accounts, and an error-report endpoint that answers with an envelope's event id.
 * Refusals keep the JSON shapes of field errors and token_not_valid details.
 */
#include "devservice/core_routes.hpp"

#include "devservice/service.hpp"

namespace devservice {

void addCoreRoutes(DevService& service) {
  service.addRoute("GET", "/api-general/utils/v1/health-check/",
                   [](const Request&) { return Reply::json(200, {{"status", "ok"}}); });

  service.addRoute("POST", "/api-general/auth/v1/token/refresh/", [&service](const Request& request) {
    auto body = request.json();
    const auto* fields = body.if_object();
    const auto* refresh = fields ? fields->if_contains("refresh") : nullptr;
    // A missing or non-string refresh gets a map from field to a list of messages, not a detail.
    if (!refresh || !refresh->is_string()) return Reply::json(400, {{"refresh", {"This field is required."}}});
    auto tokens = service.accounts().refresh(std::string(refresh->get_string()));
    if (!tokens) return Reply::json(401, {{"detail", "Token is invalid or expired"}, {"code", "token_not_valid"}});
    return Reply::json(200, {{"access", tokens->access}, {"refresh", tokens->refresh}});
  });

  service.addRoute("GET", "/api-general/auth/v1/token/validate/", [&service](const Request& request) {
    if (!service.authorizedUser(request)) {
      return Reply::json(401, {{"detail", "Given token not valid for any token type"}, {"code", "token_not_valid"}});
    }
    return Reply::json(200, {{"detail", "Token is valid"}});
  });

  // The error-report collector: takes envelopes; tests read them from the request log.
  service.addRoute("POST", "/api/{project_id}/envelope/", [](const Request& request) {
    // The envelope header is the first line; with no newline, npos makes substr take the whole
    // body.
    auto lineEnd = request.body.find('\n');
    boost::system::error_code error;
    // The error_code overload reports bad JSON instead of throwing, so a malformed header falls
    // through to the 400.
    auto header = boost::json::parse(std::string_view(request.body).substr(0, lineEnd), error);
    const auto* fields = error ? nullptr : header.if_object();
    const auto* id = fields ? fields->if_contains("event_id") : nullptr;
    if (!id) return Reply::detail(400, "Bad envelope");
    return Reply::json(200, {{"id", *id}});
  });
}

}  // namespace devservice
