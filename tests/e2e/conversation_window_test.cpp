// The conversation screen in the real window under Xvfb, signed in on the service double: a chat
// holding every kind of row a conversation usually shows (others' and own texts, a link with its
// preview, a picture and a voice message from the double's file store, a quote, reactions, an
// edited message, read receipts) is drawn, media included, in the light and the dark palette.
// With TESSARY_SCREENSHOTS set to a folder, the drawn screen is saved there as PNGs.
#include <cairo.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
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
#include <X11/Xutil.h>

#include "tests/e2e/hands.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace std::chrono_literals;
using e2e::waitUntil;
using e2e::WindowProcess;

constexpr int kWindowWidth = 415;
constexpr int kWindowHeight = 900;

constexpr const char* kFromBob = "Morning! Did the photos from the trip come out?";
constexpr const char* kOwnWithPicture = "They did, here is the best one";
constexpr const char* kLinkText = "The notes are here: https://tessary.example/notes/weekly";
constexpr const char* kPreviewTitle = "Weekly notes";  // the double's preview of that address
constexpr const char* kQuoteReply = "Yes, all of them.";
constexpr const char* kLastOwn = "See you at four";
constexpr const char* kThumbsUp = "\U0001F44D";
constexpr const char* kFire = "\U0001F525";
// The audio player's times, drawn by the page once the player is on it; the message times never
// hold " - ".
constexpr const char* kPlayerTimes = "0:00 - ";

// A picture the page has to fetch and decode: a colour ramp, 320 x 200.
std::string pngPicture() {
  auto* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 320, 200);
  auto* cr = cairo_create(surface);
  auto* ramp = cairo_pattern_create_linear(0, 0, 320, 200);
  cairo_pattern_add_color_stop_rgb(ramp, 0, 0.95, 0.55, 0.2);
  cairo_pattern_add_color_stop_rgb(ramp, 1, 0.2, 0.45, 0.85);
  cairo_set_source(cr, ramp);
  cairo_paint(cr);
  cairo_pattern_destroy(ramp);
  cairo_destroy(cr);
  std::string bytes;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* out, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}

void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A second and a half of a fading 440 Hz tone, 16-bit mono WAV, so the waveform has a shape.
std::string wavTone() {
  constexpr std::uint32_t kRate = 8000;
  constexpr std::uint32_t kSamples = kRate * 3 / 2;
  std::string out = "RIFF";
  putLittleEndian(out, 36 + kSamples * 2, 4);
  out += "WAVEfmt ";
  putLittleEndian(out, 16, 4);
  putLittleEndian(out, 1, 2);  // PCM
  putLittleEndian(out, 1, 2);  // mono
  putLittleEndian(out, kRate, 4);
  putLittleEndian(out, kRate * 2, 4);
  putLittleEndian(out, 2, 2);
  putLittleEndian(out, 16, 2);
  out += "data";
  putLittleEndian(out, kSamples * 2, 4);
  for (std::uint32_t i = 0; i < kSamples; ++i) {
    const double fade = 1.0 - static_cast<double>(i) / kSamples;
    const auto sample = static_cast<std::int16_t>(12000 * fade * std::sin(2 * M_PI * 440 * i / kRate));
    putLittleEndian(out, static_cast<std::uint16_t>(sample), 2);
  }
  return out;
}

// A window still blank, or showing only a loading screen, has a handful of colours; the drawn
// conversation, with its picture and text, has hundreds.
std::set<std::uint32_t> coloursOf(const std::vector<std::uint32_t>& pixels) {
  std::set<std::uint32_t> colours;
  for (auto pixel : pixels) colours.insert(pixel & 0xffffff);
  return colours;
}

bool painted(const std::vector<std::uint32_t>& pixels) { return coloursOf(pixels).size() > 200; }

std::string storedName(const std::string& link) { return link.substr(link.find_last_of('/') + 1); }

class ConversationWindow : public e2e::ChatWindowTest {
 protected:
  ConversationWindow() : ChatWindowTest("conversation") {}

  // Alice and Bob's chat, read up to its end by both: one row of each kind the screen draws.
  std::int64_t seedChat() {
    pictureLink_ = files_.seedFile("alice", "trip.png", pngPicture());
    voiceLink_ = files_.seedFile("bob", "voice.wav", wavTone());
    const std::int64_t start = static_cast<std::int64_t>(std::time(nullptr)) - 3600;
    devservice::ChatSeed seed;
    seed.name = "Weekend trip";
    seed.others = {"bob"};
    seed.read = true;
    // Ids follow the order below, from 1: the double is new for each test.
    seed.messages = {
        {.author = "bob", .text = kFromBob, .time = start},
        {.author = "alice",
         .time = start + 60,
         .content = {{"text", kOwnWithPicture}, {"media", json::array{json::object{{"type", "image"}, {"url", pictureLink_}}}}}},
        {.author = "bob",
         .time = start + 120,
         .content = {{"text", kLinkText}},
         .reactions = {{"alice", 1}, {"bob", 6}}},
        {.author = "bob",
         .time = start + 180,
         .content = {{"media", json::array{json::object{{"type", "audio"}, {"url", voiceLink_}}}}}},
        {.author = "alice",
         .time = start + 240,
         .content = {{"text", kQuoteReply},
                     {"quote", json::object{{"text", kFromBob}}},
                     {"user", json::object{{"username", "@bob"}, {"fullname", "Bob"}}},
                     {"message_id", 1}},
         .edited = true},
        {.author = "alice", .text = kLastOwn, .time = start + 300},
    };
    const auto chat = messaging_.seedPublicChat("alice", seed);
    // Bob has read everything, so Alice's last message carries his receipt.
    messaging_.setMembership(chat, "bob", {.participant = true, .joined = true, .lastRead = 6});
    return chat;
  }

  std::vector<std::string> windowCommand(std::int64_t chat, bool dark) const {
    std::vector<std::string> command{"env", dark ? "GTK_THEME=Adwaita:dark" : "GTK_THEME=Adwaita"};
    for (auto& part : e2e::windowCommand(service_, scratch_ / "profile", "/chats/chat/" + std::to_string(chat)))
      command.push_back(std::move(part));
    return command;
  }

  bool fetched(const std::string& link) const {
    const auto path = "/files/" + storedName(link);
    for (const auto& entry : service_.requestLog()) {
      if (entry.method == "GET" && entry.path == path) return true;
    }
    return false;
  }

  std::string pictureLink_;
  std::string voiceLink_;
};

// What the page shows once the voice message's player is on it: every row's text, the
// preview, the quote, the reactions, "Edited" and the author line, and both media fetched.
TEST_F(ConversationWindow, EveryKindOfRowIsDrawnWithItsMedia) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  const auto chat = seedChat();
  auto command = windowCommand(chat, false);
  command.insert(command.end(), {"--exit-when-shown", kPlayerTimes});
  WindowProcess window(command, display_.name(), scratch_ / "window.log");
  ASSERT_TRUE(waitUntil([&] { return !window.running(); }, 90s)) << windowLog();

  const auto log = windowLog();
  const auto at = log.find("shown:");
  ASSERT_NE(at, std::string::npos) << log;
  const auto shown = log.substr(at);
  for (const char* expected : {"Weekend trip", kFromBob, kOwnWithPicture, kPreviewTitle, "tessary.example/notes/weekly",
                               kQuoteReply, "Bob", "Edited", kLastOwn, "@bob", kPlayerTimes}) {
    EXPECT_NE(shown.find(expected), std::string::npos) << expected << " is not on the page:\n" << shown;
  }
  EXPECT_NE(shown.find(std::string(kThumbsUp) + " 1"), std::string::npos) << shown;
  EXPECT_NE(shown.find(std::string(kFire) + " 1"), std::string::npos) << shown;
  EXPECT_TRUE(fetched(pictureLink_)) << "the picture was never asked for";
  EXPECT_TRUE(fetched(voiceLink_)) << "the voice message was never asked for";
}

// The same screen in both palettes, kept as pictures: it must be painted (many colours) and the
// dark one must be dark. A picture is taken once two in a row are the same: drawing has settled.
TEST_F(ConversationWindow, TheScreenIsPaintedInTheLightAndTheDarkPalette) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  const auto chat = seedChat();
  e2e::Hands hands(display_.name(), kWindowWidth, kWindowHeight);
  ASSERT_TRUE(hands.ready());
  struct Look {
    const char* name;
    bool dark;
  };
  for (const Look look : {Look{"conversation-light", false}, Look{"conversation-dark", true}}) {
    SCOPED_TRACE(look.name);
    {
      WindowProcess window(windowCommand(chat, look.dark), display_.name(), scratch_ / "window.log");
      ASSERT_TRUE(waitUntil([&] { return hands.findWindow(); }, 60s)) << windowLog();
      ASSERT_TRUE(waitUntil([&] { return fetched(pictureLink_) && fetched(voiceLink_); }, 60s)) << windowLog();
      std::vector<std::uint32_t> previous;
      std::vector<std::uint32_t> pixels;
      const auto grab = [&] {
        XImage* image = hands.grab();
        if (!image) return false;
        previous = std::move(pixels);
        pixels.assign(reinterpret_cast<std::uint32_t*>(image->data),
                      reinterpret_cast<std::uint32_t*>(image->data) + kWindowWidth * kWindowHeight);
        XDestroyImage(image);
        const bool settled = previous == pixels && painted(pixels);
        if (settled && !shots_.empty()) hands.snapshot(shots_ / (std::string(look.name) + ".png"));
        return settled;
      };
      ASSERT_TRUE(waitUntil(grab, 30s, 400ms)) << "the window kept changing";
      double luminance = 0;
      for (auto pixel : pixels) {
        luminance += 0.2126 * ((pixel >> 16) & 0xff) + 0.7152 * ((pixel >> 8) & 0xff) + 0.0722 * (pixel & 0xff);
      }
      luminance /= static_cast<double>(pixels.size());
      if (look.dark) EXPECT_LT(luminance, 90) << windowLog();
      else EXPECT_GT(luminance, 170);
    }
  }
}

}  // namespace
