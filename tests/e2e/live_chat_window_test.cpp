// Two signed-in windows on one service double, each on its own private X server: what Alice types in
// her window (Return sends it) is drawn in Bob's open conversation at once, through his message
// channel, without him doing anything. With TESSARY_SCREENSHOTS set to a folder, Bob's window is saved
// there as a PNG.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <string>

#include "devservice/messaging/messaging.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/e2e/chat_window_test.hpp"

namespace {

using namespace std::chrono_literals;
using e2e::byKey;
using e2e::byText;
using e2e::waitUntil;

constexpr const char* kTyped = "hello from alice";

std::string createPath(std::int64_t chat) { return "/api-general/messages/v1/message/" + std::to_string(chat) + "/create/"; }

// Alice's window on the fixture's X server, Bob's on one of its own.
class LiveChatWindows : public e2e::ChatWindowTest {
 protected:
  LiveChatWindows() : ChatWindowTest("live-chat") {}
  void TearDown() override {
    bob_.reset();
    ChatWindowTest::TearDown();
  }

  e2e::XvfbDisplay bobDisplay_;
  std::optional<e2e::TestWindow> bob_;
};

TEST_F(LiveChatWindows, WhatOneUserTypesAppearsInTheOthersOpenConversation) {
  ASSERT_FALSE(bobDisplay_.name().empty()) << "Xvfb did not start";
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  e2e::signInProfile(service_, identity_, scratch_ / "bob", "bob");
  devservice::ChatSeed seed;
  seed.name = "Two windows";
  seed.others = {"bob"};
  seed.messages = {{.author = "bob", .text = "are you there?"}};
  const auto chat = messaging_.seedPublicChat("alice", seed);
  const auto route = "/chats/chat/" + std::to_string(chat);

  bob_.emplace(e2e::windowCommand(service_, scratch_ / "bob", route), bobDisplay_.name(), scratch_, "bob");
  ASSERT_TRUE(open(route)) << why();
  ASSERT_TRUE(bob_->shown()) << bob_->why();
  // Both conversations loaded, the message field in Alice's (it takes the keyboard when it appears).
  ASSERT_TRUE(bob_->waitStill(byText("are you there?"))) << bob_->why();
  ASSERT_TRUE(window().typeInto(byKey("composer"), kTyped)) << why();
  window().hands().pressReturn();
  ASSERT_TRUE(waitUntil([&] { return !e2e::requestsTo(service_, "POST", createPath(chat)).empty(); }, 20s)) << why();
  const auto sent = boost::json::parse(e2e::requestsTo(service_, "POST", createPath(chat)).front().body);
  EXPECT_EQ(sent.at("content").at("text").as_string(), kTyped) << sent;

  // Drawn in Bob's window through his message channel, without him doing anything.
  EXPECT_TRUE(bob_->waitStill(byText(kTyped))) << bob_->why();
  bob_->shot(shots_, "live-chat-bob");
}

}  // namespace
