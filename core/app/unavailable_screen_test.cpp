#include "core/app/unavailable_screen.hpp"

#include <gtest/gtest.h>

#include "core/app/testing/harness.hpp"
#include "core/app/way_back.hpp"

namespace app {
namespace {

using testing::Harness;

// A route's pattern as an address: each parameter becomes "7".
std::string addressOf(const std::string& pattern) {
  std::string address;
  std::size_t start = 0;
  while (start < pattern.size()) {
    auto end = pattern.find('/', start + 1);
    if (end == std::string::npos) end = pattern.size();
    auto segment = pattern.substr(start, end - start);
    address += segment.starts_with("/:") ? std::string("/7") : segment;
    start = end;
  }
  return address;
}

// Only the root's own screens are registered here: the splash and the developer gallery, which is
// where each walk starts from.
TEST(UnavailableScreen, EveryRouteWithoutAScreenShowsItsTitleTheLineAndAWayBack) {
  Harness h;
  h.signIn("alice");
  h.open("/test");
  for (const auto& route : routes()) {
    if (!route.redirect.empty() || route.name == "Splash" || route.name == "Test") continue;
    const auto address = addressOf(route.path);
    SCOPED_TRACE(address);
    h.root().push(address);
    h.ui.runUntilIdle();
    ASSERT_EQ(h.root().router().currentRoute(), &route);
    EXPECT_FALSE(h.ui.byKey("title").text().empty());
    EXPECT_TRUE(h.ui.has(kNotAvailableYet));
    auto back = h.ui.byKind("back-button");
    EXPECT_EQ(back.prop("escape"), "true");
    back.tap();
    EXPECT_EQ(h.path(), "/test");
  }
  h.settle();
}

TEST(UnavailableScreen, TheTitleIsTheOneTheRoutesScreenWillHave) {
  struct Case {
    const char* address;
    const char* title;
  };
  const Case cases[] = {
      {"/wallet", "Wallet"},
      {"/wallet/transactions-history", "Transaction history"},
      {"/calls/call?to=bob", "Call"},
      {"/chats/chat/7/details", "Chat details"},
      {"/chats/chat/7/chat-search", "Search in Chat"},
      {"/chats/create-chat", "Create chat"},
      {"/onboarding", "Hi there!"},
      {"/session-management", "Session managment"},
      {"/marketplace/specialists/search", "Search specialists"},
      {"/marketplace/specialists/plumbers", "Specialists"},
      {"/user/bob", "@bob"},
      {"/user/bob/digital-id/", "Digital ID"},
  };
  Harness h;
  h.signIn("alice");
  h.open("/test");
  for (const auto& c : cases) {
    h.root().setRoot(c.address);
    h.ui.runUntilIdle();
    EXPECT_EQ(h.ui.byKey("title").text(), c.title) << c.address;
  }
  h.settle();
}

// Opened as the only screen, the way back goes up to the first segment and, from a main screen
// that would go back to itself, to the chats; main screens keep the bottom menu, the call does not.
TEST(UnavailableScreen, WithoutHistoryTheWayBackGoesUpAndThenToTheChats) {
  Harness h;
  h.signIn("alice");
  h.open("/calls/call?to=bob");
  EXPECT_FALSE(h.ui.has("bottom-menu"));
  h.ui.byKind("back-button").tap();
  EXPECT_EQ(h.path(), "/calls");
  EXPECT_EQ(h.ui.byKey("title").text(), "Calls");
  EXPECT_TRUE(h.ui.has("bottom-menu"));
  h.ui.byKind("back-button").tap();
  EXPECT_EQ(h.path(), "/chats");
  EXPECT_EQ(h.root().router().depth(), 1u);
  h.settle();
}

// A sign-in, a registration and a start signed in land on the first place wanted that has a
// screen, else on the chats: never on a page saying the place is not there yet.
TEST(UnavailableScreen, LandingSkipsPlacesWithoutAScreen) {
  const auto standIn = [](ScreenRegistry& registry) {
    registry.add("OnbWelcome", [](const ScreenContext& context) { return std::make_unique<UnavailableScreen>(context); });
  };
  struct Case {
    bool onboarding;
    std::vector<std::string> wanted;
    const char* expected;
  };
  const Case cases[] = {
      {false, {"/timeline"}, "/chats"},
      {false, {"/onboarding", "/timeline"}, "/chats"},
      {false, {"/test"}, "/test"},
      {true, {"/onboarding", "/timeline"}, "/onboarding"},
      {true, {"/timeline", "/onboarding/welcome"}, "/onboarding/welcome"},
      {true, {"/nowhere", "/onboarding?step=2"}, "/onboarding?step=2"},
  };
  for (const auto& c : cases) {
    // The page's globals (log, channels) are one harness's at a time.
    Harness h{c.onboarding ? std::function<void(ScreenRegistry&)>(standIn) : nullptr};
    h.open("/test");
    EXPECT_EQ(landingAddress(h.root(), c.wanted), c.expected) << c.wanted[0];
    h.settle();
  }
}

}  // namespace
}  // namespace app
