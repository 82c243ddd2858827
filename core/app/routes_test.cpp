/*
 * Tests the routes table and address handling with case tables: matching by name with decoded
 * parameters, addresses that must match nothing, the table's redirects, sign-in flags and size,
 * Location parsing, and the choice of default language from the system's list.
 */
#include "core/app/routes.hpp"

#include <gtest/gtest.h>

#include "core/app/default_settings.hpp"

namespace app {
namespace {

TEST(Routes, AddressesFindTheirRouteWithParametersAndTrailingSlashesIgnored) {
  struct Case {
    const char* path;
    const char* name;
    RouteParams params;
  };
  const Case cases[] = {
      {"/login", "Login", {}},
      {"/login/", "Login", {}},
      {"/chats/chat/12", "Chat", {{"chat_id", "12"}}},
      {"/chats/chat/12/", "Chat", {{"chat_id", "12"}}},
      {"/chats/chat/12/details/polls", "ChatPolls", {{"chat_id", "12"}}},
      {"/blogs/blog/5/post/7", "BlogPost", {{"blog_id", "5"}, {"post_id", "7"}}},
      {"/user/bob%20smith", "User", {{"username", "bob smith"}}},
      {"/user/bob/digital-id", "UserDID", {{"username", "bob"}}},
      {"/marketplace/specialists-category", "SpecialistsCategory", {}},
      // A written segment wins over a parameter in the same place.
      {"/marketplace/specialists/search", "SpecialistsCategorySearch", {}},
      {"/marketplace/specialists/plumbers", "Specialists", {{"category", "plumbers"}}},
      {"/user/specialist-card/bob", "SpecialistCard", {{"username", "bob"}}},
      {"/", "", {}},
  };
  for (const auto& c : cases) {
    auto match = matchRoute(c.path);
    ASSERT_TRUE(match) << c.path;
    EXPECT_EQ(match->record->name, c.name) << c.path;
    EXPECT_EQ(match->params, c.params) << c.path;
  }
}

TEST(Routes, AddressesWithoutARouteMatchNothing) {
  // These miss for distinct reasons: an empty path, no leading "/", one segment short, an empty
  // parameter, an extra segment, and a missing post id.
  for (const char* path : {"", "login", "/nowhere", "/chats/chat", "/chats/chat//details", "/chats/chat/12/other",
                           "/blogs/blog/5/post"})
    EXPECT_FALSE(matchRoute(path)) << path;
}

TEST(Routes, TheTableKeepsItsRedirectsAndSignInFlags) {
  EXPECT_EQ(matchRoute("/")->record->redirect, "/splash");
  EXPECT_EQ(matchRoute("/onboarding")->record->redirect, "/onboarding/welcome");
  for (const char* open : {"/login", "/register", "/out"}) EXPECT_FALSE(matchRoute(open)->record->requiresAuth) << open;
  for (const char* closed : {"/splash", "/timeline", "/logout", "/scan-qr", "/chats/chat/1"})
    EXPECT_TRUE(matchRoute(closed)->record->requiresAuth) << closed;
  // The exact count means adding or removing a route must update this number.
  EXPECT_EQ(routes().size(), 91u);
}

TEST(Location, SplitsAnAddressAndDecodesQueryValues) {
  // queryValue decodes "%40" to "@" and "+" to a space, while query and fullPath keep the raw
  // text.
  auto location = Location::parse("/calls/call?from=bob%40x&video=1&name=a+b#top");
  EXPECT_EQ(location.path, "/calls/call");
  EXPECT_EQ(location.query, "from=bob%40x&video=1&name=a+b");
  EXPECT_EQ(location.fragment, "top");
  EXPECT_EQ(location.fullPath(), "/calls/call?from=bob%40x&video=1&name=a+b#top");
  EXPECT_EQ(location.queryValue("from"), "bob@x");
  EXPECT_EQ(location.queryValue("name"), "a b");
  EXPECT_FALSE(location.queryValue("missing"));
  EXPECT_EQ(Location::parse("/chats").fullPath(), "/chats");
}

TEST(DefaultSettings, LanguageIsTheFirstKnownOneTheSystemListsExactly) {
  struct Case {
    std::vector<std::string> system;
    const char* language;
  };
  const Case cases[] = {
      {{"fr", "de"}, "de"},          // the order of the known list decides, not the system's
      {{"en-US", "en"}, "en"},
      {{"en-US", "pt-BR"}, "auto"},  // only exact entries count
      {{}, "auto"},
      {{"ru", "xx"}, "ru"},
  };
  for (const auto& c : cases) EXPECT_EQ(defaultLanguage(c.system), c.language);
}

}  // namespace
}  // namespace app
