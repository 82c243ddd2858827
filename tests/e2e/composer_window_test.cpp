// The composer's page widgets in the real window under Xvfb, signed in on the service double: an
// emoji chosen in the picker goes out in the message, and a voice message recorded from the web
// view's made-up microphone (--test-media) reaches the double as a WAV file.
// With TESSARY_SCREENSHOTS set to a folder, the screens passed on the way are saved there as PNGs.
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

constexpr const char* kFromBob = "Say it with a picture";
// An emoji of the picker's first group, where it opens, that is not also its tab's picture:
// U+1F603 in UTF-8.
constexpr const char* kBigEyes = "\xF0\x9F\x98\x83";
constexpr const char* kMicrophoneRefused = "The microphone is not available: allow it to record a voice message";
constexpr const char* kUploadPath = "/api-sfs/v1/app-media/upload";
const e2e::Find kSend = byKey("send");
const e2e::Find kMicrophone = byKey("microphone");

std::string createPath(std::int64_t chat) { return "/api-general/messages/v1/message/" + std::to_string(chat) + "/create/"; }

class ComposerWindow : public e2e::ChatWindowTest {
 protected:
  ComposerWindow() : ChatWindowTest("composer") {}

  // A chat Alice has joined, with one message from Bob so the screen has something to draw.
  std::int64_t seedChat() {
    devservice::ChatSeed seed;
    seed.name = "Composer";
    seed.others = {"bob"};
    seed.messages = {{.author = "bob", .text = kFromBob}};
    return messaging_.seedPublicChat("alice", seed);
  }

  // Opens the window on the chat and waits until it shows Bob's message and the composer's bar.
  void openChat(std::int64_t chat, const std::vector<std::string>& extra = {}) {
    e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
    ASSERT_TRUE(open("/chats/chat/" + std::to_string(chat), {.extra = extra})) << why();
    ASSERT_TRUE(window().waitStill(byText(kFromBob))) << why();
    ASSERT_TRUE(window().waitStill(kMicrophone)) << why();
    shot("chat");
  }

  std::vector<devservice::LoggedRequest> requestsTo(const std::string& method, const std::string& path) const {
    return e2e::requestsTo(service_, method, path);
  }
};

TEST_F(ComposerWindow, AnEmojiChosenInThePickerIsAppendedToTheTextAndSent) {
  const auto chat = seedChat();
  ASSERT_NO_FATAL_FAILURE(openChat(chat));

  ASSERT_TRUE(window().click(byKey("emoji"))) << why();
  const auto emoji = byText(kBigEyes).within("emoji-picker");
  ASSERT_TRUE(window().waitStill(emoji)) << "the picker did not open on its first group\n" << why();
  shot("emoji-picker");
  ASSERT_TRUE(window().click(emoji)) << why();
  ASSERT_TRUE(waitUntil([&] { return window().page().ask(byKey("composer")).value == kBigEyes; }, 10s))
      << "the emoji did not reach the field\n" << why();
  shot("emoji-chosen");
  ASSERT_TRUE(window().click(kSend)) << why();
  ASSERT_TRUE(waitUntil([&] { return !requestsTo("POST", createPath(chat)).empty(); }, 20s)) << why() << requestTrail();
  shot("emoji-sent");

  const auto body = boost::json::parse(requestsTo("POST", createPath(chat)).front().body);
  EXPECT_EQ(body.at("content").at("text").as_string(), kBigEyes) << body;
}

TEST_F(ComposerWindow, AVoiceMessageFromTheMicrophoneIsUploadedAsWav) {
  const auto chat = seedChat();
  ASSERT_NO_FATAL_FAILURE(openChat(chat, {"--test-media"}));

  ASSERT_TRUE(window().click(kMicrophone)) << why();
  ASSERT_TRUE(window().waitStill(byKey("stop"))) << "no recording started\n" << why();
  shot("recording");
  // Recording for a while: the bar's clock has counted two seconds.
  ASSERT_TRUE(waitUntil([&] { return window().page().ask(byKey("recording-time")).text >= "00:02"; }, 20s)) << why();
  ASSERT_TRUE(window().click(byKey("stop"))) << why();
  // The send button comes once the recording has arrived from the page.
  ASSERT_TRUE(window().waitStill(kSend)) << "the recording never arrived\n" << why();
  shot("recorded");
  ASSERT_TRUE(window().click(kSend)) << why();
  shot("voice-sending");
  ASSERT_TRUE(waitUntil([&] { return !requestsTo("POST", createPath(chat)).empty(); }, 20s)) << why() << requestTrail();
  shot("voice-sent");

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
  const auto chat = seedChat();
  // No --test-media: the machine has no microphone, so the page's capture cannot start.
  ASSERT_NO_FATAL_FAILURE(openChat(chat, {"--exit-when-shown", kMicrophoneRefused}));

  ASSERT_TRUE(window().click(kMicrophone)) << why();
  // The window ends by itself once the toast is on the page.
  ASSERT_TRUE(waitUntil([&] { return !window().running(); }, 60s)) << why();
  const auto log = windowLog();
  const auto shown = log.find("shown:");
  ASSERT_NE(shown, std::string::npos) << log;
  EXPECT_NE(log.find(kMicrophoneRefused, shown), std::string::npos) << log;
  EXPECT_EQ(requestsTo("POST", kUploadPath).size(), 0u);
}

}  // namespace
