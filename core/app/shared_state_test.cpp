/*
 * Checks the three parts of the page's shared state: the counters store replaces top-level fields
 * and merges the per-chat entries of each partial update, then tells every listener; the event bus
 * runs handlers by event name in the order they were added; and the push link hands a newly set
 * address to its redirect handler at once and keeps nothing afterwards.
 */
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/app/counters_store.hpp"
#include "core/app/event_bus.hpp"
#include "core/app/push_link.hpp"

namespace app {
namespace {

namespace json = boost::json;

// The second update changes "chats" from 3 to 1 and leaves "events" at 1 because the update does
// not mention it. It merges "each_chat" key by key: 12 is kept, 13 becomes 0 and 14 is added.
TEST(CountersStore, FieldsAreReplacedAndChatEntriesMergedOneByOne) {
  CountersStore counters;
  int changes = 0;
  counters.onChange([&] { ++changes; });
  EXPECT_EQ(counters.count("chats"), 0);
  EXPECT_EQ(counters.count("calls"), 0);

  counters.updateCounters(json::parse(R"({"chats":3,"events":1,"each_chat":{"12":{"unread":2},"13":{"unread":1}}})")
                              .as_object());
  counters.updateCounters(json::parse(R"({"chats":1,"each_chat":{"13":{"unread":0},"14":{"unread":5}}})").as_object());

  EXPECT_EQ(counters.count("chats"), 1);
  EXPECT_EQ(counters.count("events"), 1);
  EXPECT_EQ(json::serialize(counters.value().at("each_chat")),
            R"({"12":{"unread":2},"13":{"unread":0},"14":{"unread":5}})");
  // Each updateCounters call counts as one change, so the two updates give 2.
  EXPECT_EQ(changes, 2);
  // A value the badges cannot count is no count.
  counters.updateCounters(json::parse(R"({"calls":"many"})").as_object());
  EXPECT_EQ(counters.count("calls"), 0);
}

TEST(CountersStore, EveryListenerHearsAChangeUntilItIsRemoved) {
  CountersStore counters;
  std::vector<std::string> heard;
  counters.onChange([&] { heard.push_back("menu"); });
  auto list = counters.onChange([&] { heard.push_back("list"); });
  counters.updateCounters(json::parse(R"({"chats":1})").as_object());
  counters.removeListener(list);
  counters.updateCounters(json::parse(R"({"chats":2})").as_object());
  // The first update reaches both listeners in the order they were added. After removeListener is
  // called with the handle that onChange returned, only "menu" hears the second update.
  EXPECT_EQ(heard, (std::vector<std::string>{"menu", "list", "menu"}));
}

TEST(EventBus, HandlersRunInTheOrderAddedAndOffRemovesThem) {
  EventBus bus;
  std::vector<std::string> heard;
  bus.on("e", [&](const json::value& v) { heard.push_back("first " + json::serialize(v)); });
  auto second = bus.on("e", [&](const json::value& v) { heard.push_back("second " + json::serialize(v)); });
  bus.on("other", [&](const json::value&) { heard.push_back("other"); });
  bus.emit("e", true);
  EXPECT_EQ(heard, (std::vector<std::string>{"first true", "second true"}));

  heard.clear();
  // off with a handle removes only that handler. off with just the name removes every handler left
  // for "e", while "other" keeps its single handler.
  bus.off("e", second);
  bus.emit("e", false);
  EXPECT_EQ(heard, (std::vector<std::string>{"first false"}));

  heard.clear();
  bus.off("e");
  bus.emit("e", false);
  // Emitting a name that has no handlers does nothing and does not fail.
  bus.emit("nobody", 1);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(bus.handlers("other"), 1u);
}

TEST(PushLink, SettingALinkShowsItAtOnceAndClearsIt) {
  PushLink link;
  std::vector<std::string> shown;
  link.onRedirect([&](const std::string& address) { shown.push_back(address); });
  // The redirect happens inside setPnLink and the stored link is empty right after it, so a later
  // redirectToPnLink has nothing to show.
  link.setPnLink("/chats/chat/3");
  EXPECT_EQ(shown, (std::vector<std::string>{"/chats/chat/3"}));
  EXPECT_FALSE(link.pnLink());
  link.redirectToPnLink();
  EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace app
