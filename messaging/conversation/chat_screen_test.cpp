// The conversation screen through the test driver, against the service double over real TLS.
#include "messaging/conversation/chat_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <boost/asio/co_spawn.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/app/testing/harness.hpp"
#include "core/format/test_zone.hpp"
#include "files/attachment_upload.hpp"
#include "messaging/conversation/sheets.hpp"
#include "messaging/messages_api.hpp"

namespace messaging::conversation {
namespace {

using app::testing::Harness;
using devservice::ChatSeed;
using devservice::MessageSeed;
using Texts = std::vector<std::string>;
namespace json = boost::json;

// Builds the history request path for one chat. Several cases count requests to it to tell a
// reused list from a reload: one after returning from search, two after mark-as-read or a join.
std::string historyPath(std::int64_t chat) { return "/api-general/messages/v1/" + std::to_string(chat) + "/all/"; }
// Participants are requested last in the first load, so a request seen here marks the point where
// `openChat` can start checking whether the progress bar has gone.
std::string participantsPath(std::int64_t chat) {
  return "/api-general/chats/v1/chat/" + std::to_string(chat) + "/participants/";
}
// Per-message action path, for example messagePath(4, 1, "delete") gives
// "/api-general/messages/v1/4/message/1/delete/". The swipe and upload cases count requests to
// exactly these paths.
std::string messagePath(std::int64_t chat, std::int64_t message, const std::string& action) {
  return "/api-general/messages/v1/" + std::to_string(chat) + "/message/" + std::to_string(message) + "/" + action + "/";
}

// `joined` defaults to true. Only the quote-in-the-address case passes false, to seed a chat the
// user has not joined.
ChatSeed chatOf(std::string name, std::vector<std::string> others, std::vector<MessageSeed> messages, bool joined = true) {
  ChatSeed seed;
  seed.name = std::move(name);
  seed.others = std::move(others);
  seed.messages = std::move(messages);
  seed.joined = joined;
  return seed;
}

// Every case that uses this fixture starts signed in as alice. `h` is declared before `signal`, so
// both exist by the time the constructor body calls signIn.
struct ChatScreenTest : ::testing::Test {
  ChatScreenTest() { h.signIn("alice"); }

  // Opens the chat and waits for the whole first load (the progress bar goes last).
  void openChat(std::int64_t chat, const std::string& rest = "") {
    // `rest` is appended to the route as it stands, so it can carry a fragment such as "#123" or a
    // query such as "?quote=5".
    h.open("/chats/chat/" + std::to_string(chat) + rest);
    // Both conditions are needed. A participants request alone can be seen while the progress bar
    // is still drawn, and a missing bar alone holds before loading begins. The dump is printed
    // only when the wait times out.
    ASSERT_TRUE(h.waitFor([&] { return !h.requestsTo(participantsPath(chat)).empty() && !h.ui.screen().has("progress"); }))
        << h.ui.dump();
    // Lets work still queued after the first load run before the assertions, such as the first
    // scroll.
    h.settle();
  }
  ui::Found list() { return h.ui.byKey("messages"); }
  ui::Found row(std::int64_t id) { return h.ui.byKey("message-" + std::to_string(id)); }
  // byKey throws TestFailure when no node has the key. Turning that into false lets a case assert
  // that a node is absent without failing.
  bool hasKey(std::string_view key) {
    try {
      h.ui.byKey(key);
      return true;
    } catch (const ui::TestFailure&) {
      return false;
    }
  }
  Texts sheetEntries(const char* header) { return h.ui.sheet(header).buttons(); }
  // Taps the header menu and returns the chat sheet's button texts. The sheet stays open, so the
  // caller may still choose one of the entries.
  Texts chatSheet() {
    h.ui.byKey("chat-menu").tap();
    auto entries = sheetEntries(kChatSheetHeader);
    return entries;
  }
  // Leaves the message sheet open as well. A caller that wants a second sheet must choose or
  // cancel first, as the audio case does with cancel followed by settle.
  Texts messageSheet(std::int64_t id) {
    row(id).byKey("menu").tap();
    return sheetEntries(kMessageSheetHeader);
  }
  static bool contains(const Texts& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  // Runs a request as the signed-in user, as another screen of the client would.
  void call(const api::Op& op, json::object args) {
    bool done = false;
    asio::co_spawn(
        h.ui.context(), [&]() -> asio::awaitable<void> { co_await op.call(std::move(args), &signal); },
        [&](std::exception_ptr) { done = true; });
    ASSERT_TRUE(h.waitFor([&] { return done; }));
  }

  // Built with `addScreens`, so the chat route this fixture opens is registered.
  Harness h{addScreens};
  base::Signal signal;
};

// Seven of alice's own messages are followed by three from bob. The first unread message therefore
// sits at zero-based index 7, and the divider counts the three unread ones.
TEST_F(ChatScreenTest, ThreeUnreadOfTenOpensAtIndexSevenWithTheUnviewedDivider) {
  std::vector<MessageSeed> messages;
  for (int i = 0; i < 7; ++i) messages.push_back({"alice", "mine " + std::to_string(i)});
  for (int i = 0; i < 3; ++i) messages.push_back({"bob", "new " + std::to_string(i)});
  // A personal chat with one other member.
  auto chat = h.messaging.seedPersonalChat("alice", chatOf("Pair", {"bob"}, messages));
  openChat(chat);
  // The seven read messages fill indexes 0 to 6, so "7" is the first unread message.
  EXPECT_EQ(list().prop("scrollTo"), "7");
  EXPECT_EQ(list().prop("total"), "10");
  // The divider follows the last message read, the seventh.
  EXPECT_TRUE(row(7).has("Unviewed activity (3)")) << row(7).dump();
  EXPECT_FALSE(row(8).has("Unviewed activity (3)"));
}

TEST_F(ChatScreenTest, AFragmentScrollsToTheMessageWithThatIdNotToThatIndex) {
  auto earlier = h.messaging.seedPublicChat("alice", chatOf("Earlier", {"bob"}, {}));
  // Seeding five messages in another chat first pushes this chat's ids off its indexes, so a
  // scroll to index 123 could not pass by accident.
  h.messaging.seedHistory(earlier, {"bob"}, 5);
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Long", {"bob"}, {}));
  h.messaging.seedHistory(chat, {"bob", "alice"}, 130);
  openChat(chat, "#123");
  // Message ids 6..135 live in this chat: 123 is the 118th message.
  EXPECT_EQ(list().prop("scrollTo"), "117");
  EXPECT_TRUE(row(123).has("(121)") || hasKey("message-123")) << list().dump();
}

// Each case builds its own Harness, so a chat, route or failure from one case cannot carry into
// the next.
TEST_F(ChatScreenTest, BadAddressesOpenAtTheBottomWithoutFailing) {
  struct Case {
    const char* rest;
  } cases[] = {{"#999999"}, {"#abc"}, {"?quote=abc&edit=-1&reply="}};
  for (const auto& c : cases) {
    Harness other{addScreens};
    other.signIn("alice");
    auto chat = other.messaging.seedPublicChat("alice", chatOf("Talk", {"bob"}, {{"bob", "one"}, {"bob", "two"}}));
    // Removing last_message_id leaves no read position to open at. Every bad address must then
    // fall back to the bottom of the list.
    other.messaging.shapeChat(chat, [](json::object& record) { record["additional_data"].as_object().erase("last_message_id"); });
    other.open("/chats/chat/" + std::to_string(chat) + c.rest);
    ASSERT_TRUE(other.waitFor([&] { return !other.requestsTo(participantsPath(chat)).empty() && !other.ui.screen().has("progress"); }))
        << c.rest;
    other.settle();
    // With two messages the bottom is index 1.
    EXPECT_EQ(other.ui.byKey("messages").prop("scrollTo"), "1") << c.rest;
    // "edit=-1" names no message, so no editing banner may appear.
    EXPECT_FALSE(other.ui.has(kEditingBanner)) << c.rest;
  }
}

TEST_F(ChatScreenTest, ALastReadIdMissingFromTheHistoryShowsNoDividerAndOpensAtTheFirstUnread) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Talk", {"bob"}, {{"bob", "one"}, {"bob", "two"}, {"bob", "three"}}));
  // The read position points past every message, so no message counts as read.
  h.messaging.shapeChat(chat, [](json::object& record) { record["additional_data"].as_object()["last_message_id"] = 999999; });
  openChat(chat);
  // With nothing read, the first unread message is the first message, at index 0. No divider is
  // drawn because no row matches the read id.
  EXPECT_EQ(list().prop("scrollTo"), "0");
  EXPECT_FALSE(h.ui.has("Unviewed activity (3)"));
}

// Uses a plain TEST with a fresh Harness per pass, because the two passes seed chats that differ
// in whether alice has joined.
TEST(ChatScreen, QuoteInTheAddressWaitsForTheUserToHaveJoined) {
  for (const bool joined : {false, true}) {
    Harness h{addScreens};
    h.signIn("alice");
    std::vector<MessageSeed> messages;
    for (int i = 1; i <= 6; ++i) messages.push_back({"bob", "line " + std::to_string(i)});
    auto chat = h.messaging.seedPublicChat("alice", chatOf("Talk", {"bob"}, messages, joined));
    h.open("/chats/chat/" + std::to_string(chat) + "?quote=5");
    ASSERT_TRUE(h.waitFor([&] { return !h.requestsTo(participantsPath(chat)).empty() && !h.ui.screen().has("progress"); }));
    h.settle();
    // While unjoined, the quote leaves no trace. It is not in the footer, no profile lookup for
    // its author is made, and the join button stays.
    if (!joined) {
      EXPECT_EQ(h.ui.byKey("footer").allText().find("line 5"), std::string::npos) << h.ui.byKey("footer").dump();
      EXPECT_TRUE(h.requestsTo("/api-general/user/v1/bob/profile/").empty());
      EXPECT_TRUE(h.ui.has(kJoinTheChat));
      continue;
    }
    // Once joined, the quote shows up after the first load has finished, so it is waited for
    // rather than checked at once.
    ASSERT_TRUE(h.waitFor([&] { return h.ui.byKey("footer").allText().find("line 5") != std::string::npos; }))
        << h.ui.byKey("footer").dump();
    EXPECT_EQ(h.ui.byKey("quote-preview").byKey("name").text(), "Quoting @bob: ");
    EXPECT_EQ(h.ui.byKey("quote-preview").byKey("text").text(), "line 5");
  }
}

// A private chat with exactly two members is the case that gets the phone button and the Make call
// entry.
TEST_F(ChatScreenTest, TwoInAPrivateChatGetThePhoneAndMakeACall) {
  auto chat = h.messaging.seedPersonalChat("alice", chatOf("Pair", {"bob"}, {{"bob", "hi"}}));
  openChat(chat);
  ASSERT_TRUE(hasKey("phone"));
  auto entries = chatSheet();
  // The full sheet in its order, ending with "Cancel". A change in entries or order fails here.
  EXPECT_EQ(entries, (Texts{kSearch, kChatDetails, kShare, kStatistics, kMarkAsRead, kScheduleCall, kCoinsTransfer,
                            kMakeCall, kAddToFavorites, kMute, kInvite, kLeave, "Cancel"}));
  h.ui.sheet(kChatSheetHeader).choose(kMakeCall);
  // Making a call navigates to the call route addressed to the other member.
  ASSERT_TRUE(h.waitFor([&] { return h.path() == "/calls/call?to=bob"; })) << h.path();
  auto pushes = h.requestsTo("/api-general/push/v1/new-call/");
  ASSERT_EQ(pushes.size(), 1u);
  // Exactly one new-call push is sent, and its external_id list names only bob.
  EXPECT_NE(pushes[0].body.find("\"external_id\":[\"bob\"]"), std::string::npos) << pushes[0].body;
}

// With three members the phone button and Make call are both gone. Alice seeded the chat, so the
// poll entry is offered to her.
TEST_F(ChatScreenTest, ThreeGetNoPhoneButTheCreatorMayCreateAPoll) {
  auto chat = h.messaging.seedPersonalChat("alice", chatOf("Three", {"bob", "carol"}, {{"bob", "hi"}}));
  openChat(chat);
  EXPECT_FALSE(hasKey("phone"));
  auto entries = chatSheet();
  EXPECT_TRUE(contains(entries, kCreatePoll));
  EXPECT_FALSE(contains(entries, kMakeCall));
}

TEST_F(ChatScreenTest, ReadReceiptsEndInDotsPastThreeReaders) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Readers", {"bob", "carol"}, {{"bob", "hi"}, {"alice", "read me"}}));
  // A lastRead of 1000 lies past every message id here, so all four readers count as having read
  // the last message.
  for (const char* reader : {"bob", "carol", "dave", "erin"})
    h.messaging.setMembership(chat, reader, {.participant = true, .joined = true, .lastRead = 1000});
  openChat(chat);
  auto receipts = row(2).byKey("receipts");
  // Four readers but only three avatars: the rest are folded into the dots.
  EXPECT_EQ(receipts.allByKind("avatar").size(), 3u);
  EXPECT_TRUE(receipts.has("...")) << receipts.dump();
  // Only the last message of the list carries receipts.
  EXPECT_FALSE(row(1).has("..."));
}

// Markup arrives as literal text and must stay text. Only the bare domain becomes a link.
TEST_F(ChatScreenTest, TextShowsBareDomainsAsLinksAndMarkupAsPlainText) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Links", {"bob"}, {{"bob", "<b>look</b> at example.com now"}}));
  openChat(chat);
  auto text = row(1).byKey("text");
  std::string shown;
  for (const auto& piece : text.childTexts()) shown += piece;
  // Joining every piece gives back the original string exactly, so splitting off the link neither
  // drops nor adds characters.
  EXPECT_EQ(shown, "<b>look</b> at example.com now");
  EXPECT_EQ(text.byText("<b>look</b> at ").kind(), "span");
  auto link = text.byKind("link");
  EXPECT_EQ(link.text(), "example.com");
  EXPECT_EQ(link.prop("href"), "http://example.com");
  EXPECT_EQ(text.allByKind("link").size(), 1u);
}

// Both messages are alice's own, so deletion is offered on both. Only the media type decides
// whether saving and editing appear.
TEST_F(ChatScreenTest, AudioFirstOffersNeitherSavingNorEditing) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Media", {"bob"}, {}));
  auto audio = h.messaging.postMessage(chat, "alice", json::object{{"text", "listen"}, {"media", json::array{json::object{
                                                        {"id", "a"}, {"type", "audio"}, {"url", "https://x.test/a.mp3"}}}}});
  auto picture = h.messaging.postMessage(chat, "alice", json::object{{"text", "look"}, {"media", json::array{json::object{
                                                          {"id", "p"}, {"type", "image"}, {"url", "https://x.test/p.png"}}}}});
  openChat(chat);
  auto audioEntries = messageSheet(audio);
  EXPECT_FALSE(contains(audioEntries, kSaveMedia));
  EXPECT_FALSE(contains(audioEntries, kEditMessage));
  EXPECT_TRUE(contains(audioEntries, kDeleteMessage));
  // The first sheet is cancelled and settled before the second one opens, so the next lookup by
  // header finds only the new sheet.
  h.ui.sheet(kMessageSheetHeader).cancel();
  h.settle();
  auto pictureEntries = messageSheet(picture);
  EXPECT_TRUE(contains(pictureEntries, kSaveMedia));
  EXPECT_TRUE(contains(pictureEntries, kEditMessage));
}

// Checks the inline player's props one by one: source, waveform flag and the three button labels.
TEST_F(ChatScreenTest, AudioItemsAreDrawnAsTheInlinePlayerWithItsButtons) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Sounds", {"bob"}, {}));
  auto sound = h.messaging.postMessage(chat, "bob", json::object{{"media", json::array{json::object{
                                                        {"id", "a"}, {"type", "audio"}, {"url", "https://x.test/a.mp3"}}}}});
  openChat(chat);
  auto player = row(sound).byKey("media-0");
  EXPECT_EQ(player.kind(), "audio");
  EXPECT_EQ(player.prop("src"), "https://x.test/a.mp3");
  EXPECT_EQ(player.prop("waveform"), "true");
  EXPECT_EQ(player.prop("play"), "PLAY");
  EXPECT_EQ(player.prop("pause"), "PAUSE");
  EXPECT_EQ(player.prop("replay"), "REPLAY");
}

// Both messages are alice's own, so both offer deletion. The swipe deletes at once, while the
// sheet path waits for confirmation.
TEST_F(ChatScreenTest, SwipeDeletesAtOnceWhileTheSheetAsksFirst) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Mine", {"bob"}, {{"alice", "first"}, {"alice", "second"}}));
  openChat(chat);
  h.ui.swipe(row(1).byKey("sliding"), kSwipeDelete);
  ASSERT_TRUE(h.waitFor([&] { return row(1).has(kDeletedMessageText); })) << row(1).dump();
  // No confirmation overlay was raised by the swipe.
  EXPECT_TRUE(h.ui.overlays().empty());
  EXPECT_EQ(h.requestsTo(messagePath(chat, 1, "delete")).size(), 1u);

  messageSheet(2);
  h.ui.sheet(kMessageSheetHeader).choose(kDeleteMessage);
  h.settle();
  // Choosing delete in the sheet sends nothing until the question is accepted.
  EXPECT_TRUE(h.requestsTo(messagePath(chat, 2, "delete")).empty());
  h.ui.confirm(kDeleteQuestion).accept();
  ASSERT_TRUE(h.waitFor([&] { return row(2).has(kDeletedMessageText); }));
}

// Going to search must close the message channel, and coming back must open exactly one.
TEST_F(ChatScreenTest, LeavingAndComingBackKeepsTheListAndOpensOneNewChannel) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Talk", {"bob"}, {{"bob", "one"}, {"bob", "two"}}));
  openChat(chat);
  ASSERT_TRUE(h.waitFor([&] { return h.service.channelSockets("messages") == 1; }));
  h.ui.byKey("search").tap();
  ASSERT_TRUE(h.waitFor([&] { return h.service.channelSockets("messages") == 0; }));
  h.root().handleGoBack();
  ASSERT_TRUE(h.waitFor([&] { return h.service.channelSockets("messages") == 1; }));
  h.settle();
  EXPECT_EQ(h.service.channelSockets("messages"), 1u);
  // A single history request overall shows the list was kept and not reloaded on return.
  EXPECT_EQ(h.requestsTo(historyPath(chat)).size(), 1u);
  EXPECT_TRUE(row(2).has("two"));
}

TEST_F(ChatScreenTest, LiveFramesAddNewMessagesAndReplaceEditedOnesInPlace) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Talk", {"bob"}, {{"bob", "one"}, {"bob", "two"}}));
  openChat(chat);
  ASSERT_TRUE(h.waitFor([&] { return h.service.channelSockets("messages") == 1; }));
  h.settle();
  auto added = h.messaging.postMessage(chat, "bob", json::object{{"text", "three"}});
  // The total grows before the new row is drawn, so the list is scrolled over indexes 0 to 3 to
  // bring the row into view.
  ASSERT_TRUE(h.waitFor([&] { return list().prop("total") == "3"; })) << list().dump();
  h.ui.scroll(list(), 0, 3);
  h.settle();
  EXPECT_TRUE(row(added).has("three"));

  // A raw channel frame for message 1 with new content and is_edited set, pushed straight to
  // alice's channel.
  json::object edited{{"message_id", 1}, {"chat", chat}, {"author", "bob"}, {"creation_datetime", 1},
                      {"content", json::object{{"text", "one, edited"}}}, {"is_edited", true}};
  h.service.pushTo("messages", "alice", json::serialize(edited));
  ASSERT_TRUE(h.waitFor([&] { return row(1).has("one, edited"); })) << list().dump();
  // The edited message keeps its place at the head of the list instead of being appended as a new
  // row.
  EXPECT_EQ(list().childKeys().front(), "message-1");
  EXPECT_TRUE(row(1).has(kEditedText));
}

TEST_F(ChatScreenTest, OddMediaAndAMebibyteOfTextAreDrawnWithoutFailing) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Odd", {"bob"}, {}));
  // An image item with no url must still draw the message text, with no media node at all.
  auto noUrl = h.messaging.postMessage(chat, "bob", json::object{{"text", "no address"}, {"media", json::array{json::object{{"type", "image"}}}}});
  auto unknown = h.messaging.postMessage(chat, "bob", json::object{{"media", json::array{json::object{
                                                          {"type", "hologram"}, {"url", "https://x.test/h.bin"}}}}});
  // One mebibyte of text.
  std::string huge(1 << 20, 'a');
  // Puts a space every 1000 characters from index 100 on, so the text has word breaks. The length
  // stays 1 << 20.
  for (std::size_t i = 100; i < huge.size(); i += 1000) huge[i] = ' ';
  auto big = h.messaging.postMessage(chat, "bob", json::object{{"text", huge}});
  openChat(chat);
  h.ui.scroll(list(), 0, 3);
  h.settle();
  EXPECT_TRUE(row(noUrl).has("no address"));
  EXPECT_FALSE(row(noUrl).has("media"));
  // An unknown media type falls back to a download entry.
  EXPECT_EQ(row(unknown).byKey("media-0").text(), kDownloadFile);
  // The whole mebibyte is drawn without being cut short.
  EXPECT_EQ(row(big).byKey("text").allText().size(), huge.size());
}

// A content quoting a quote of a quote ... `depth` times; quote i says "quote <i>".
json::object nestedQuotes(int depth) {
  // Builds from the inside out: each pass wraps the content so far as the content of a new quote.
  json::object content{{"text", "innermost"}};
  // For depth 2: pass 2 gives {"level 1", quote {"quote 2", innermost}}, and pass 1 wraps that as
  // {"outermost", quote {"quote 1", ...}}. Quote i therefore says "quote i", and level 1 is the
  // outermost.
  for (int level = depth; level >= 1; --level) {
    json::object quote{{"text", "quote " + std::to_string(level)}, {"content", std::move(content)}};
    content = json::object{{"text", level == 1 ? "outermost" : "level " + std::to_string(level - 1)},
                           {"user", json::object{{"username", "@bob"}, {"fullname", "Bob"}}},
                           {"quote", std::move(quote)}};
  }
  return content;
}

TEST_F(ChatScreenTest, AHundredNestedQuotesOpenAndAreDrawnDownToTheCap) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Deep", {"bob"}, {{"bob", "before"}}));
  auto deep = h.messaging.postMessage(chat, "bob", nestedQuotes(100));
  openChat(chat);
  EXPECT_TRUE(row(1).has("before"));
  auto message = row(deep);
  EXPECT_TRUE(message.has("outermost"));
  int drawn = 0;
  std::optional<ui::Found> quote = message.byKey("quote");
  // The bound lets the walk go one level past the cap. An extra drawn level would push `drawn`
  // above kMaxQuoteDepth and fail the equality below.
  while (quote && drawn <= kMaxQuoteDepth) {
    ++drawn;
    std::optional<ui::Found> inner;
    for (auto& child : quote->children()) {
      if (child.key() == "quoted-text") {
        // Each level's quoted text must match its depth, so levels can be neither skipped nor
        // reordered.
        EXPECT_EQ(child.text(), "quote " + std::to_string(drawn));
      }
      if (child.key() == "quote") inner = child;
    }
    quote = inner;
  }
  EXPECT_EQ(drawn, kMaxQuoteDepth);
  EXPECT_FALSE(message.has("quote " + std::to_string(kMaxQuoteDepth + 1)));
}

TEST_F(ChatScreenTest, LinkPreviewsShowOnlyWhenTurnedOn) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Links", {"bob"}, {}));
  auto id = h.messaging.postMessage(chat, "bob", json::object{{"text", "see https://example.com/"}});
  // Writing "false" turns previews off for this harness's store before the chat opens.
  h.store->setLocalSettingsData("enablePreview", "false");
  openChat(chat);
  EXPECT_FALSE(row(id).has("Example Domain"));

  // A second harness gives a store where the setting was never written.
  Harness on{addScreens};
  on.signIn("alice");
  // Not written, as on a new profile's first screen (the defaults are written after it): the
  // default, on.
  ASSERT_FALSE(on.store->getLocalSettingsData("enablePreview"));
  auto again = on.messaging.seedPublicChat("alice", chatOf("Links", {"bob"}, {}));
  auto shown = on.messaging.postMessage(again, "bob", json::object{{"text", "see https://example.com/"}});
  on.open("/chats/chat/" + std::to_string(again));
  // The preview is waited for, not checked at once, because it may appear after the first load
  // ends.
  ASSERT_TRUE(on.waitFor([&] { return !on.ui.screen().has("progress") && on.ui.has("Example Domain"); })) << on.ui.dump();
  EXPECT_EQ(on.ui.byKey("message-" + std::to_string(shown)).byKey("preview-0").prop("href"), "https://example.com/");
}

TEST_F(ChatScreenTest, TheVisibleRangeReportsTheLastVisibleMessageAndTogglesTheDownArrow) {
  // September 2020: a day long past, whatever the time zone, so the label is a date.
  constexpr std::int64_t kLongAgo = 1600000000;
  auto chat = h.messaging.seedPublicChat(
      "alice", chatOf("Talk", {"bob"}, {{"bob", "one", kLongAgo}, {"bob", "two", kLongAgo}, {"bob", "three", kLongAgo}}));
  openChat(chat);
  EXPECT_TRUE(hasKey("down"));
  // Before any range is reported, no date label is shown.
  EXPECT_FALSE(hasKey("viewing-date"));
  h.ui.scroll(list(), 0, 2);
  h.settle();
  // The last-read report is tied to the clock, so time is advanced before the request is looked
  // for.
  h.advance(base::Millis(1000));
  ASSERT_TRUE(h.waitFor([&] { return !h.requestsTo("/api-general/messages/v1/" + std::to_string(chat) + "/last-read/").empty(); }));
  auto reports = h.requestsTo("/api-general/messages/v1/" + std::to_string(chat) + "/last-read/");
  // Visible indexes 0 to 2 end at message id 2, which is what gets reported.
  EXPECT_EQ(reports.back().body, "{\"last_message_read\":2}");
  EXPECT_TRUE(hasKey("down"));
  h.ui.scroll(list(), 1, 3);
  h.settle();
  // When the range reaches the last message, the down arrow goes.
  EXPECT_FALSE(hasKey("down"));
  EXPECT_EQ(h.ui.byKey("viewing-date").text(), "Sep 13, 2020");
  // Scrolled up a little, not to the top: the end is out of view again.
  h.ui.scroll(list(), 1, 2);
  h.settle();
  EXPECT_TRUE(hasKey("down"));
}

// Picks the first entry of the reaction catalogue. The new chip must be marked as alice's own with
// a count of 1, and tapping it must remove it.
TEST_F(ChatScreenTest, ReactionsAreChosenFromTheCatalogueAndOwnOnesRemovedByATap) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Talk", {"bob"}, {{"bob", "react to me"}}));
  openChat(chat);
  messageSheet(1);
  h.ui.sheet(kMessageSheetHeader).choose(kManageReactions);
  ASSERT_TRUE(h.waitFor([&] { return h.ui.modals().size() == 1; }));
  auto sheet = h.ui.modals().front();
  auto first = sheet.byKey("reactions").children().front();
  first.tap();
  // The reaction is in place once the reactions node exists and the picker modal has closed.
  ASSERT_TRUE(h.waitFor([&] { return hasKey("reactions") && h.ui.modals().empty(); })) << row(1).dump();
  auto chip = row(1).byKey("reactions").children().front();
  EXPECT_EQ(chip.prop("class"), "own");
  EXPECT_NE(chip.text().find(" 1"), std::string::npos) << chip.text();
  const auto given = chip.text();
  chip.tap();
  ASSERT_TRUE(h.waitFor([&] { return !row(1).has(given); })) << row(1).dump();
  // Tapping one's own chip sends exactly one reaction-delete request.
  EXPECT_EQ(h.requestsTo("/api-general/messages/v1/message/" + std::to_string(chat) + "/reaction/1/delete/").size(), 1u);
}

TEST_F(ChatScreenTest, EditedOpensTheHistoryWithThePreviousContent) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Talk", {"bob"}, {{"alice", "first words"}}));
  // Stores the prior content first, then updates the message, so the edit history has one earlier
  // version to show.
  json::object args{{"chat_id", chat}, {"message_id", 1}, {"previous_content", json::object{{"text", "first words"}}}};
  call(addMessageHistory, args);
  json::object update{{"chat_id", chat}, {"message_id", 1}, {"content", json::object{{"text", "better words"}}}};
  call(updateMessage, update);
  openChat(chat);
  row(1).byKey("edited").tap();
  ASSERT_TRUE(h.waitFor([&] { return h.ui.modals().size() == 1; }));
  auto sheet = h.ui.modals().front();
  EXPECT_TRUE(sheet.has("first words")) << sheet.dump();
  // The history date is written with " at " between its date and time.
  EXPECT_NE(sheet.byKey("date").text().find(" at "), std::string::npos);
  sheet.byKey("close").tap();
  ASSERT_TRUE(h.waitFor([&] { return h.ui.modals().empty(); }));
}

// Leaving a private chat leaves the screen. Leaving a public one keeps it and offers the join
// button.
TEST_F(ChatScreenTest, LeavingAPrivateChatReturnsToTheListAndAPublicOneOffersJoiningAgain) {
  auto personal = h.messaging.seedPersonalChat("alice", chatOf("Pair", {"bob"}, {{"bob", "hi"}}));
  openChat(personal);
  chatSheet();
  h.ui.sheet(kChatSheetHeader).choose(kLeave);
  h.ui.confirm(kLeaveQuestion).accept();
  ASSERT_TRUE(h.waitFor([&] { return h.path() == "/chats"; })) << h.path();
  // Two messages means the seeded one plus the leave notice, which was sent before the membership
  // changed.
  EXPECT_EQ(h.messaging.messageCount(personal), 2u);  // the leave notice went first

  auto open = h.messaging.seedPublicChat("alice", chatOf("Open", {"bob"}, {{"bob", "hi"}}));
  openChat(open);
  chatSheet();
  h.ui.sheet(kChatSheetHeader).choose(kLeave);
  h.ui.confirm(kLeaveQuestion).accept();
  ASSERT_TRUE(h.waitFor([&] { return h.ui.has(kJoinTheChat); })) << h.ui.dump();
  EXPECT_EQ(h.path(), "/chats/chat/" + std::to_string(open));
  h.ui.byKey("join").tap();
  ASSERT_TRUE(h.waitFor([&] { return !h.ui.has(kJoinTheChat); }));
  // The join is recorded by the service, not just reflected in the view.
  EXPECT_TRUE(h.messaging.membership(open, "alice")->joined);
  // The history is loaded again once the join is answered.
  EXPECT_TRUE(h.waitFor([&] { return h.requestsTo(historyPath(open)).size() == 2; }));
}

TEST_F(ChatScreenTest, AuthorsOpenTheirProfiles) {
  // Authors are named where more than two take part.
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Talk", {"bob", "carol"}, {{"bob", "hi"}}));
  openChat(chat);
  row(1).byKey("author").byKey("name").tap();
  ASSERT_TRUE(h.waitFor([&] { return h.path() == "/user/bob"; })) << h.path();
}

// Two items are stored as still uploading, and their bytes are cached under the message id. On
// arrival each item must be resumed and sent once.
TEST_F(ChatScreenTest, UnfinishedUploadsResumeOnArrivalAndEachCompletedItemIsSent) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Files", {"bob"}, {}));
  json::array media{json::object{{"id", "f1"}, {"type", "file"}, {"status", "uploading"}},
                    json::object{{"id", "f2"}, {"type", "file"}, {"status", "uploading"}}};
  auto id = h.messaging.postMessage(chat, "alice", json::object{{"text", "two files"}, {"media", media}});
  files::AttachmentCaches caches(*h.store);
  std::vector<files::AttachmentEntry> entries;
  for (const char* name : {"f1", "f2"}) {
    files::AttachmentEntry entry;
    entry.id = name;
    entry.type = "file";
    // Each item's cached content is a single data URL chunk.
    entry.chunks_list = {files::toDataUrl("text/plain", std::string("bytes of ") + name)};
    entry.file = {std::string(name) + ".txt", "text/plain"};
    entries.push_back(std::move(entry));
  }
  caches.addMessage(json::value(id), std::move(entries));
  openChat(chat);
  const auto updates = messagePath(chat, id, "update");
  // One update request per item, so two in total.
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(updates).size() == 2; })) << h.ui.dump();
  h.settle();
  // Whichever item finished last, the content sent last carries both as stored.
  auto last = boost::json::parse(h.requestsTo(updates).back().body);
  for (const auto& item : last.at("content").at("media").as_array()) {
    EXPECT_EQ(item.at("status"), "upload") << item;
    // Every item in the final content carries a url.
    EXPECT_FALSE(item.at("url").as_string().empty());
  }
  EXPECT_EQ(row(id).allByKind("link").size(), 2u) << row(id).dump();
  // Finished uploads are removed from the cache.
  EXPECT_TRUE(caches.attachments().empty());
}

// Others' messages swipe to quote or reply, and one's own swipe to edit or delete.
TEST_F(ChatScreenTest, SwipingOthersMessagesQuotesOrRepliesAndOwnOnesEdit) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Talk", {"bob"}, {{"bob", "their words"}, {"alice", "mine"}}));
  openChat(chat);
  EXPECT_EQ(row(1).byKey("options-start").childTexts(), Texts{kSwipeQuote});
  EXPECT_EQ(row(1).byKey("options-end").childTexts(), Texts{kSwipeReply});
  EXPECT_EQ(row(2).byKey("options-start").childTexts(), Texts{kSwipeEdit});
  EXPECT_EQ(row(2).byKey("options-end").childTexts(), Texts{kSwipeDelete});

  h.ui.swipe(row(1).byKey("sliding"), kSwipeReply);
  h.settle();
  // Reply puts the author's handle into the composer, followed by a comma and a space.
  EXPECT_EQ(h.ui.byKey("composer").prop("value"), "@bob, ");
  h.ui.swipe(row(1).byKey("sliding"), kSwipeQuote);
  // Quoting shows after a wait, because the preview is not drawn at once.
  ASSERT_TRUE(h.waitFor([&] { return hasKey("quote-preview"); }));
  EXPECT_EQ(h.ui.byKey("quote-preview").byKey("text").text(), "their words");
  h.ui.swipe(row(2).byKey("sliding"), kSwipeEdit);
  h.settle();
  EXPECT_TRUE(h.ui.byKey("footer").has(kEditingBanner));
}

// The divider counts the one unread message from bob. Mark-as-read reloads the history so the
// divider disappears.
TEST_F(ChatScreenTest, MarkAsReadLoadsTheHistoryAgainWithoutTheDivider) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Talk", {"bob"}, {{"alice", "mine"}, {"bob", "new"}}));
  openChat(chat);
  ASSERT_TRUE(row(1).has("Unviewed activity (1)"));
  chatSheet();
  h.ui.sheet(kChatSheetHeader).choose(kMarkAsRead);
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(historyPath(chat)).size() == 2; }));
  ASSERT_TRUE(h.waitFor([&] { return !h.ui.has("Unviewed activity (1)"); })) << list().dump();
  // The service now records message 2, the last one, as read.
  EXPECT_EQ(h.messaging.membership(chat, "alice")->lastRead, 2);
}

TEST_F(ChatScreenTest, TheViewerShowsTheTappedPictureUntilClosedByItsButtonABackdropClickOrEscape) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Media", {"bob"}, {}));
  auto id = h.messaging.postMessage(chat, "bob", json::object{{"media", json::array{json::object{
                                                     {"id", "p"}, {"type", "image"}, {"url", "https://x.test/p.png"}}}}});
  openChat(chat);
  // Each way of closing is tried on a freshly opened viewer, so one that fails to close cannot
  // mask the next.
  const std::function<void()> ways[] = {
      [&] { h.ui.modals().front().byKey("viewer-close").tap(); },
      [&] { h.ui.modals().front().byKey("viewer-backdrop").tap(); },
      // Escape (the kit's own dismissal) reaches the core as the modal's dismissal.
      [&] {
        auto modal = h.ui.app().allByKind("modal").front();
        // Sends the dismiss event for the modal's own id straight into the root.
        h.ui.root().onPageFrame(json::object{{"type", "event"}, {"id", modal.id()}, {"event", "dismiss"}});
      },
  };
  for (const auto& close : ways) {
    row(id).byKey("media-0").tap();
    ASSERT_TRUE(h.waitFor([&] { return h.ui.modals().size() == 1; }));
    EXPECT_EQ(h.ui.modals().front().byKey("viewer-image").prop("src"), "https://x.test/p.png");
    // The viewer's modal carries its own class.
    EXPECT_EQ(h.ui.app().allByKind("modal").front().prop("class"), "viewer-modal");
    close();
    ASSERT_TRUE(h.waitFor([&] { return h.ui.modals().empty(); }));
  }
}

TEST_F(ChatScreenTest, MessagesShowTheirTimeOfDayUnderAHeadingWhereTheDayChanges) {
  using format::testing::utc;
  // Fixes both the zone and "now", noon on 10 March 2024 UTC, so headings and times do not depend
  // on the machine.
  format::testing::useZone("UTC");
  h.ui.clock().setWallNow(format::testing::wall(utc(2024, 3, 10, 12)));
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Days", {"bob"},
                                                         {{"bob", "the old year", utc(2023, 12, 31, 23, 59)},
                                                          {"bob", "early in March", utc(2024, 3, 2, 8, 0)},
                                                          {"alice", "the same day", utc(2024, 3, 2, 21, 30)},
                                                          {"bob", "yesterday", utc(2024, 3, 9, 0, 0)},
                                                          {"alice", "this morning", utc(2024, 3, 10, 11, 5)},
                                                          {"bob", "just now", utc(2024, 3, 10, 11, 58)}}));
  openChat(chat);
  struct Row {
    std::int64_t id;
    const char* heading;  // "": none
    const char* time;
  };
  // Headings show the year only for another year. A different day of the same year gets month and
  // day; the previous day is "Yesterday" and the current day is "Today". A second message on the
  // same day gets no heading. Times use the 12-hour clock.
  const Row rows[] = {{1, "Dec 31, 2023", "11:59 PM"}, {2, "Mar 2", "8:00 AM"}, {3, "", "9:30 PM"},
                      {4, "Yesterday", "12:00 AM"},    {5, "Today", "11:05 AM"}, {6, "", "11:58 AM"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(row(r.id).byKey("time").text(), r.time);
    if (*r.heading) EXPECT_EQ(row(r.id).byKey("day").allText(), r.heading);
    else EXPECT_FALSE(row(r.id).has("day")) << row(r.id).dump();
  }
}

TEST_F(ChatScreenTest, OthersAreNamedUnderTheirMessagesOnlyWhereMoreThanTwoTakePart) {
  struct Case {
    std::vector<std::string> others;
    bool named;
  };
  const Case cases[] = {{{"bob"}, false}, {{"bob", "carol"}, true}};
  // Ids continue across chats in one harness. Each pass seeds two messages, so the second chat
  // starts at id 3.
  std::int64_t firstId = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.others.size());
    auto chat = h.messaging.seedPublicChat("alice", chatOf("Talk", c.others, {{"bob", "from bob"}, {"alice", "from me"}}));
    openChat(chat);
    auto theirs = row(firstId);
    EXPECT_EQ(theirs.has("author"), c.named) << theirs.dump();
    EXPECT_EQ(theirs.has(" @bob"), c.named);
    // The "authored" class on the body is tied to the name being shown.
    EXPECT_EQ(theirs.byKey("body").prop("class"), c.named ? "message authored" : "message");
    if (c.named) {
      // The initials come from the author's name, "B" for bob.
      EXPECT_EQ(theirs.byKey("author").byKind("avatar").prop("initials"), "B");
    }
    EXPECT_FALSE(row(firstId + 1).has("author")) << "one's own messages are never signed";
    firstId += 2;
  }
}

// An empty chat shows the notice instead of the list and no down arrow. The header avatar takes
// its initial from the chat name.
TEST_F(ChatScreenTest, AnEmptyChatSaysSoWithoutADownArrowUntilItsFirstMessage) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Quiet", {"bob"}, {}));
  openChat(chat);
  EXPECT_TRUE(h.ui.has(kNoMessages)) << h.ui.dump();
  EXPECT_FALSE(hasKey("down"));
  EXPECT_FALSE(hasKey("messages"));
  EXPECT_EQ(h.ui.byKey("title").byKind("avatar").prop("initials"), "Q");

  // The channel must be open before the first message is posted, or the live frame would have
  // nowhere to go.
  ASSERT_TRUE(h.waitFor([&] { return h.service.channelSockets("messages") == 1; }));
  h.settle();
  auto first = h.messaging.postMessage(chat, "bob", json::object{{"text", "anyone here?"}});
  ASSERT_TRUE(h.waitFor([&] { return hasKey("message-" + std::to_string(first)); }));
  EXPECT_FALSE(h.ui.has(kNoMessages));
}

TEST_F(ChatScreenTest, AReceiptAppearsWhenAnotherMemberReportsReadingTheLastMessage) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf("Talk", {"bob"}, {{"bob", "hi"}}));
  openChat(chat);
  ASSERT_TRUE(h.waitFor([&] { return h.service.channelSockets("messages") == 1; }));
  h.settle();
  auto mine = h.messaging.postMessage(chat, "alice", json::object{{"text", "did you read this?"}});
  ASSERT_TRUE(h.waitFor([&] { return hasKey("message-" + std::to_string(mine)); }));
  // Right after posting, no one else has read alice's message, so it has no receipts.
  EXPECT_FALSE(row(mine).has("receipts"));
  // Bob's client reports what he has read: the test's requests go out as Bob from here on, while
  // Alice's channel stays authenticated as her.
  h.signIn("bob");
  json::object args{{"chat_id", chat}, {"last_message_read", mine}};
  call(setLastReadMessage, args);
  // Bob's read report reaches alice's open screen as a receipt under her message, without a
  // reload.
  ASSERT_TRUE(h.waitFor([&] { return hasKey("reader-bob"); })) << row(mine).dump();
  EXPECT_EQ(row(mine).byKey("receipts").allByKind("avatar").size(), 1u);
}

}  // namespace
}  // namespace messaging::conversation
