/*
 * Tests the desktop push hook: init logs its failure once, and a tapped notification either marks
 * a chat read or shows a screen through the pending link.
 */
#include "core/app/push_routing.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "core/app/testing/harness.hpp"

namespace app {
namespace {

using testing::Harness;
namespace json = boost::json;

TEST(PushNotifications, OnTheDesktopInitialisationFailsOnceAndNoLinkIsSet) {
  Harness h;
  h.signIn("alice");
  h.open("/timeline");
  h.settle();
  const auto failures = std::count_if(h.logged.begin(), h.logged.end(), [](const std::string& entry) {
    return entry.find("Error during OneSignal initialization") != std::string::npos;
  });
  EXPECT_EQ(failures, 1);
  // The hook exists only while a user is signed in; before signIn this pointer is null.
  ASSERT_TRUE(h.root().live().pushNotifications());
  // A second init is skipped by initTried_, so the log count stays at one.
  h.root().live().pushNotifications()->init();
  h.settle();
  EXPECT_EQ(std::count_if(h.logged.begin(), h.logged.end(), [](const std::string& entry) {
              return entry.find("Error during OneSignal initialization") != std::string::npos;
            }),
            1);
  EXPECT_FALSE(h.root().shared().pushLink.pnLink());
  EXPECT_EQ(h.path(), "/timeline");
}

TEST(PushNotifications, ATappedNotificationShowsItsScreenOrMarksItsChatRead) {
  Harness h;
  const auto chat = h.messaging.seedPersonalChat("alice", {.name = "with bob", .others = {"bob"}});
  h.messaging.postMessage(chat, "bob", json::object{{"text", "hello"}});
  h.signIn("alice");
  h.open("/timeline");
  h.settle();
  const auto id = std::to_string(chat);
  const auto markRead = "/api-general/chats/v1/chat/" + id + "/mark-as-read/";

  auto* push = h.root().live().pushNotifications();
  ASSERT_TRUE(push);
  json::object data{{"notificationType", "new_message"}, {"chat_id", chat}, {"message_id", 2}};
  // The mark-as-read action yields a chat id but no link: the request brings alice's chat count to
  // 0 and the screen stays.
  push->notificationTapped(data, "new_chat_message_mark_as_read");
  ASSERT_TRUE(h.waitFor([&] { return h.messaging.countersFor("alice").at("chats") == 0; }));
  EXPECT_EQ(h.requestsTo(markRead).size(), 1u);
  EXPECT_EQ(h.path(), "/timeline");

  // Data given as JSON text is parsed before routing. With no action, the sender goes into the
  // call screen's address, and the link is cleared once shown.
  const json::value asText = R"({"notificationType":"incomming_call","sender":"bob"})";
  push->notificationTapped(asText, "");
  h.settle();
  EXPECT_EQ(h.path(), "/calls/call?from=bob");
  EXPECT_FALSE(h.root().shared().pushLink.pnLink());
}

}  // namespace
}  // namespace app
