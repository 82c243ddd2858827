/*
 * Drives the chats search screen through a test harness: each test signs in as alice, opens the
 * search route, seeds chats, types into the field and moves the clock. It then checks the requests
 * sent to the search endpoint, the rows and segment labels drawn, and the action sheets and
 * confirmations that follow.
 */
#include "messaging/directory/chats_search_screen.hpp"

#include <gtest/gtest.h>

#include "core/app/testing/harness.hpp"
#include "messaging/directory/screens.hpp"

namespace messaging::directory {
namespace {

using app::testing::Harness;
using devservice::ChatSeed;
using Texts = std::vector<std::string>;

// Path prefix that requestsTo matches, so tests can count the searches the screen actually sent.
constexpr const char* kSearch = "/api-general/chats/v1/search/";

// Joined by default, with bob as the other member; the derived description is what an unjoined
// public result shows as its second line.
ChatSeed seed(std::string name, bool joined = true) {
  ChatSeed s;
  s.name = std::move(name);
  s.description = s.name + " description";
  s.joined = joined;
  s.others = {"bob"};
  return s;
}

// Returns what follows the first '?', e.g. "search_term=tea"; with no '?' find gives npos, npos +
// 1 wraps to 0 and the whole path comes back.
std::string term(const devservice::LoggedRequest& request) {
  auto query = request.path.substr(request.path.find('?') + 1);
  return query;
}

struct ChatsSearchTest : ::testing::Test {
  // Members are built before this body runs, so h already exists and every test starts signed in
  // on the search screen with an empty field.
  ChatsSearchTest() {
    h.signIn("alice");
    h.open("/chats/chats-search");
    h.settle();
  }
  void type(const std::string& text) { h.ui.byKey("search").type(text); }
  // Types and lets the search delay pass.
  void search(const std::string& text) {
    // Counted before typing so the wait looks for a new request, not one left by an earlier
    // search.
    const auto before = h.requestsTo(kSearch).size();
    type(text);
    h.advance(kSearchDelay);
    // A failing ASSERT here only returns from this helper; the calling test goes on and fails on
    // its own checks.
    ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(kSearch).size() > before && !h.ui.screen().has("waiting"); }));
    h.settle();
  }
  Texts segmentLabels() {
    Texts labels;
    for (const auto& button : h.ui.screen().allByKind("segment-button")) labels.push_back(button.allText());
    return labels;
  }
  Texts rows() {
    Texts names;
    for (const auto& item : h.ui.screen().allByKind("item")) names.push_back(item.byKey("name").text());
    return names;
  }
  // Result rows are keyed "chat-" plus the chat id.
  ui::Found row(std::int64_t id) { return h.ui.byKey("chat-" + std::to_string(id)); }

  Harness h{addScreens};
};

// Trace: typing at 0, 100 and 200 ms, then 299 more puts the clock at 499, so no timer has fired.
// At 500 the first fires, and by 700 the second and third, each reading the field as it is then,
// so all three send "tea".
TEST_F(ChatsSearchTest, EachChangeSearchesHalfASecondLaterWithTheTextOfThatMoment) {
  h.messaging.seedPersonalChat("alice", seed("Team"));
  type("t");
  h.advance(base::Millis(100));
  type("te");
  h.advance(base::Millis(100));
  type("tea");
  h.advance(base::Millis(299));
  h.settle();
  EXPECT_TRUE(h.requestsTo(kSearch).empty()) << "nothing before 500 ms";
  h.advance(base::Millis(1));
  h.settle();
  h.advance(base::Millis(200));
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(kSearch).size() == 3u && !h.ui.screen().has("waiting"); }));
  h.settle();
  auto requests = h.requestsTo(kSearch);
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) EXPECT_EQ(term(request), "search_term=tea");
  EXPECT_EQ(rows(), (Texts{"Team"}));
  EXPECT_EQ(h.ui.byKey("search").prop("value"), "tea") << "the field keeps what was typed";
}

// Emptying the field clears the rows at once, and the delay passing adds no request, so the count
// stays at the one from search("team"). These labels keep a zero count, unlike segmentLabel.
TEST_F(ChatsSearchTest, AnEmptyTextSendsNothingAndEmptiesTheResults) {
  h.messaging.seedPersonalChat("alice", seed("Team"));
  search("team");
  ASSERT_EQ(rows(), (Texts{"Team"}));
  type("");
  EXPECT_TRUE(rows().empty());
  h.advance(kSearchDelay);
  h.settle();
  EXPECT_EQ(h.requestsTo(kSearch).size(), 1u);
  EXPECT_EQ(segmentLabels(), (Texts{"Personal (0)", "Public (0)"}));
}

TEST_F(ChatsSearchTest, APublicResultIsListedOnlyUnderPublic) {
  auto unread = seed("Team one");
  unread.messages = {{"bob", "one", 0}, {"bob", "two", 0}};
  const auto team = h.messaging.seedPersonalChat("alice", unread);
  const auto news = h.messaging.seedPublicChat("alice", seed("Team news", false));
  // Holding the answer back 200 ms keeps it pending past the search delay, so the "waiting" marker
  // can be seen.
  h.service.delayPath(kSearch, std::chrono::milliseconds(200));
  type("team");
  h.advance(kSearchDelay);
  EXPECT_TRUE(h.ui.screen().has("waiting"));
  ASSERT_TRUE(h.waitFor([&] { return !h.ui.screen().has("waiting"); }));
  EXPECT_EQ(segmentLabels(), (Texts{"Personal (1)", "Public (1)"}));
  EXPECT_EQ(rows(), (Texts{"Team one"}));
  // The joined personal result shows its last message as second line; the unjoined public one
  // below shows its description and no check mark.
  EXPECT_EQ(row(team).byKey("second-line").text(), "two");
  EXPECT_EQ(row(team).badge(), "2") << "a joined result counts its own unread messages";
  h.ui.change(h.ui.byKey("segments"), "public");
  EXPECT_EQ(rows(), (Texts{"Team news"}));
  EXPECT_FALSE(row(news).has("check"));
  EXPECT_EQ(row(news).byKey("second-line").text(), "Team news description");
}

// After leaving, the screen stays on the search route, the row loses its check mark, and the
// request log must hold no call to a messages endpoint.
TEST_F(ChatsSearchTest, LeavingFromTheSearchOnlyLeaves) {
  const auto news = h.messaging.seedPublicChat("alice", seed("News"));
  search("news");
  h.ui.change(h.ui.byKey("segments"), "public");
  ASSERT_TRUE(row(news).has("check"));
  row(news).byKey("menu").tap();
  auto sheet = h.ui.sheet("Actions for the public chat");
  EXPECT_EQ(sheet.buttons(), (Texts{"Jump to chat", "Mark as read", "Add to favorites", "Mute", "Leave", "Cancel"}))
      << "chat 1 is never offered for deletion";
  sheet.choose("Leave");
  h.ui.confirm("Are you sure you want to leave this chat?").accept();
  ASSERT_TRUE(h.waitFor([&] { return !row(news).has("check"); }));
  h.settle();
  EXPECT_EQ(h.path(), "/chats/chats-search");
  EXPECT_FALSE(h.messaging.membership(news, "alice")->joined);
  for (const auto& request : h.service.requestLog()) EXPECT_EQ(request.path.find("/messages/v1/"), std::string::npos);
}

// The unjoined personal result offers Join and Delete; favoriting adds a star to its row, and
// deleting removes both the row and the chat itself.
TEST_F(ChatsSearchTest, ResultActionsUpdateTheResultLists) {
  h.messaging.seedPublicChat("alice", seed("Placeholder"));  // takes id 1
  const auto team = h.messaging.seedPersonalChat("alice", seed("Team", false));
  search("team");
  row(team).byKey("menu").tap();
  auto sheet = h.ui.sheet("Actions for personal chat");
  EXPECT_EQ(sheet.buttons(),
            (Texts{"Jump to chat", "Mark as read", "Add to favorites", "Mute", "Join", "Delete", "Cancel"}));
  sheet.choose("Add to favorites");
  ASSERT_TRUE(h.waitFor([&] { return row(team).has("star"); }));
  row(team).byKey("menu").tap();
  h.ui.sheet("Actions for personal chat").choose("Delete");
  h.ui.confirm("Are you sure you want to delete this chat?").accept();
  ASSERT_TRUE(h.waitFor([&] { return rows().empty(); }));
  EXPECT_FALSE(h.messaging.chatExists(team));
}

}  // namespace
}  // namespace messaging::directory
