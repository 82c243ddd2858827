// What the conversation screen asks of the double besides chats and messages: the call push, the
// message bookmarks and the profile a quote's author is looked up in.
#include "devservice/identity.hpp"
#include "devservice/messaging/messaging.hpp"
#include "devservice/service.hpp"

namespace devservice {

namespace json = boost::json;

namespace {

constexpr const char* kNotFound = "Not found.";

}  // namespace

void Messaging::addConversationRoutes() {
  // Only answered: the double has no devices to ring.
  service_.addRoute("POST", "/api-general/push/v1/new-call/", authorized([](const std::string&, const Request& request) {
                      const auto body = request.json();
                      const auto* fields = body.if_object();
                      const auto* to = fields ? fields->if_contains("external_id") : nullptr;
                      // A body that is not an object, or lacks `external_id`, or has one that is
                      // not an array, gets 400. The array's entries are not looked at.
                      if (!to || !to->is_array()) {
                        return Guarded{Reply::json(400, {{"external_id", json::array{"This field is required."}}}), {}};
                      }
                      return Guarded{Reply::json(200, {{"detail", "sent"}}), {}};
                    }));
  auto bookmark = [this](bool add) {
    return authorized([this, add](const std::string& user, const Request& request) {
      std::optional<Reply> refusal;
      // When no message is found, `visibleMessage` leaves the reason in `refusal`, and that reason
      // is sent back as the answer.
      auto [chat, message] = visibleMessage(user, request.params.at("chat_id"), request.params.at("message_id"), refusal);
      if (!message) return Guarded{*refusal, {}};
      auto& marks = message->bookmarkedBy;
      // Erasing before adding means a user is never listed twice. Adding again moves them to the
      // end; removing a bookmark that does not exist still answers 200.
      std::erase(marks, user);
      if (add) marks.push_back(user);
      return Guarded{Reply::json(200, {{"is_bookmarked", add}}), {}};
    });
  };
  service_.addRoute("POST", "/api-general/bookmarks/v1/message/{chat_id}/{message_id}/add/", bookmark(true));
  service_.addRoute("DELETE", "/api-general/bookmarks/v1/message/{chat_id}/{message_id}/remove/", bookmark(false));
  service_.addRoute("GET", "/api-general/user/v1/{username}/profile/", authorized([this](const std::string&, const Request& request) {
                      // With no identity source, every profile is answered with 404. The asking
                      // user's name plays no part in the lookup.
                      auto profile = identity_ ? identity_->user(request.params.at("username")) : std::nullopt;
                      if (!profile) return Guarded{Reply::detail(404, kNotFound), {}};
                      return Guarded{Reply::json(200, {{"username", profile->username},
                                                       {"first_name", profile->firstName},
                                                       {"last_name", profile->lastName},
                                                       {"avatar", profile->avatar}}),
                                     {}};
                    }));
}

}  // namespace devservice
