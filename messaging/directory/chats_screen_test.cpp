/*
 * Drives the chat directory screen through a test harness: each test seeds chats and memberships
 * for alice, opens "/chats", waits for the four list requests and the progress bar, and then reads
 * the rendered tree by key and kind. The ChatsTest fixture signs alice in before each test and
 * holds the helpers the tests share. They find rows by their "chat-<id>" key, read row order and
 * segment labels, and open a row's action sheet through its menu button. Timing checks use
 * delayPath and failPath on the service and advance on the harness clock, so a poll happens only
 * when a test moves time by kPollInterval.
 */
#include "messaging/directory/chats_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <boost/json/parse.hpp>

#include "core/app/testing/harness.hpp"
#include "core/format/test_zone.hpp"
#include "core/ui/avatar_initials.hpp"
#include "messaging/directory/screens.hpp"

namespace messaging::directory {
namespace {

using app::testing::Harness;
using devservice::ChatSeed;
using devservice::MessageSeed;
using Texts = std::vector<std::string>;
namespace json = boost::json;

// Paths of the four list requests. Tests count requests to them to tell when a load or poll has
// gone through, and kFavoritesList is the last of the four to be asked for.
constexpr const char* kPrivate = "/api-general/chats/v1/private/";
constexpr const char* kPublicList = "/api-general/chats/v1/public/";
constexpr const char* kEventsList = "/api-general/chats/v1/events/";
constexpr const char* kFavoritesList = "/api-general/chats/v1/favorites/";

// Builds a per-chat action path: chatPath(3, "leave") gives "/api-general/chats/v1/chat/3/leave/".
std::string chatPath(std::int64_t id, const std::string& action) {
  return "/api-general/chats/v1/chat/" + std::to_string(id) + "/" + action + "/";
}

// Seeds a chat with bob as the only other member and a description of "<name> description", which
// a row shows when it has no last message to show; joined defaults to true.
ChatSeed seed(std::string name, bool joined = true, std::vector<MessageSeed> messages = {}) {
  ChatSeed s;
  s.name = std::move(name);
  s.description = s.name + " description";
  s.joined = joined;
  s.others = {"bob"};
  s.messages = std::move(messages);
  return s;
}

// A message from bob with the given text and time; a larger time is newer, which the sort tests
// rely on.
MessageSeed said(std::string text, std::int64_t time) { return MessageSeed{"bob", std::move(text), time}; }

// Each test gets its own harness with alice signed in; a test that needs a local setting stored
// before the screen opens builds a second Harness instead.
struct ChatsTest : ::testing::Test {
  ChatsTest() { h.signIn("alice"); }

  // `address`: "/chats/" shows the directory under an address of its own, so that a navigation to
  // "/chats" can be seen.
  void openChats(const char* address = "/chats") {
    h.open(address);
    // The progress bar goes once the last of the four lists has answered.
    ASSERT_TRUE(h.waitFor([&] { return !h.requestsTo(kFavoritesList).empty() && !h.ui.screen().has("progress"); }))
        << h.ui.dump();
    // Settling after the wait lets the screen apply the last answer before a test reads the rows.
    h.settle();
  }
  // Looks a row up by the same "chat-<id>" key the screen gives it; key() below builds the same
  // string for comparisons.
  ui::Found row(std::int64_t id) { return h.ui.byKey("chat-" + std::to_string(id)); }
  // Searches every item on the screen, whatever list it sits in, so a chat gone from all lists
  // gives false.
  bool hasKey(const std::string& key) {
    for (const auto& item : h.ui.screen().allByKind("item"))
      if (item.key() == key) return true;
    return false;
  }
  // Keys of the items built inside the named list, in display order; for a virtual list these are
  // only the rows currently built, not its full total.
  Texts rowOrder(const char* list) {
    Texts keys;
    for (const auto& item : h.ui.byKey(list).allByKind("item")) keys.push_back(item.key());
    return keys;
  }
  // Full text of each segment button, counter included, such as "Personal (3)".
  Texts segmentLabels() {
    Texts labels;
    for (const auto& button : h.ui.screen().allByKind("segment-button")) labels.push_back(button.allText());
    return labels;
  }
  // Selects a segment by its value ("personal", "public", "events" or "favorites") as a user
  // change on the segments control.
  void selectSegment(const char* value) { h.ui.change(h.ui.byKey("segments"), value); }
  // Taps the row's menu button and returns the sheet with the given header, which differs by chat
  // kind.
  ui::OpenOverlay sheetOf(std::int64_t id, const char* header) {
    row(id).byKey("menu").tap();
    return h.ui.sheet(header);
  }
  // Moves past a poll the screen should not be making: nothing may reach the service.
  void advancePoll() {
    h.advance(kPollInterval);
    h.settle();
  }

  // Built with addScreens so the routes the tests navigate to can be opened.
  Harness h{addScreens};
};

// Same string as a row's key, for comparing against rowOrder and hasKey.
std::string key(std::int64_t id) { return "chat-" + std::to_string(id); }

// With nothing seeded, the directory hides the segment control entirely but keeps the add button.
TEST_F(ChatsTest, WithNoChatsNoSegmentIsShownAndTheListSaysSo) {
  openChats();
  EXPECT_TRUE(h.ui.screen().allByKind("segment-button").empty());
  EXPECT_TRUE(h.ui.screen().allByKind("item").empty());
  EXPECT_EQ(h.ui.screen().byKind("title").text(), "Chats");
  EXPECT_TRUE(h.ui.byKey("empty-list").has("No chats yet")) << h.ui.dump();
  EXPECT_TRUE(h.ui.has("add-chat"));
}

// A selected segment whose list is empty says so once every list has answered, in that segment's
// words; a segment with chats shows them and no such line.
TEST_F(ChatsTest, AnEmptySegmentSaysSoOnceEveryListHasAnswered) {
  const auto open = h.messaging.seedPublicChat("alice", seed("Open", false));
  // Holding back only the last list opens a window in which the other lists have answered but the
  // empty line must not show yet.
  h.service.delayPath(kFavoritesList, std::chrono::milliseconds(300));
  h.open("/chats");
  // Events is asked for just before favorites, so once its request appears the delayed favorites
  // list is still outstanding.
  ASSERT_TRUE(h.waitFor([&] { return !h.requestsTo(kEventsList).empty(); }));
  EXPECT_FALSE(h.ui.has("empty-list")) << "whether there are chats at all is not known yet";
  ASSERT_TRUE(h.waitFor([&] { return !h.ui.screen().has("progress"); }));
  h.settle();
  // Personal is selected by default and is empty here, so its own wording appears.
  EXPECT_TRUE(h.ui.byKey("empty-list").has("No personal chats yet"));
  selectSegment("public");
  EXPECT_TRUE(row(open).has("name"));
  EXPECT_FALSE(h.ui.has("empty-list"));
  selectSegment("favorites");
  EXPECT_TRUE(h.ui.byKey("empty-list").has("No favourite chats yet"));
}

TEST_F(ChatsTest, TheFourListsLoadOneAfterAnotherBehindProgressAndPlaceholders) {
  h.messaging.seedPersonalChat("alice", seed("Team"));
  // Delaying the first list keeps the screen loading long enough to see the progress buffer at 0.1
  // and fifteen placeholder rows.
  h.service.delayPath(kPrivate, std::chrono::milliseconds(300));
  h.open("/chats");
  ASSERT_TRUE(h.ui.screen().has("progress"));
  EXPECT_EQ(h.ui.byKey("progress").prop("buffer"), "0.1");
  EXPECT_EQ(h.ui.byKey("placeholders").prop("rows"), "15");
  ASSERT_TRUE(h.waitFor([&] { return !h.ui.screen().has("progress"); }));
  EXPECT_FALSE(h.ui.screen().has("placeholders"));
  EXPECT_TRUE(row(1).has("Team"));

  // Filters the request log down to the four list paths; they must appear in the order private,
  // public, events, favorites even with the first one delayed.
  Texts order;
  for (const auto& request : h.service.requestLog()) {
    for (const char* list : {kPrivate, kPublicList, kEventsList, kFavoritesList})
      if (request.path == list) order.push_back(list);
  }
  EXPECT_EQ(order, (Texts{kPrivate, kPublicList, kEventsList, kFavoritesList}));
}

TEST_F(ChatsTest, PullingToRefreshLoadsTheListsAgainBehindProgress) {
  const auto team = h.messaging.seedPersonalChat("alice", seed("Team"));
  openChats();
  // Seeded after the first load, so this chat can only appear through the refresh.
  const auto later = h.messaging.seedPersonalChat("alice", seed("Later"));
  // The delay keeps the refresh in progress long enough to see the bar and the placeholders.
  h.service.delayPath(kPrivate, std::chrono::milliseconds(300));
  h.ui.pullToRefresh();
  EXPECT_TRUE(h.ui.screen().has("progress"));
  EXPECT_TRUE(h.ui.screen().has("placeholders"));
  ASSERT_TRUE(h.waitFor([&] { return !h.ui.screen().has("progress"); }));
  EXPECT_EQ(rowOrder("personal-list").size(), 2u);
  EXPECT_TRUE(hasKey(key(team)) && hasKey(key(later)));
}

TEST_F(ChatsTest, AFailedListLeavesTheOthersLoadingAndShowsNoMessage) {
  h.messaging.seedPersonalChat("alice", seed("Team"));
  h.messaging.seedPublicChat("alice", seed("News"));
  // A count of 1 makes only the first private request fail with 403. The other lists still load
  // and no toast or overlay appears, and Personal has no segment because its list gave no chats.
  h.service.failPath(kPrivate, 403, 1);
  openChats();
  EXPECT_EQ(segmentLabels(), (Texts{"Public"}));
  EXPECT_TRUE(h.ui.toasts().empty());
  EXPECT_TRUE(h.ui.overlays().empty());
}

TEST_F(ChatsTest, SegmentsFollowTheSettingAndCarryTheLiveCounters) {
  struct Case {
    const char* setting;  // nullptr: not stored
    Texts labels;
    const char* selected;
  };
  // Without the setting, Favorites comes last and Personal is selected; with "True", Favorites
  // moves first and is selected. Public and Events carry no counter because only chats_personal
  // and chats_favorite are set.
  const Case cases[] = {
      {nullptr, {"Personal (3)", "Public", "Events", "Favorites (1)"}, "personal"},
      {"True", {"Favorites (1)", "Personal (3)", "Public", "Events"}, "favorites"},
  };
  for (const auto& c : cases) {
    Harness h(addScreens);
    h.signIn("alice");
    if (c.setting) h.store->setLocalSettingsData("replaceFavoriteWithChatsValue", c.setting);
    auto favorite = seed("Team");
    favorite.favorite = true;
    h.messaging.seedPersonalChat("alice", favorite);
    h.messaging.seedPublicChat("alice", seed("News"));
    h.messaging.seedEventChat("alice", seed("Meetup"));
    h.open("/chats");
    ASSERT_TRUE(h.waitFor([&] { return !h.ui.screen().has("progress"); }));
    // Counters are pushed straight into the shared store after loading; the labels pick them up
    // with no new request.
    h.root().shared().countersStore.updateCounters(json::object{{"chats_personal", 3}, {"chats_favorite", 1}});
    h.ui.runUntilIdle();
    Texts labels;
    for (const auto& button : h.ui.screen().allByKind("segment-button")) labels.push_back(button.allText());
    EXPECT_EQ(labels, c.labels) << (c.setting ? c.setting : "(none)");
    EXPECT_EQ(h.ui.byKey("segments").prop("value"), c.selected);
  }
}

// Personal chats go newest last message first, and a chat with no message sorts last. Public chats
// put joined ones before unjoined ones, even when the unjoined one is newer (5000 against 100).
TEST_F(ChatsTest, ListsSortByLastMessageWithPublicChatsJoinedFirst) {
  const auto quiet = h.messaging.seedPersonalChat("alice", seed("Quiet"));
  const auto older = h.messaging.seedPersonalChat("alice", seed("Older", true, {said("a", 1000)}));
  const auto newer = h.messaging.seedPersonalChat("alice", seed("Newer", true, {said("b", 2000)}));
  const auto joinedOld = h.messaging.seedPublicChat("alice", seed("Joined", true, {said("c", 100)}));
  const auto openNew = h.messaging.seedPublicChat("alice", seed("Open", false, {said("d", 5000)}));
  openChats();
  EXPECT_EQ(rowOrder("personal-list"), (Texts{key(newer), key(older), key(quiet)}));
  selectSegment("public");
  EXPECT_EQ(rowOrder("public-list"), (Texts{key(joinedOld), key(openNew)}));
}

TEST_F(ChatsTest, ALongDirectoryBuildsOnlyTheRowsAroundWhatIsShown) {
  constexpr int kChats = 300;
  std::vector<std::int64_t> ids;
  // Message times run from 1000 to 1299, so the last chat seeded is the newest and becomes the
  // first row.
  for (int i = 0; i < kChats; ++i)
    ids.push_back(h.messaging.seedPersonalChat("alice", seed("Chat " + std::to_string(i), true, {said("m", 1000 + i)})));
  openChats();
  auto list = h.ui.byKey("personal-list");
  EXPECT_EQ(list.prop("total"), std::to_string(kChats));
  const auto shown = rowOrder("personal-list");
  ASSERT_FALSE(shown.empty());
  // Fewer than 60 built rows out of 300 shows that the list builds rows only near the view.
  EXPECT_LT(shown.size(), 60u) << "rows far from the view are not built";
  EXPECT_EQ(shown.front(), key(ids.back())) << "the newest chat comes first";

  // Scrolling to indices 292..300 gives a built window that starts at 282, ten rows ahead of the
  // view.
  h.ui.scroll(list, kChats - 8, kChats);
  h.settle();
  const auto atEnd = rowOrder("personal-list");
  ASSERT_FALSE(atEnd.empty());
  EXPECT_EQ(atEnd.back(), key(ids.front())) << "the oldest chat is the last row";
  EXPECT_EQ(h.ui.byKey("personal-list").prop("start"), std::to_string(kChats - 18));
  // Tapping the text of a row that was not built at first still opens that chat.
  row(ids.front()).byKey("text").tap();
  h.settle();
  EXPECT_EQ(h.path(), "/chats/chat/" + std::to_string(ids.front())) << "a row built late opens its chat";
}

TEST_F(ChatsTest, RowsShowTheLastMessageOrTheDescription) {
  // A fixed zone and a wall clock one hour past the message make the row's date deterministic:
  // 09:05 UTC shows as "9:05 AM".
  format::testing::useZone("UTC");
  h.settings.resourceHost = "res.test";
  const auto at = format::testing::utc(2024, 3, 10, 9, 5);
  h.ui.clock().setWallNow(format::testing::wall(at + 3600));
  // A personal chat with no other members is drawn with the saved-messages icon and a pin.
  auto saved = seed("Saved Messages", true, {MessageSeed{"alice", "note to self", at}});
  saved.others = {};
  const auto self = h.messaging.seedPersonalChat("alice", saved);
  const auto team = h.messaging.seedPersonalChat("alice", seed("Team", true, {said("hello <b>there</b>", at)}));
  const auto quiet = h.messaging.seedPersonalChat("alice", seed("Quiet"));
  const auto open = h.messaging.seedPublicChat("alice", seed("Open", false, {said("not for you", at)}));
  openChats();

  EXPECT_EQ(row(self).byKey("avatar").byKind("avatar").prop("src"), "/images/chats/saved_messages.svg");
  EXPECT_TRUE(row(self).has("pin"));
  // The second line keeps the markup as literal text.
  EXPECT_EQ(row(team).byKey("second-line").text(), "hello <b>there</b>");
  EXPECT_EQ(row(team).byKey("date").text(), "9:05 AM");
  // checkmark-outline is the status of a message the seed leaves unread.
  EXPECT_EQ(row(team).byKey("status").prop("name"), "checkmark-outline");
  EXPECT_FALSE(row(team).has("pin"));
  // A row without a picture uses the default avatar at size 45 on the configured resource host.
  EXPECT_EQ(row(team).byKind("avatar").prop("src"), "https://res.test/avatars/default-avatar-45.webp");
  // With no message, the description stands in and neither a date nor a status is shown.
  EXPECT_EQ(row(quiet).byKey("second-line").text(), "Quiet description");
  EXPECT_FALSE(row(quiet).has("date"));
  EXPECT_FALSE(row(quiet).has("status"));

  selectSegment("public");
  // An unjoined public chat shows its description even though it has a message, and shows no check
  // mark.
  EXPECT_EQ(row(open).byKey("second-line").text(), "Open description");
  EXPECT_FALSE(row(open).has("date"));
  EXPECT_FALSE(row(open).has("check"));
}

// The row shows the last message's status as the service gives it, whoever wrote the message.
TEST_F(ChatsTest, StatusMarksFollowTheLastMessagesStatusWhoeverWroteIt) {
  auto theirsRead = seed("Theirs", true, {said("read by me", 100)});
  // read marks the last message as read, which gives the double check mark even though bob wrote
  // it.
  theirsRead.read = true;
  const auto theirs = h.messaging.seedPersonalChat("alice", theirsRead);
  const auto mine = h.messaging.seedPersonalChat("alice", seed("Mine", true, {MessageSeed{"alice", "not read yet", 200}}));
  const auto quiet = h.messaging.seedPersonalChat("alice", seed("Quiet"));
  openChats();
  EXPECT_EQ(row(theirs).byKey("status").prop("name"), "checkmark-done-outline");
  EXPECT_EQ(row(mine).byKey("status").prop("name"), "checkmark-outline");
  EXPECT_FALSE(row(quiet).has("status"));
}

// Initials come from the first letters of the name's words, and the tint comes from ui::avatarTint
// of the name, so equal names in different lists match.
TEST_F(ChatsTest, RowsWithoutAPictureCarryTheInitialsAndColourOfTheirName) {
  const auto trip = h.messaging.seedPersonalChat("alice", seed("Weekend trip"));
  auto pictured = seed("Book club");
  pictured.avatar = "https://x.test/club.png";
  const auto club = h.messaging.seedPersonalChat("alice", pictured);
  const auto again = h.messaging.seedPublicChat("alice", seed("Weekend trip"));
  openChats();
  const auto tint = row(trip).byKind("avatar").prop("tint");
  EXPECT_EQ(row(trip).byKind("avatar").prop("initials"), "WT");
  EXPECT_EQ(tint, std::to_string(ui::avatarTint("Weekend trip")));
  // The picture covers them once it has loaded; they are there for the time it takes.
  EXPECT_EQ(row(club).byKind("avatar").prop("src"), "https://x.test/club.png");
  EXPECT_EQ(row(club).byKind("avatar").prop("initials"), "BC");
  selectSegment("public");
  EXPECT_EQ(row(again).byKind("avatar").prop("tint"), tint) << "the same name, the same colour";
}

TEST_F(ChatsTest, RowsShowTheLiveCountsUnderTheBadgeRulesAndThePollKeepsThem) {
  const auto joined = h.messaging.seedPersonalChat("alice", seed("Joined", true, {said("one", 100)}));
  auto mutedSeed = seed("Muted", true, {said("two", 100)});
  mutedSeed.muted = true;
  const auto muted = h.messaging.seedPersonalChat("alice", mutedSeed);
  const auto noCount = h.messaging.seedPersonalChat("alice", seed("No count", true, {said("three", 100)}));
  const auto notJoined = h.messaging.seedPublicChat("alice", seed("Outside", false, {said("four", 100)}));
  // The each_chat entries cover four cases: a joined chat with a count and a new last message, a
  // muted chat with a count, a chat with only a last message, and an unjoined public chat with a
  // count.
  auto each = json::object{};
  each[std::to_string(joined)] = json::object{{"messages", 4}, {"last_message", {{"content", {{"text", "fresh"}}}}}};
  each[std::to_string(muted)] = json::object{{"messages", 2}};
  each[std::to_string(noCount)] = json::object{{"last_message", {{"content", {{"text", "x"}}}}}};
  each[std::to_string(notJoined)] = json::object{{"messages", 7}};
  // The root's own counters fetch would bring the service's counts instead of these.
  h.service.failPath("/api-general/counters/v1/get/all/", 404, 100);
  openChats();
  h.root().shared().countersStore.updateCounters(json::object{{"each_chat", each}});
  h.ui.runUntilIdle();

  // A badge shows only for a joined, unmuted chat with a count, while a counter's last message
  // replaces the second line with or without a count.
  auto expectTheRules = [&](const char* when) {
    selectSegment("personal");
    EXPECT_EQ(row(joined).badge(), "4") << when;
    EXPECT_EQ(row(joined).byKey("second-line").text(), "fresh") << when;
    EXPECT_EQ(row(muted).badge(), "") << when;
    EXPECT_EQ(row(noCount).badge(), "") << when;
    EXPECT_EQ(row(noCount).byKey("second-line").text(), "x") << when;
    selectSegment("public");
    EXPECT_EQ(row(notJoined).badge(), "") << when;
  };
  expectTheRules("as the counters change");
  // A poll requests all four lists again. One more favorites request than the private count taken
  // before it marks the poll's end, and after that the live counts must still hold over the
  // reloaded lists.
  const auto polls = h.requestsTo(kPrivate).size();
  h.advance(kPollInterval);
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(kFavoritesList).size() == polls + 1; }));
  h.settle();
  expectTheRules("after the poll");
}

TEST_F(ChatsTest, AMessageFromAnotherMemberRaisesTheRowBadgeWithoutWaitingForThePoll) {
  const auto chat = h.messaging.seedPersonalChat("alice", seed("With bob", true, {said("old", 100)}));
  openChats();
  // The counters the root fetches when it mounts already count bob's first message.
  ASSERT_TRUE(h.waitFor([&] { return row(chat).badge() == "1"; }));
  // The service's note on the counters channel makes the root fetch and store the counters again;
  // the list applies them as they arrive, with the manual clock standing still.
  h.messaging.postMessage(chat, "bob", json::object{{"text", "new"}});
  // Reaching 2 without the clock moving shows that the push path, not a poll, brought the count.
  ASSERT_TRUE(h.waitFor([&] { return row(chat).badge() == "2"; }));
  EXPECT_EQ(row(chat).byKey("second-line").text(), "new");
}

TEST_F(ChatsTest, ARowKeepsItsLiveCountThroughThePollAndAfterComingBack) {
  // Follows one live count through a poll, a screen pushed over the directory, and a directory
  // rebuilt after switching main tabs.
  const auto chat = h.messaging.seedPersonalChat("alice", seed("With bob", true, {said("old", 100)}));
  openChats();
  auto polls = [&] { return h.requestsTo(kPrivate).size(); };
  auto rowBadge = [&] { return row(chat).badge(); };
  auto tabBadge = [&] { return h.ui.byKey("bottom-menu").byKey("chats").badge(); };
  ASSERT_TRUE(h.waitFor([&] { return rowBadge() == "1"; }));
  // Notes reach the counters channel once it has authenticated as alice.
  ASSERT_TRUE(h.waitFor([&] { return h.service.pushTo("counters", "alice", "Authentication successful.") == 1; }));
  h.messaging.postMessage(chat, "bob", json::object{{"text", "new"}});
  // The chats tab badge in the bottom menu follows the same counters as the row.
  ASSERT_TRUE(h.waitFor([&] { return rowBadge() == "2" && tabBadge() == "2"; }));

  const auto before = polls();
  h.advance(kPollInterval);
  ASSERT_TRUE(h.waitFor([&] { return polls() == before + 1; }));
  h.settle();
  EXPECT_EQ(rowBadge(), "2") << "after the poll";

  // Another screen over the directory, then back to the same one.
  h.ui.byKey("search").tap();
  h.settle();
  h.root().handleGoBack();
  h.settle();
  EXPECT_EQ(rowBadge(), "2") << "back from the search";

  // Another main screen, then a directory made anew: its first load already shows the count.
  h.ui.byKey("bottom-menu").byKey("timeline").tap();
  h.settle();
  h.ui.byKey("bottom-menu").byKey("chats").tap();
  ASSERT_TRUE(h.waitFor([&] { return !h.ui.screen().has("progress"); }));
  h.settle();
  EXPECT_EQ(rowBadge(), "2") << "on a new directory";
  EXPECT_EQ(row(chat).byKey("second-line").text(), "new");
  EXPECT_EQ(tabBadge(), "2");
}

TEST_F(ChatsTest, PollingRunsOnlyWhileTheScreenIsShown) {
  // Private list requests stand in for polls: one on open, one per interval while the screen is
  // shown, none while the search screen covers it, and polling resumes after going back.
  h.messaging.seedPersonalChat("alice", seed("Team"));
  openChats();
  auto polls = [&] { return h.requestsTo(kPrivate).size(); };
  ASSERT_EQ(polls(), 1u);
  h.advance(kPollInterval);
  EXPECT_TRUE(h.waitFor([&] { return polls() == 2u; }));
  h.settle();
  h.ui.byKey("search").tap();
  h.settle();
  ASSERT_EQ(h.path(), "/chats/chats-search");
  advancePoll();
  advancePoll();
  EXPECT_EQ(polls(), 2u);
  h.root().handleGoBack();
  h.settle();
  ASSERT_EQ(h.path(), "/chats");
  h.advance(kPollInterval);
  EXPECT_TRUE(h.waitFor([&] { return polls() == 3u; }));
}

TEST_F(ChatsTest, RowSheetsListTheirEntriesWithCancelLast) {
  // Sheet entries depend on the chat's kind and state. A favourite personal chat offers Remove
  // from favorites, a public chat created by bob offers Report chat but no Delete, and an unjoined
  // event chat offers Join.
  auto mine = seed("Mine", true);
  mine.favorite = true;
  const auto personal = h.messaging.seedPersonalChat("alice", mine);
  auto news = seed("News");
  news.creator = "bob";
  const auto foreign = h.messaging.seedPublicChat("alice", news);
  const auto event = h.messaging.seedEventChat("alice", seed("Meetup", false));
  openChats();
  EXPECT_EQ(sheetOf(personal, "Actions for personal chat").buttons(),
            (Texts{"Jump to chat", "Mark as read", "Remove from favorites", "Mute", "Leave", "Delete", "Cancel"}));
  h.ui.sheet("Actions for personal chat").cancel();
  selectSegment("public");
  EXPECT_EQ(sheetOf(foreign, "Actions for the public chat").buttons(),
            (Texts{"Jump to chat", "Add to favorites", "Mark as read", "Mute", "Report chat", "Leave", "Cancel"}));
  // Choosing Report chat closes the sheet and opens nothing in its place.
  h.ui.sheet("Actions for the public chat").choose("Report chat");
  h.settle();
  EXPECT_TRUE(h.ui.overlays().empty()) << "the report dialog is not there yet";
  selectSegment("events");
  EXPECT_EQ(sheetOf(event, "Actions for the event chat").buttons(),
            (Texts{"Jump to chat", "Jump to related event", "Add to favorites", "Mute", "Join", "Delete", "Cancel"}));
}

TEST_F(ChatsTest, TheCreatorOfPublicChatOneIsNotOfferedDelete) {
  // Chat 1 is the first one seeded; alice seeded it and is still not offered Delete, while the
  // second public chat keeps the entry.
  const auto first = h.messaging.seedPublicChat("alice", seed("General"));
  const auto second = h.messaging.seedPublicChat("alice", seed("Other"));
  ASSERT_EQ(first, 1);
  openChats();
  selectSegment("public");
  auto entries = sheetOf(first, "Actions for the public chat").buttons();
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "Delete"), 0);
  h.ui.sheet("Actions for the public chat").cancel();
  entries = sheetOf(second, "Actions for the public chat").buttons();
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "Delete"), 1);
}

TEST_F(ChatsTest, LeavingAPublicChatKeepsItListedWithoutNavigating) {
  const auto news = h.messaging.seedPublicChat("alice", seed("News", true, {said("hi", 100)}));
  // Opened at "/chats/" so that still being on that address afterwards shows no navigation to
  // "/chats" happened.
  openChats("/chats/");
  selectSegment("public");
  ASSERT_TRUE(row(news).has("check"));
  sheetOf(news, "Actions for the public chat").choose("Leave");
  h.ui.confirm("Are you sure you want to leave this chat?").accept();
  ASSERT_TRUE(h.waitFor([&] { return !row(news).has("check"); }));
  h.settle();
  EXPECT_EQ(h.path(), "/chats/");
  // A single private request means the screen was not rebuilt; the row only lost its check.
  EXPECT_EQ(h.requestsTo(kPrivate).size(), 1u) << "no new screen was made";
  EXPECT_TRUE(row(news).has("News"));
  EXPECT_FALSE(row(news).has("check"));
  EXPECT_FALSE(h.messaging.membership(news, "alice")->joined);

  // The "left chat" message goes into the chat before the leave.
  std::vector<std::string> paths;
  for (const auto& request : h.service.requestLog()) paths.push_back(request.method + " " + request.path);
  auto message = std::find(paths.begin(), paths.end(),
                           "POST /api-general/messages/v1/message/" + std::to_string(news) + "/create/");
  auto leave = std::find(paths.begin(), paths.end(), "DELETE " + chatPath(news, "leave"));
  ASSERT_NE(leave, paths.end());
  ASSERT_LT(message, leave);
  // Indices into paths match the request log, so the create request's body is read at the same
  // position.
  auto body = json::parse(h.service.requestLog()[message - paths.begin()].body);
  EXPECT_EQ(body.at("content").at("action"), "left chat");
}

TEST_F(ChatsTest, LeavingAPersonalChatStartsTheDirectoryOver) {
  // Leaving a personal chat lands on "/chats" with a router depth of one and a second round of
  // list requests.
  const auto team = h.messaging.seedPersonalChat("alice", seed("Team", true, {said("hi", 100)}));
  openChats("/chats/");
  sheetOf(team, "Actions for personal chat").choose("Leave");
  h.ui.confirm("Are you sure you want to leave this chat?").accept();
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(kFavoritesList).size() == 2u; }));
  h.settle();
  EXPECT_FALSE(h.messaging.membership(team, "alice")->joined);
  EXPECT_EQ(h.path(), "/chats");
  EXPECT_EQ(h.root().router().depth(), 1u);
  EXPECT_EQ(h.requestsTo(kPrivate).size(), 2u) << "a new directory loaded its lists";
}

TEST_F(ChatsTest, AFailedLeaveOfAPersonalChatStillStartsTheDirectoryOver) {
  const auto team = h.messaging.seedPersonalChat("alice", seed("Team"));
  openChats("/chats/");
  // The leave fails once with 400, so the membership stays joined, yet the screen still goes to
  // "/chats".
  h.service.failPath(chatPath(team, "leave"), 400, 1);
  sheetOf(team, "Actions for personal chat").choose("Leave");
  h.ui.confirm("Are you sure you want to leave this chat?").accept();
  ASSERT_TRUE(h.waitFor([&] { return h.path() == "/chats"; }));
  EXPECT_TRUE(h.messaging.membership(team, "alice")->joined);
  EXPECT_EQ(h.path(), "/chats");
}

TEST_F(ChatsTest, LeaveAndDeleteAskFirstAndDoNothingWhenCancelled) {
  // Cancelling either confirmation sends neither request and keeps the row.
  const auto team = h.messaging.seedPersonalChat("alice", seed("Team"));
  openChats();
  sheetOf(team, "Actions for personal chat").choose("Leave");
  h.ui.confirm("Are you sure you want to leave this chat?").cancel();
  sheetOf(team, "Actions for personal chat").choose("Delete");
  auto confirm = h.ui.confirm("Are you sure you want to delete this chat?");
  EXPECT_EQ(confirm.header(), "Action confirmation");
  EXPECT_EQ(confirm.buttons(), (Texts{"Cancel", "Confirm"}));
  confirm.cancel();
  h.settle();
  EXPECT_TRUE(h.requestsTo(chatPath(team, "leave")).empty());
  EXPECT_TRUE(h.requestsTo(chatPath(team, "delete")).empty());
  EXPECT_TRUE(hasKey(key(team)));
}

TEST_F(ChatsTest, DeletingRemovesTheChatFromEveryList) {
  h.messaging.seedPublicChat("bob", seed("Taken"));  // chat 1, which the service never deletes
  auto mine = seed("Mine");
  mine.favorite = true;
  const auto chat = h.messaging.seedPersonalChat("alice", mine);
  openChats();
  sheetOf(chat, "Actions for personal chat").choose("Delete");
  h.ui.confirm("Are you sure you want to delete this chat?").accept();
  ASSERT_TRUE(h.waitFor([&] { return !hasKey(key(chat)); }));
  EXPECT_FALSE(h.messaging.chatExists(chat));
  EXPECT_FALSE(hasKey(key(chat)));
  // Only bob's public chat remains, so the Personal and Favorites segments hide.
  EXPECT_EQ(segmentLabels(), (Texts{"Public"})) << "neither Personal nor Favorites has a chat left";
}

TEST_F(ChatsTest, JoinFavouritesAndMuteChangeTheRowsAndTheService) {
  // Each action is checked twice, once in the service's membership and once in the row's marks:
  // check for joined, muted for muted, and star for favourite.
  const auto news = h.messaging.seedPublicChat("alice", seed("News", false));
  h.messaging.seedPersonalChat("alice", seed("Team"));
  openChats();
  selectSegment("public");

  sheetOf(news, "Actions for the public chat").choose("Join");
  ASSERT_TRUE(h.waitFor([&] { return row(news).has("check"); }));
  EXPECT_TRUE(row(news).has("check"));
  EXPECT_TRUE(h.messaging.membership(news, "alice")->joined);

  EXPECT_FALSE(row(news).has("muted"));
  sheetOf(news, "Actions for the public chat").choose("Mute");
  ASSERT_TRUE(h.waitFor([&] { return h.messaging.membership(news, "alice")->muted; }));
  h.settle();
  EXPECT_TRUE(h.messaging.membership(news, "alice")->muted);
  EXPECT_TRUE(row(news).has("muted")) << "a muted chat shows its mark";
  // Once the chat is muted, the fourth entry of the public sheet reads Unmute in place of Mute.
  EXPECT_EQ(sheetOf(news, "Actions for the public chat").buttons()[3], "Unmute");
  h.ui.sheet("Actions for the public chat").cancel();

  sheetOf(news, "Actions for the public chat").choose("Add to favorites");
  ASSERT_TRUE(h.waitFor([&] { return row(news).has("star"); }));
  EXPECT_TRUE(row(news).has("star"));
  // The first favourite brings back the Favorites segment, while Events stays hidden because it
  // has no chats.
  EXPECT_EQ(segmentLabels(), (Texts{"Personal", "Public", "Favorites"}));
  selectSegment("favorites");
  EXPECT_EQ(rowOrder("favorites-list"), (Texts{key(news)}));
  EXPECT_TRUE(row(news).has("check")) << "a public favourite is drawn as a public row";
  EXPECT_TRUE(row(news).has("muted"));

  sheetOf(news, "Actions for the public chat").choose("Remove from favorites");
  ASSERT_TRUE(h.waitFor([&] { return segmentLabels().size() == 2u; }));
  EXPECT_FALSE(h.messaging.membership(news, "alice")->favorite);
  EXPECT_EQ(segmentLabels(), (Texts{"Personal", "Public"}));
  selectSegment("public");
  EXPECT_FALSE(row(news).has("star"));
}

TEST_F(ChatsTest, FavouriteMenusAreDisabledWhileARowSheetIsOpen) {
  auto mine = seed("Mine");
  mine.favorite = true;
  const auto chat = h.messaging.seedPersonalChat("alice", mine);
  openChats();
  selectSegment("favorites");
  ASSERT_FALSE(row(chat).byKey("menu").disabled());
  row(chat).byKey("menu").tap();
  EXPECT_TRUE(row(chat).byKey("menu").disabled());
  h.ui.sheet("Actions for personal chat").cancel();
  EXPECT_FALSE(row(chat).byKey("menu").disabled());
}

TEST_F(ChatsTest, MarkingReadsLeavesTheListsAndMarkingAllReloadsThem) {
  // Marking one chat sends only its own request and reloads nothing, whereas Mark all as read
  // reloads the four lists even when its request fails with 400.
  const auto team = h.messaging.seedPersonalChat("alice", seed("Team", true, {said("hi", 100)}));
  openChats();
  sheetOf(team, "Actions for personal chat").choose("Mark as read");
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(chatPath(team, "mark-as-read")).size() == 1u; }));
  h.settle();
  EXPECT_EQ(h.requestsTo(chatPath(team, "mark-as-read")).size(), 1u);
  EXPECT_EQ(h.requestsTo(kPrivate).size(), 1u);

  h.service.failPath("/api-general/chats/v1/mark-as-read/", 400, 1);
  h.ui.byKey("list-menu").tap();
  auto sheet = h.ui.sheet("Actions in chat list");
  EXPECT_EQ(sheet.buttons(), (Texts{"Create a new personal chat", "Create a new public chat", "Search for a chat",
                                    "Explore public chats", "Mark all as read", "Cancel"}));
  sheet.choose("Mark all as read");
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(kFavoritesList).size() == 2u; }));
  EXPECT_EQ(h.requestsTo("/api-general/chats/v1/mark-as-read/").size(), 1u);
  EXPECT_EQ(h.requestsTo(kPrivate).size(), 2u) << "the lists reload even when the request failed";
}

TEST_F(ChatsTest, ToolbarAndAddButtonsNavigate) {
  // Add chat opens the personal create form from Personal and the plain one from Public, and it is
  // hidden on Events.
  h.messaging.seedPersonalChat("alice", seed("Team"));
  h.messaging.seedPublicChat("alice", seed("News"));
  h.messaging.seedEventChat("alice", seed("Meetup"));
  openChats();
  h.ui.byKey("add-chat").tap();
  EXPECT_EQ(h.path(), "/chats/create-chat?personal=true");
  h.root().handleGoBack();
  h.settle();

  h.ui.byKey("list-menu").tap();
  h.ui.sheet("Actions in chat list").choose("Explore public chats");
  h.settle();
  EXPECT_EQ(h.ui.byKey("segments").prop("value"), "public");
  h.ui.byKey("add-chat").tap();
  EXPECT_EQ(h.path(), "/chats/create-chat");
  h.root().handleGoBack();
  h.settle();

  selectSegment("events");
  EXPECT_FALSE(h.ui.screen().has("add-chat"));
  h.ui.byKey("list-menu").tap();
  h.ui.sheet("Actions in chat list").choose("Search for a chat");
  h.settle();
  EXPECT_EQ(h.path(), "/chats/chats-search");
}

TEST_F(ChatsTest, JumpsOpenTheChatAndReplaceThePageWithTheEvent) {
  // Tapping the row opens the chat, and the related-event entry goes to "/events/event/77" in
  // place of the directory, keeping the router depth.
  auto meetup = seed("Meetup");
  meetup.eventId = 77;
  meetup.eventType = "past";
  const auto event = h.messaging.seedEventChat("alice", meetup);
  openChats();
  selectSegment("events");
  row(event).byKey("text").tap();
  h.settle();
  EXPECT_EQ(h.path(), "/chats/chat/" + std::to_string(event));
  h.root().handleGoBack();
  h.settle();

  const auto depth = h.root().router().depth();
  sheetOf(event, "Actions for the event chat").choose("Jump to related event");
  h.settle();
  EXPECT_EQ(h.path(), "/events/event/77");
  EXPECT_EQ(h.root().router().depth(), depth) << "the event replaces the directory";
}

TEST_F(ChatsTest, OddRecordsAreListedWithFallbacks) {
  const auto odd = h.messaging.seedPersonalChat("alice", seed("Odd", true, {said("hi", 100)}));
  h.messaging.seedPersonalChat("alice", seed("Plain"));
  // Bends the stored record: chat_id becomes a string, the avatar null, is_public text, the
  // message content a number and is_subscribed 1. The row is still listed with "Deleted message"
  // as its second line, and so is the plain chat beside it.
  h.messaging.shapeChat(odd, [](json::object& record) {
    record["chat_id"] = std::to_string(record["chat_id"].as_int64());
    record["chat_avatar"] = nullptr;
    record["is_public"] = "yes";
    auto& data = record["additional_data"].as_object();
    data["most_recent_message"].as_object()["content"] = 5;
    data["is_subscribed"] = 1;
  });
  // The live counters would bring the chat's real last message over the bent one.
  h.service.failPath("/api-general/counters/v1/get/all/", 404, 100);
  openChats();
  ASSERT_TRUE(hasKey(key(odd))) << h.ui.dump();
  EXPECT_EQ(row(odd).byKey("second-line").text(), "Deleted message");
  EXPECT_EQ(rowOrder("personal-list").size(), 2u);
}

}  // namespace
}  // namespace messaging::directory
