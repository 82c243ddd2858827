/*
 * Drives a whole application root through the test Harness: opening addresses, signing in, moving
 * the clock and tapping rendered nodes. Each test then checks the path, the stored settings and
 * user data, the rendered keys and the requests sent. Every test builds its own Harness, so
 * nothing carries over from one test to the next.
 */
#include "core/app/app_root.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/app/testing/harness.hpp"

namespace app {
namespace {

using testing::Harness;
namespace json = boost::json;

// These are the paths whose requests the tests count: location reports and token validation.
constexpr const char* kTrack = "/api-general/account/v1/track/";
constexpr const char* kValidate = "/api-general/auth/v1/token/validate/";

// The keys of the bottom menu's tabs, in display order.
std::vector<std::string> tabKeys(Harness& h) { return h.ui.byKey("bottom-menu").childKeys(); }

// A stored refresh token alone does not count as signed in. The start must end on "/login", remove
// that token and send no validation request, even with restoring on and an address stored.
TEST(AppRoot, WithoutATokenTheStartEndsOnTheSignInEvenWhenRestoring) {
  Harness h;
  h.store->setLocalSettingsData("restoreApplicationStateValue", "true");
  h.store->setLocalUserData("session_last_url", "/chats");
  h.store->setLocalUserData("refresh_token", "left over");
  h.open("/");
  h.settle();
  EXPECT_EQ(h.path(), "/login");
  EXPECT_EQ(h.userText("refresh_token"), "");
  EXPECT_TRUE(h.requestsTo(kValidate).empty());
}

TEST(AppRoot, TheSplashRestoresTheLastAddressOrOpensTheTimeline) {
  struct Case {
    const char* restore;
    const char* stored;
    const char* expected;
  };
  // The stored address wins only when restoring is "true" and an address is stored; otherwise the
  // splash goes to "/timeline". Every case also expects a validation request.
  const Case cases[] = {
      {"true", "/chats", "/chats"},
      {"true", nullptr, "/timeline"},
      {"false", "/chats", "/timeline"},
  };
  for (const auto& c : cases) {
    Harness h{testing::addLandingStandIns};
    h.signIn("alice");
    h.store->setLocalSettingsData("restoreApplicationStateValue", c.restore);
    if (c.stored) h.store->setLocalUserData("session_last_url", c.stored);
    h.open("/");
    h.settle();
    EXPECT_EQ(h.path(), c.expected) << c.restore << " " << (c.stored ? c.stored : "none");
    EXPECT_FALSE(h.requestsTo(kValidate).empty());
  }
}

TEST(AppRoot, EachScreenChangeStoresTheAddressAndReportsTheLocation) {
  struct Case {
    const char* address;
    const char* stored;
    const char* report;
  };
  // "/blogs/blog/5/post/7" reports the post, not the blog, and "/calls/call" without "from" is
  // never stored, so "/timeline" stays as the stored address.
  const Case cases[] = {
      {"/chats/chat/12", "/chats/chat/12", R"({"type":"chat","type_id":12})"},
      {"/blogs/blog/5/post/7", "/blogs/blog/5/post/7", R"({"type":"post","type_id":7})"},
      {"/blogs/blog/5", "/blogs/blog/5", R"({"type":"blog","type_id":5})"},
      {"/calls", "/calls", R"({"type":"all"})"},
      {"/calls/call?from=bob", "/calls/call?from=bob", R"({"type":"call","call_user":"bob"})"},
      // Addresses never restored: the one stored before stays.
      {"/calls/call", "/timeline", R"({"type":"all"})"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.signIn("alice");
    h.store->setLocalSettingsData("restoreApplicationStateValue", "true");
    h.open("/timeline");
    // The test waits for the first report before pushing, so the second report counted belongs to
    // the pushed address.
    ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(kTrack).size() == 1; }));
    h.root().push(c.address);
    ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(kTrack).size() == 2; })) << c.address;
    h.settle();
    EXPECT_EQ(h.path(), c.address);
    EXPECT_EQ(h.userText("session_last_url"), c.stored) << c.address;
    // Parsing and serializing again removes any spacing differences before the text comparison.
    EXPECT_EQ(json::serialize(json::parse(h.requestsTo(kTrack).back().body)), c.report) << c.address;
  }
}

TEST(AppRoot, SwitchingRestoringOffRemovesTheStoredAddressAtTheNextChange) {
  Harness h;
  h.signIn("alice");
  h.store->setLocalSettingsData("restoreApplicationStateValue", "true");
  h.open("/chats");
  EXPECT_EQ(h.userText("session_last_url"), "/chats");
  // The stored address is checked as gone only after the push to "/events", the next screen
  // change.
  h.store->setLocalSettingsData("restoreApplicationStateValue", "false");
  h.root().push("/events");
  EXPECT_EQ(h.userText("session_last_url"), "");
  h.settle();
}

TEST(AppRoot, TokensThatCannotBeRenewedEndOnTheSessionEndedScreen) {
  Harness h;
  h.store->setLocalUserData("refresh_token", "refresh-unknown");
  h.store->setLocalUserData("access_token", "access-unknown");
  h.open("/timeline");
  // The location report's own 401 may be refreshing first: the second refresh waits for it in
  // half-second steps of the clock.
  for (int i = 0; i < 40 && h.path() != "/out"; ++i) {
    // This runs up to 40 rounds of a quarter second of real waiting, each followed by half a
    // second of harness clock, about 20 seconds of clock in all.
    h.waitFor([&] { return h.path() == "/out"; }, std::chrono::milliseconds(250));
    h.advance(base::Millis(500));
  }
  // Reaching "/out" must also leave both tokens empty in user data.
  ASSERT_EQ(h.path(), "/out");
  EXPECT_EQ(h.userText("access_token"), "");
  EXPECT_EQ(h.userText("refresh_token"), "");
}

TEST(AppRoot, TheMountWritesTheMissingSettingsFromTheSystemsPreferences) {
  Harness h;
  h.store->setLocalSettingsData("restoreApplicationStateValue", "false");
  // The page offers "dark" and the languages fr-FR, fr and de. The language setting ends as "de",
  // and the restore switch written before the mount keeps its "false".
  h.open("/login", "dark", {"fr-FR", "fr", "de"});
  EXPECT_EQ(h.settingText("theme"), "dark");
  EXPECT_EQ(h.settingText("language"), "de");
  EXPECT_EQ(h.settingText("restoreApplicationStateValue"), "false");
  for (const char* key : {"pushNotificationsValue", "missedCallNotificationsValue", "useDeviceTimezoneValue",
                          "enablePreview"})
    EXPECT_EQ(h.settingText(key), "true") << key;
  // Switches that default to "false" are not written.
  EXPECT_EQ(h.settingText("debugModeValue"), "");

  // With only "pt-BR" offered, the language setting is "auto".
  Harness light;
  light.open("/login", "light", {"pt-BR"});
  EXPECT_EQ(light.settingText("theme"), "light");
  EXPECT_EQ(light.settingText("language"), "auto");
}

TEST(AppRoot, TheStoreGoesToTheLogAMomentAfterEachChangeWithoutTheTokens) {
  Harness h;
  h.signIn("alice");
  const auto access = h.userText("access_token");
  h.open("/timeline");
  h.settle();
  // Earlier log lines are cleared, so only what follows the clock moves is checked.
  h.logged.clear();
  // After 1499 ms no user data has been logged. The 1500th millisecond brings the settings and the
  // user data, username included, with neither the access token's value nor its key.
  h.advance(base::Millis(1499));
  for (const auto& entry : h.logged) EXPECT_EQ(entry.find("localUserData"), std::string::npos) << entry;
  h.advance(base::Millis(1));
  std::string all;
  for (const auto& entry : h.logged) all += entry + "\n";
  EXPECT_NE(all.find("localSettingsData"), std::string::npos) << all;
  EXPECT_NE(all.find("localUserData"), std::string::npos) << all;
  EXPECT_NE(all.find("\"username\":\"alice\""), std::string::npos) << all;
  EXPECT_EQ(all.find(access), std::string::npos);
  EXPECT_EQ(all.find("access_token"), std::string::npos);
}

// On "/login" and on a conversation the menu is disabled, opening it is ignored, and no
// "side-menu" node appears. On "/timeline" it opens.
TEST(AppRoot, TheSideMenuIsDisabledOnTheSignInAndConversationScreens) {
  Harness h;
  h.open("/login");
  EXPECT_FALSE(h.root().sideMenu().enabled());
  h.root().openSideMenu();
  h.ui.runUntilIdle();
  EXPECT_FALSE(h.root().sideMenu().isOpen());
  EXPECT_FALSE(h.ui.has("side-menu"));

  h.signIn("alice");
  h.root().setRoot("/chats/chat/3");
  EXPECT_FALSE(h.root().sideMenu().enabled());
  h.root().openSideMenu();
  h.ui.runUntilIdle();
  EXPECT_FALSE(h.ui.has("side-menu"));

  h.root().setRoot("/timeline");
  EXPECT_TRUE(h.root().sideMenu().enabled());
  h.root().openSideMenu();
  h.ui.runUntilIdle();
  EXPECT_EQ(h.ui.byKey("side-menu").prop("open"), "true");
  h.settle();
}

// Help Center goes to the openExternal hook under the web host, closes the menu and keeps the
// path. Wallet is pushed (depth 2), while Files becomes the new root (depth 1).
TEST(AppRoot, TheSideMenuShowsTheUserAndItsItemsLeadWhereTheyShould) {
  Harness h;
  h.settings.webHost = "web.tessary.test";
  h.signIn("bob");
  h.store->setLocalUserData("has_digital_id", true);
  h.open("/timeline");
  h.ui.byKey("bottom-menu").byKey("menu").tap();
  auto menu = h.ui.byKey("side-menu");
  EXPECT_EQ(menu.prop("open"), "true");
  EXPECT_EQ(menu.byKey("full-name").text(), "Bob J. Baker");
  EXPECT_EQ(menu.byKey("username").text(), "@bob");
  EXPECT_TRUE(menu.has("digital-id-marker"));
  EXPECT_EQ(menu.byKey("menu-items").childTexts(),
            (std::vector<std::string>{"Digital ID", "Wallet", "Files", "Marketplace", "Digital market", "Specialists",
                                      "Bookmarks", "Contacts", "Scan QR", "Help Center", "Privacy Policy", "Settings",
                                      "Notifications", " About   v2.2.15-dev", "Feedback", "Logout", "Test"}));

  menu.byText("Help Center").tap();
  EXPECT_EQ(h.openedExternally, (std::vector<std::string>{"https://web.tessary.test/help-center"}));
  EXPECT_FALSE(h.ui.has("side-menu"));
  EXPECT_EQ(h.path(), "/timeline");

  h.ui.byKey("bottom-menu").byKey("menu").tap();
  h.ui.byKey("side-menu").byText("Wallet").tap();
  EXPECT_EQ(h.path(), "/wallet");
  EXPECT_EQ(h.root().router().depth(), 2u);
  h.ui.byKey("bottom-menu").byKey("menu").tap();
  h.ui.byKey("side-menu").byText("Files").tap();
  EXPECT_EQ(h.path(), "/files");
  EXPECT_EQ(h.root().router().depth(), 1u);
  h.settle();
}

TEST(AppRoot, TheBottomMenuShowsCountersAndFollowsTheSettingsSwitches) {
  Harness h;
  h.signIn("alice");
  h.open("/timeline");
  EXPECT_EQ(tabKeys(h), (std::vector<std::string>{"menu", "timeline", "events", "chats", "blogs", "calls"}));
  EXPECT_EQ(h.ui.byKey("bottom-menu").byKey("chats").badge(), "");
  // The counters fetched at the start land first: they would replace the ones set below.
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo("/api-general/counters/v1/get/all/").size() == 1; }));
  h.settle();

  // The counters store's change redraws the root: non-zero counts show as badges, and a 0 shows
  // none.
  h.root().shared().countersStore.updateCounters(json::parse(R"({"chats":3,"calls":1,"events":0})").as_object());
  h.ui.runUntilIdle();
  EXPECT_EQ(h.ui.byKey("bottom-menu").byKey("chats").badge(), "3");
  EXPECT_EQ(h.ui.byKey("bottom-menu").byKey("calls").badge(), "1");
  EXPECT_EQ(h.ui.byKey("bottom-menu").byKey("events").badge(), "");

  auto& bus = h.root().shared().eventBus;
  // The two events swap the "blogs" and "calls" tabs for "moments" and "contacts".
  bus.emit(kCallsWithContactsEvent, true);
  bus.emit(kMomentsWithBlogsEvent, true);
  h.ui.runUntilIdle();
  EXPECT_EQ(tabKeys(h), (std::vector<std::string>{"menu", "timeline", "events", "chats", "moments", "contacts"}));

  // A tab tap from a pushed screen makes the tab's address the new root, at depth 1.
  h.root().push("/wallet");
  h.ui.byKey("bottom-menu").byKey("chats").tap();
  EXPECT_EQ(h.path(), "/chats");
  EXPECT_EQ(h.root().router().depth(), 1u);
  // The menus of screens that are gone no longer listen.
  EXPECT_EQ(bus.handlers(kCallsWithContactsEvent), 1u);
  h.settle();
}

// handleGoBack pops while there is history. At the root it uses the recorded back address, or else
// the path's first segment: "/chats/chat/12/details" leads to "/chats".
TEST(AppRoot, GoingBackReturnsToThePreviousScreenOrTheFirstSegmentAsTheNewRoot) {
  Harness h;
  h.signIn("alice");
  h.open("/chats/chat/12/details");
  h.root().push("/chats/chat/12/details/polls");
  h.root().handleGoBack();
  EXPECT_EQ(h.path(), "/chats/chat/12/details");
  h.root().handleGoBack();
  EXPECT_EQ(h.path(), "/chats");
  EXPECT_EQ(h.root().router().depth(), 1u);

  // A replaced screen keeps the address recorded before it.
  h.root().push("/wallet");
  h.root().setRoot("/wallet/transactions-history");
  h.root().handleGoBack();
  EXPECT_EQ(h.path(), "/chats");
  h.settle();
}

TEST(AppRoot, APendingLinkReplacesTheScreenAtOnce) {
  Harness h;
  h.signIn("alice");
  h.open("/timeline");
  // The link is taken at once through pushLink's redirect into replace(), and it is no longer
  // pending afterwards.
  h.root().shared().pushLink.setPnLink("/chats/chat/4");
  EXPECT_EQ(h.path(), "/chats/chat/4");
  EXPECT_FALSE(h.root().shared().pushLink.pnLink());
  h.settle();
}

// An unmatched address keeps its path and renders only the "no-screen" page, without a bottom
// menu.
TEST(AppRoot, AnAddressWithoutARouteShowsNoScreen) {
  Harness h;
  h.signIn("alice");
  h.open("/nowhere/at/all");
  EXPECT_EQ(h.path(), "/nowhere/at/all");
  EXPECT_TRUE(h.ui.has("no-screen"));
  EXPECT_FALSE(h.ui.has("bottom-menu"));
  h.settle();
}

}  // namespace
}  // namespace app
