// Two signed-in windows on one service double, each on its own private X server: what Alice types in
// her window (Return sends it) is drawn in Bob's open conversation at once, through his message
// channel, without him doing anything.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "devservice/identity.hpp"
#include "devservice/messaging/messaging.hpp"
#include "devservice/service.hpp"
#include "tests/e2e/signed_in_window.hpp"
#include "tests/e2e/xvfb_display.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/e2e/hands.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWindowWidth = 415;
constexpr int kWindowHeight = 900;
// The message field in the composer's bar along the bottom of the window.
constexpr e2e::Point kMessageField{186, 874};
constexpr const char* kTyped = "hello from alice";

std::string participantsPath(std::int64_t chat) {
  return "/api-general/chats/v1/chat/" + std::to_string(chat) + "/participants/";
}
std::string createPath(std::int64_t chat) { return "/api-general/messages/v1/message/" + std::to_string(chat) + "/create/"; }

TEST(LiveChatWindows, WhatOneUserTypesAppearsInTheOthersOpenConversation) {
  e2e::XvfbDisplay aliceDisplay;
  e2e::XvfbDisplay bobDisplay;
  ASSERT_FALSE(aliceDisplay.name().empty() || bobDisplay.name().empty()) << "Xvfb did not start";
  const auto scratch = fs::temp_directory_path() / ("tessary-live-chat-" + std::to_string(::getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch);

  devservice::DevService service;
  devservice::Identity identity{service};
  devservice::Messaging messaging{service, &identity};
  service.start();
  e2e::signInProfile(service, identity, scratch / "alice", "alice");
  e2e::signInProfile(service, identity, scratch / "bob", "bob");
  devservice::ChatSeed seed;
  seed.name = "Two windows";
  seed.others = {"bob"};
  seed.messages = {{.author = "bob", .text = "are you there?"}};
  const auto chat = messaging.seedPublicChat("alice", seed);
  const auto route = "/chats/chat/" + std::to_string(chat);

  {
    auto bobCommand = e2e::windowCommand(service, scratch / "bob", route);
    bobCommand.insert(bobCommand.end(), {"--exit-when-shown", kTyped});
    e2e::WindowProcess bob(bobCommand, bobDisplay.name(), scratch / "bob.log");
    e2e::WindowProcess alice(e2e::windowCommand(service, scratch / "alice", route), aliceDisplay.name(), scratch / "alice.log");
    e2e::Hands hands(aliceDisplay.name(), kWindowWidth, kWindowHeight);
    ASSERT_TRUE(hands.ready());
    ASSERT_TRUE(e2e::waitUntil([&] { return hands.findWindow(); }, 60s)) << e2e::readText(scratch / "alice.log");
    // Both conversations loaded: each window asked for the members once.
    ASSERT_TRUE(e2e::waitUntil([&] { return e2e::requestsTo(service, "GET", participantsPath(chat)).size() >= 2; }, 60s))
        << e2e::readText(scratch / "alice.log") << e2e::readText(scratch / "bob.log");
    ASSERT_TRUE(bob.running()) << e2e::readText(scratch / "bob.log");

    // The page draws a moment after the members arrive; a click puts the keyboard in the field.
    std::this_thread::sleep_for(2s);
    hands.click(kMessageField);
    std::this_thread::sleep_for(1s);
    hands.type(kTyped);
    hands.pressReturn();
    ASSERT_TRUE(e2e::waitUntil([&] { return !e2e::requestsTo(service, "POST", createPath(chat)).empty(); }, 20s))
        << e2e::readText(scratch / "alice.log");
    const auto sent = boost::json::parse(e2e::requestsTo(service, "POST", createPath(chat)).front().body);
    EXPECT_EQ(sent.at("content").at("text").as_string(), kTyped) << sent;

    // Bob's window ends by itself once his page shows the text.
    ASSERT_TRUE(e2e::waitUntil([&] { return !bob.running(); }, 30s)) << e2e::readText(scratch / "bob.log");
  }
  const auto bobLog = e2e::readText(scratch / "bob.log");
  const auto shown = bobLog.find("shown:");
  ASSERT_NE(shown, std::string::npos) << bobLog;
  EXPECT_NE(bobLog.find(kTyped, shown), std::string::npos) << bobLog;
  service.stop();
  fs::remove_all(scratch);
}

}  // namespace
