// The conversation screen in the real window under Xvfb, signed in on the service double: a chat
// of three holding every kind of row a conversation usually shows (others' and own texts over two
// days, a link with its preview, a picture and a voice message from the double's file store, a
// quote, reactions, an edited message, a message of emoji alone, read receipts) is drawn, media
// included, in the light and the dark palette; so are the chat list around it and the picture
// viewer. With TESSARY_SCREENSHOTS set to a folder, the drawn screens are saved there as PNGs.
#include <cairo.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <cmath>
#include <ctime>
#include <optional>
#include <set>
#include <string>

#include "devservice/files/file_store.hpp"
#include "devservice/messaging/messaging.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/e2e/chat_window_test.hpp"

namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using e2e::byKey;
using e2e::byText;
using e2e::kWindowHeight;
using e2e::kWindowWidth;
using e2e::Pixels;
using e2e::waitUntil;
using e2e::WindowProcess;

constexpr const char* kFromBob = "Morning! Did the photos from the trip come out?";
constexpr const char* kOwnWithPicture = "They did, here is the best one";
constexpr const char* kLinkText = "The notes are here: https://tessary.example/notes/weekly";
constexpr const char* kPreviewTitle = "Weekly notes";  // the double's preview of that address
constexpr const char* kQuoteReply = "Yes, all of them.";
constexpr const char* kLastOwn = "See you at four";
constexpr const char* kThumbsUp = "\U0001F44D";
constexpr const char* kFire = "\U0001F525";
// A heart without its emoji selector, which text fonts draw as a black outline.
constexpr const char* kEmojiOnly = "\u2764\U0001F44D\U0001F389";
// The audio player's times, drawn by the page once the player is on it; the message times never
// hold " - ".
constexpr const char* kPlayerTimes = "0:00 - ";

// A picture the page has to fetch and decode: a colour ramp, 320 x 200.
std::string pngPicture() {
  return e2e::pngPicture(320, 200, [](cairo_t* cr) {
    auto* ramp = cairo_pattern_create_linear(0, 0, 320, 200);
    cairo_pattern_add_color_stop_rgb(ramp, 0, 0.95, 0.55, 0.2);
    cairo_pattern_add_color_stop_rgb(ramp, 1, 0.2, 0.45, 0.85);
    cairo_set_source(cr, ramp);
    cairo_paint(cr);
    cairo_pattern_destroy(ramp);
  });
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
std::set<std::uint32_t> coloursOf(const Pixels& pixels) {
  std::set<std::uint32_t> colours;
  for (auto pixel : pixels) colours.insert(pixel & 0xffffff);
  return colours;
}

bool painted(const Pixels& pixels) { return coloursOf(pixels).size() > 200; }

// A colour of pngPicture's ramp: the picture scaled or cut keeps its colours on the ramp's line.
bool onTheRamp(std::uint32_t pixel) {
  const double r = ((pixel >> 16) & 0xff) / 255.0;
  const double g = ((pixel >> 8) & 0xff) / 255.0;
  const double b = (pixel & 0xff) / 255.0;
  const double t = (b - 0.2) / 0.65;
  if (t < -0.02 || t > 1.02) return false;
  return std::abs(r - (0.95 - 0.75 * t)) < 0.035 && std::abs(g - (0.55 - 0.1 * t)) < 0.035;
}

// Where the picture is drawn: the rows holding a long run of its colours, and the longest run.
struct PictureBox {
  int left = kWindowWidth;
  int right = 0;
  int top = kWindowHeight;
  int bottom = 0;
  int width() const { return right - left; }
  e2e::Point centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
};

std::optional<PictureBox> pictureIn(const Pixels& pixels) {
  PictureBox box;
  for (int y = 0; y < kWindowHeight; ++y) {
    int run = 0;
    for (int x = 0; x <= kWindowWidth; ++x) {
      if (x < kWindowWidth && onTheRamp(pixels[static_cast<std::size_t>(y * kWindowWidth + x)])) {
        ++run;
        continue;
      }
      if (run >= 100) {
        box.left = std::min(box.left, x - run);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
      run = 0;
    }
  }
  if (box.bottom - box.top < 40) return std::nullopt;
  return box;
}

std::string storedName(const std::string& link) { return link.substr(link.find_last_of('/') + 1); }

class ConversationWindow : public e2e::ChatWindowTest {
 protected:
  ConversationWindow() : ChatWindowTest("conversation") {}

  // Alice, Bob and Carol's chat, read up to its end by all: one row of each kind the screen
  // draws, the first two from the day before.
  std::int64_t seedChat() {
    pictureLink_ = files_.seedFile("alice", "trip.png", pngPicture());
    voiceLink_ = files_.seedFile("bob", "voice.wav", wavTone());
    const std::int64_t start = static_cast<std::int64_t>(std::time(nullptr)) - 600;
    const std::int64_t dayBefore = start - 86400;
    devservice::ChatSeed seed;
    seed.name = "Weekend trip";
    seed.others = {"bob", "carol"};
    seed.read = true;
    // Ids follow the order below, from 1: the double is new for each test.
    seed.messages = {
        {.author = "bob", .text = kFromBob, .time = dayBefore},
        {.author = "bob",
         .time = dayBefore + 60,
         .content = {{"text", kLinkText}},
         .reactions = {{"alice", 1}, {"bob", 6}}},
        {.author = "bob",
         .time = start,
         .content = {{"media", json::array{json::object{{"type", "audio"}, {"url", voiceLink_}}}}}},
        {.author = "alice",
         .time = start + 60,
         .content = {{"text", kQuoteReply},
                     {"quote", json::object{{"text", kFromBob}}},
                     {"user", json::object{{"username", "@bob"}, {"fullname", "Bob"}}},
                     {"message_id", 1}},
         .edited = true},
        {.author = "bob", .text = kEmojiOnly, .time = start + 120},
        {.author = "alice",
         .time = start + 180,
         .content = {{"text", kOwnWithPicture}, {"media", json::array{json::object{{"type", "image"}, {"url", pictureLink_}}}}}},
        {.author = "alice", .text = kLastOwn, .time = start + 240},
    };
    const auto chat = messaging_.seedPersonalChat("alice", seed);
    // Bob and Carol have read everything, so Alice's last message carries their receipts.
    for (const char* reader : {"bob", "carol"})
      messaging_.setMembership(chat, reader, {.participant = true, .joined = true, .lastRead = 7});
    return chat;
  }

  // The chat list around it: a muted chat, a favourite, a long name, a long last message, one with
  // no message yet, the user's own notes.
  void seedOtherChats() {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    const auto chat = [](std::string name, std::vector<devservice::MessageSeed> messages) {
      devservice::ChatSeed seed;
      seed.name = std::move(name);
      seed.description = "A chat of the demo";
      seed.others = {"bob"};
      seed.messages = std::move(messages);
      return seed;
    };
    auto family = chat("Family", {{.author = "bob", .text = "Dinner on Sunday?", .time = now - 7200}});
    family.muted = true;
    messaging_.seedPersonalChat("alice", family);
    auto club = chat("The Thursday evening book club and wine tasting society",
                     {{.author = "bob", .text = "Next up: a long Russian novel \U0001F4DA", .time = now - 90000}});
    club.favorite = true;
    messaging_.seedPersonalChat("alice", club);
    messaging_.seedPersonalChat(
        "alice", chat("Bob", {{.author = "bob",
                               .text = "I wrote a very long message so that the preview in the chat list has to be cut "
                                       "short with an ellipsis instead of wrapping onto a second line",
                               .time = now - 300000}}));
    messaging_.seedPersonalChat("alice", chat("Quiet corner", {}));
    auto notes = chat("Saved Messages", {{.author = "alice", .text = "Passport, tickets, charger", .time = now - 40000}});
    notes.others = {};
    messaging_.seedPersonalChat("alice", notes);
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

std::string chatRoute(std::int64_t chat) { return "/chats/chat/" + std::to_string(chat); }

// The picture of Alice's sixth message in seedChat's chat (ids follow the seed's order), and the
// viewer's.
const e2e::Find kPictureInMessage = byKey("message-6/media-0");
const e2e::Find kViewerPicture = byKey("viewer-image");

// What the page shows once the voice message's player is on it: every row's text, the
// preview, the quote, the reactions, "Edited" and the author line, and both media fetched.
TEST_F(ConversationWindow, EveryKindOfRowIsDrawnWithItsMedia) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  const auto chat = seedChat();
  WindowProcess window(windowCommand(chatRoute(chat), {.extra = {"--exit-when-shown", kPlayerTimes}}), display_.name(),
                       scratch_ / "window.log");
  ASSERT_TRUE(waitUntil([&] { return !window.running(); }, 90s)) << windowLog();

  const auto log = windowLog();
  const auto at = log.find("shown:");
  ASSERT_NE(at, std::string::npos) << log;
  const auto shown = log.substr(at);
  for (const char* expected : {"Weekend trip", kFromBob, kOwnWithPicture, kPreviewTitle, "tessary.example/notes/weekly",
                               kQuoteReply, "Bob", "Edited", kEmojiOnly, kLastOwn, "@bob", kPlayerTimes}) {
    EXPECT_NE(shown.find(expected), std::string::npos) << expected << " is not on the page:\n" << shown;
  }
  EXPECT_NE(shown.find(std::string(kThumbsUp) + " 1"), std::string::npos) << shown;
  EXPECT_NE(shown.find(std::string(kFire) + " 1"), std::string::npos) << shown;
  EXPECT_TRUE(fetched(pictureLink_)) << "the picture was never asked for";
  EXPECT_TRUE(fetched(voiceLink_)) << "the voice message was never asked for";
}

// The same screen in both palettes, kept as pictures: it must be painted (many colours) and the
// dark one must be dark.
TEST_F(ConversationWindow, TheScreenIsPaintedInTheLightAndTheDarkPalette) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  const auto chat = seedChat();
  for (const auto look : e2e::kLooks) {
    SCOPED_TRACE(look.name);
    ASSERT_TRUE(open(chatRoute(chat), {.dark = look.dark})) << why();
    ASSERT_TRUE(waitUntil([&] { return fetched(pictureLink_) && fetched(voiceLink_); }, 60s)) << why();
    ASSERT_TRUE(settle(painted, std::string("conversation-") + look.name)) << "the window kept changing";
    if (look.dark) EXPECT_LT(e2e::meanLuminance(pixels_), 90) << why();
    else EXPECT_GT(e2e::meanLuminance(pixels_), 170);
    // Up to the day before: its heading, and the date of what is on screen under the header.
    const auto atBottom = pixels_;
    const auto list = window().centreOf(byKey("chat/content"));
    ASSERT_TRUE(list) << why();
    window().hands().wheel(*list, -40);
    ASSERT_TRUE(settle([&](const Pixels& pixels) { return pixels != atBottom; },
                       std::string("conversation-scrolled-") + look.name))
        << "the list did not scroll";
  }
}

// The header's shadow falls this far onto what is below it.
constexpr int kHeaderShadow = 12;

// Pixels of one colour only in the rows from `top` to `bottom`: nothing drawn there.
bool blank(const Pixels& pixels, int top, int bottom) {
  std::set<std::uint32_t> colours;
  for (int y = std::max(top, 0); y < std::min(bottom, kWindowHeight); ++y)
    for (int x = 0; x < kWindowWidth - 12; ++x) colours.insert(pixels[static_cast<std::size_t>(y * kWindowWidth + x)] & 0xffffff);
  return colours.size() <= 1;
}

// A chat of one message sits at the bottom, above the composer, with nothing above it; an empty
// chat says so.
TEST_F(ConversationWindow, AShortChatSitsAtTheBottomAndAnEmptyOneSaysSo) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  devservice::ChatSeed one;
  one.name = "Family";
  one.others = {"bob"};
  one.read = true;
  // From the day before: the date of what is on screen shows under the header.
  one.messages = {{.author = "bob", .text = "Dinner on Sunday?", .time = static_cast<std::int64_t>(std::time(nullptr)) - 86400}};
  const auto shortChat = messaging_.seedPersonalChat("alice", one);
  devservice::ChatSeed none;
  none.name = "Quiet corner";
  none.others = {"bob"};
  const auto emptyChat = messaging_.seedPersonalChat("alice", none);
  for (const auto look : e2e::kLooks) {
    SCOPED_TRACE(look.name);
    ASSERT_TRUE(open(chatRoute(shortChat), {.dark = look.dark})) << why();
    // The message's row starts with its day's heading, below the list's empty top part.
    ASSERT_TRUE(window().waitStill(byText("Dinner on Sunday?"))) << why();
    const auto heading = window().waitStill(byKey("messages/day"));
    ASSERT_TRUE(heading) << why();
    const auto list = window().page().ask(byKey("chat/content"));
    const auto band = window().page().ask(byKey("viewing-date-band"));
    const int emptyFrom = (band.visible ? band.box.bottom() : list.box.y) + kHeaderShadow;
    EXPECT_GT(heading->box.y, list.box.centre().y) << "the message is not in the list's lower half: " << list.describe();
    ASSERT_TRUE(settle([&](const Pixels& pixels) { return blank(pixels, emptyFrom, heading->box.y); },
                       std::string("short-chat-") + look.name))
        << "something is drawn above the message, between " << emptyFrom << " and " << heading->box.y;

    ASSERT_TRUE(open(chatRoute(emptyChat), {.dark = look.dark})) << why();
    const auto saying = window().waitStill(byText("No messages yet"));
    ASSERT_TRUE(saying) << "the empty chat shows nothing\n" << why();
    ASSERT_TRUE(settle([&](const Pixels& pixels) { return !blank(pixels, saying->box.y, saying->box.bottom()); },
                       std::string("empty-chat-") + look.name))
        << "the empty chat's line is not drawn";
  }
}

// Runs no line can break stay inside their bubbles: a word of 400 letters wraps, and a letter under
// 60 combining marks of one kind, for marks of several scripts (laid out far wider than the window),
// leaves nothing drawn in the strip between the bubbles' widest reach and the scrollbar.
TEST_F(ConversationWindow, RunsThatCannotBreakStayInsideTheirBubbles) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  const auto run = [](const char* mark, bool base) {
    std::string text = base ? "a" : "";
    for (int i = 0; i < 60; ++i) text += mark;
    return text;
  };
  const std::vector<std::string> texts = {std::string(400, 'x'), run("\u0301", false), run("\u1DFA", true),
                                          run("\u0F71", true),   run("\U0001D167", true), run("\u0E31", true),
                                          run("\u1AB0", true)};
  devservice::ChatSeed seed;
  seed.name = "Odd text";
  seed.others = {"bob"};
  seed.read = true;
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  for (std::size_t i = 0; i < texts.size(); ++i)
    seed.messages.push_back({.author = "bob", .text = texts[i], .time = now - 100 + static_cast<std::int64_t>(i)});
  const auto chat = messaging_.seedPersonalChat("alice", seed);
  ASSERT_TRUE(open(chatRoute(chat))) << why();
  // The last text is laid out wider than the window (its centre lies outside it), so it is waited
  // for as being there, not as being visible.
  ASSERT_TRUE(waitUntil([&] { return window().page().ask(byText(texts.back())).there; }, 30s)) << why();
  // Others' bubbles reach at most 80 % of the row; the scrollbar is the last 12 pixels. Beside each
  // text in view, that strip holds nothing but the page.
  const int from = kWindowWidth * 85 / 100;
  const int to = kWindowWidth - 14;
  std::vector<e2e::Box> lines;
  for (const auto& text : texts) {
    const auto seen = window().page().ask(byText(text));
    if (seen.there && seen.box.y >= 0 && seen.box.bottom() <= kWindowHeight) lines.push_back(seen.box);
  }
  ASSERT_GE(lines.size(), 3u) << why();
  const auto clear = [&](const Pixels& pixels) {
    for (const auto& line : lines) {
      std::set<std::uint32_t> colours;
      for (int y = std::max(line.y, 0); y < std::min(line.bottom(), kWindowHeight); ++y)
        for (int x = from; x < to; ++x) colours.insert(pixels[static_cast<std::size_t>(y * kWindowWidth + x)] & 0xffffff);
      if (colours.size() > 1) return false;
    }
    return true;
  };
  const bool inside = settle(clear, "unbreakable-runs");
  if (!inside) shot("unbreakable-runs");
  EXPECT_TRUE(inside) << "something runs out of its bubble between x " << from << " and " << to;
}

// A user without chats sees the directory say so, in both palettes.
TEST_F(ConversationWindow, AUserWithoutChatsSeesTheDirectorySaySo) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "carol");
  for (const auto look : e2e::kLooks) {
    SCOPED_TRACE(look.name);
    ASSERT_TRUE(open("/chats", {.dark = look.dark})) << why();
    const auto saying = window().waitStill(byText("No chats yet"));
    ASSERT_TRUE(saying) << why();
    ASSERT_TRUE(settle([](const Pixels&) { return true; }, std::string("chats-empty-") + look.name))
        << "the window kept changing";
  }
}

// A click on the picture opens it whole, centred on a dark backdrop in either palette; Escape
// closes the viewer, and so does a click beside the picture.
TEST_F(ConversationWindow, TheViewerShowsThePictureOnADarkBackdropUntilEscapeOrAClickBesideIt) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  const auto chat = seedChat();
  for (const auto look : e2e::kLooks) {
    SCOPED_TRACE(look.name);
    ASSERT_TRUE(open(chatRoute(chat), {.dark = look.dark})) << why();
    ASSERT_TRUE(settle([](const Pixels& pixels) { return pictureIn(pixels).has_value(); }))
        << "the picture never showed in its message";

    ASSERT_TRUE(window().click(kPictureInMessage)) << why();
    const auto viewer = window().waitStill(kViewerPicture);
    ASSERT_TRUE(viewer) << "the viewer did not open\n" << why();
    const auto opened = [](const Pixels& pixels) {
      const auto box = pictureIn(pixels);
      return box && box->width() > kWindowWidth - 60;
    };
    ASSERT_TRUE(settle(opened, std::string("viewer-") + look.name)) << "the viewer does not show the picture whole";
    const auto whole = *pictureIn(pixels_);
    EXPECT_NEAR((whole.left + whole.right) / 2, kWindowWidth / 2, 4) << "centred across";
    EXPECT_NEAR((whole.top + whole.bottom) / 2, kWindowHeight / 2, 40) << "centred down";
    // A place of the backdrop below the picture.
    const auto backdrop = window().page().ask(byKey("viewer-backdrop"));
    ASSERT_GT(backdrop.box.bottom() - viewer->box.bottom(), 40) << "no backdrop below the picture: " << backdrop.describe();
    const e2e::Point beside{backdrop.box.x + 20, (viewer->box.bottom() + backdrop.box.bottom()) / 2};
    EXPECT_LT(e2e::luminanceOf(pixelAt(beside)), 30) << "the backdrop is dark";

    if (look.dark) window().hands().click(beside);
    else window().hands().pressEscape();
    ASSERT_TRUE(window().waitHidden(kViewerPicture)) << "the viewer did not close\n" << why();
    ASSERT_TRUE(settle([](const Pixels& pixels) {
      const auto box = pictureIn(pixels);
      return box && box->width() < kWindowWidth - 60;
    })) << "the picture is not back in its message";
  }
}

}  // namespace
