// The composer's page widgets in the real window under Xvfb, signed in on the service double: an
// emoji chosen in the picker goes out in the message, and a voice message recorded from the web
// view's made-up microphone (--test-media) reaches the double as a WAV file.
// With TESSARY_SCREENSHOTS set to a folder, the screens passed on the way are saved there as PNGs.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "devservice/files/file_store.hpp"
#include "devservice/identity.hpp"
#include "devservice/messaging/messaging.hpp"
#include "devservice/service.hpp"
#include "tests/e2e/chat_window_test.hpp"
#include "tests/e2e/signed_in_window.hpp"
#include "tests/e2e/xvfb_display.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/e2e/hands.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::waitUntil;
using e2e::WindowProcess;

constexpr int kWindowWidth = 415;
constexpr int kWindowHeight = 900;

// Places on the 415 x 900 window, as the conversation screen lays out its composer now (the bar's
// controls in a row along the bottom, the picker's first emoji under its tabs): a restyled bar
// moves them, and TESSARY_SCREENSHOTS shows where to.
using e2e::Point;
constexpr Point kEmojiToggle{347, 874};
constexpr Point kFirstEmoji{26, 653};
// The microphone gives way to send once there is text.
constexpr Point kSend{389, 874};
constexpr Point kMicrophone{389, 874};
// Before the button that goes back to writing, at the bar's end.
constexpr Point kStopRecording{347, 874};
// At the bar's end, after the trash, once the recording has arrived.
constexpr Point kSendRecording{389, 874};

// The first emoji of the catalogue's first group, where the picker opens: U+1F600 in UTF-8.
constexpr const char* kGrinningFace = "\xF0\x9F\x98\x80";
constexpr const char* kMicrophoneRefused = "The microphone is not available: allow it to record a voice message";

std::string createPath(std::int64_t chat) { return "/api-general/messages/v1/message/" + std::to_string(chat) + "/create/"; }
std::string participantsPath(std::int64_t chat) {
  return "/api-general/chats/v1/chat/" + std::to_string(chat) + "/participants/";
}
constexpr const char* kUploadPath = "/api-sfs/v1/app-media/upload";

class ComposerWindow : public e2e::ChatWindowTest {
 protected:
  ComposerWindow() : ChatWindowTest("composer") {}

  // A chat Alice has joined, with one message from Bob so the screen has something to draw.
  std::int64_t seedChat() {
    devservice::ChatSeed seed;
    seed.name = "Composer";
    seed.others = {"bob"};
    seed.messages = {{.author = "bob", .text = "Say it with a picture"}};
    return messaging_.seedPublicChat("alice", seed);
  }

  std::vector<std::string> windowCommand(std::int64_t chat, bool testMedia) const {
    auto command = e2e::windowCommand(service_, scratch_ / "profile", "/chats/chat/" + std::to_string(chat));
    if (testMedia) command.push_back("--test-media");
    return command;
  }

  // Waits until the window shows the loaded chat.
  void waitForChat(e2e::Hands& hands, std::int64_t chat) {
    ASSERT_TRUE(hands.ready());
    ASSERT_TRUE(waitUntil([&] { return hands.findWindow(); }, 60s)) << windowLog();
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("GET", participantsPath(chat)).empty(); }, 60s)) << windowLog();
    settle(hands, "chat");
  }

  std::vector<devservice::LoggedRequest> requestsTo(const std::string& method, const std::string& path) const {
    return e2e::requestsTo(service_, method, path);
  }

  // What the double received, for failure messages (bodies cut short: uploads are large).
  std::string trail() const {
    std::string out;
    for (const auto& entry : service_.requestLog()) out += "\n" + entry.method + " " + entry.path + " " + entry.body.substr(0, 200);
    return out;
  }

  // Gives the page time to draw what the core last sent, then keeps a picture when asked to.
  void settle(e2e::Hands& hands, const char* shot) {
    std::this_thread::sleep_for(1500ms);
    if (!shots_.empty()) hands.snapshot(shots_ / (std::string(shot) + ".png"));
  }
};

TEST_F(ComposerWindow, AnEmojiChosenInThePickerIsAppendedToTheTextAndSent) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  const auto chat = seedChat();
  WindowProcess window(windowCommand(chat, false), display_.name(), scratch_ / "window.log");
  e2e::Hands hands(display_.name(), kWindowWidth, kWindowHeight);
  waitForChat(hands, chat);

  hands.click(kEmojiToggle);
  settle(hands, "emoji-picker");
  hands.click(kFirstEmoji);
  settle(hands, "emoji-chosen");
  hands.click(kSend);
  ASSERT_TRUE(waitUntil([&] { return !requestsTo("POST", createPath(chat)).empty(); }, 20s)) << windowLog() << trail();
  settle(hands, "emoji-sent");

  const auto body = boost::json::parse(requestsTo("POST", createPath(chat)).front().body);
  EXPECT_EQ(body.at("content").at("text").as_string(), kGrinningFace) << body;
}

TEST_F(ComposerWindow, AVoiceMessageFromTheMicrophoneIsUploadedAsWav) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  const auto chat = seedChat();
  WindowProcess window(windowCommand(chat, true), display_.name(), scratch_ / "window.log");
  e2e::Hands hands(display_.name(), kWindowWidth, kWindowHeight);
  waitForChat(hands, chat);

  hands.click(kMicrophone);
  settle(hands, "recording");
  std::this_thread::sleep_for(1500ms);
  hands.click(kStopRecording);
  settle(hands, "recorded");
  hands.click(kSendRecording);
  settle(hands, "voice-sending");
  ASSERT_TRUE(waitUntil([&] { return !requestsTo("POST", createPath(chat)).empty(); }, 20s)) << windowLog() << trail();
  settle(hands, "voice-sent");

  const auto uploads = requestsTo("POST", kUploadPath);
  ASSERT_EQ(uploads.size(), 1u);
  const auto& upload = uploads.front().body;
  EXPECT_NE(upload.find("filename=\"rec_"), std::string::npos);
  EXPECT_NE(upload.find(".wav.wav\""), std::string::npos);
  // The file's own bytes: a RIFF container of WAVE audio with a format and a data chunk.
  const auto riff = upload.find("RIFF");
  ASSERT_NE(riff, std::string::npos);
  EXPECT_EQ(upload.substr(riff + 8, 8), "WAVEfmt ");
  EXPECT_EQ(upload.substr(riff + 36, 4), "data");
  // Mono 16-bit samples: the made-up microphone was heard for seconds, not an empty file.
  const auto field = [&](std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(upload[riff + at + i]);
    return value;
  };
  EXPECT_EQ(field(20, 2), 1u);  // PCM
  EXPECT_EQ(field(22, 2), 1u);  // one channel
  EXPECT_EQ(field(34, 2), 16u);
  const auto rate = field(24, 4);
  EXPECT_GE(field(40, 4), rate * 2) << "less than a second of sound at " << rate << " Hz";
}

TEST_F(ComposerWindow, WithoutAMicrophoneTheRecordingEndsWithTheRefusalToast) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  const auto chat = seedChat();
  // No --test-media: the machine has no microphone, so the page's capture cannot start.
  auto command = windowCommand(chat, false);
  command.insert(command.end(), {"--exit-when-shown", kMicrophoneRefused});
  WindowProcess window(command, display_.name(), scratch_ / "window.log");
  e2e::Hands hands(display_.name(), kWindowWidth, kWindowHeight);
  waitForChat(hands, chat);

  hands.click(kMicrophone);
  // The window ends by itself once the toast is on the page.
  ASSERT_TRUE(waitUntil([&] { return !window.running(); }, 60s)) << windowLog();
  const auto log = windowLog();
  const auto shown = log.find("shown:");
  ASSERT_NE(shown, std::string::npos) << log;
  EXPECT_NE(log.find(kMicrophoneRefused, shown), std::string::npos) << log;
  EXPECT_EQ(requestsTo("POST", kUploadPath).size(), 0u);
}

}  // namespace
