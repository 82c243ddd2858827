/*
 * Tests getProfileInfo through the test harness: each case runs the load on the UI context to
 * completion, then checks which requests the service saw and what the local store holds.
 */
#include "account/account_record.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>

#include "core/api/request_error.hpp"
#include "core/app/testing/harness.hpp"

namespace account {
namespace {

using app::testing::Harness;

// The path under which the harness records accountInfo's requests, and which the failure test
// makes fail.
constexpr const char* kInfo = "/api-general/account/v1/info/";

// Runs the load to its end; answers the failure it ended with, if any.
std::exception_ptr load(Harness& h) {
  bool done = false;
  std::exception_ptr failure;
  // The completion handler receives the exception that ended the coroutine, or null, so a throw
  // from getProfileInfo reaches the test as a value.
  asio::co_spawn(h.ui.context(), getProfileInfo(*h.store), [&](std::exception_ptr error) {
    done = true;
    failure = error;
  });
  // If the wait ends without the handler having run, the test fails here and the returned failure
  // is empty.
  EXPECT_TRUE(h.waitFor([&] { return done; }));
  return failure;
}

TEST(AccountRecord, WithoutATokenNothingIsAskedOrStored) {
  Harness h;
  EXPECT_FALSE(load(h));
  EXPECT_TRUE(h.requestsTo(kInfo).empty());
  EXPECT_FALSE(h.store->getLocalUserData("username"));
}

TEST(AccountRecord, TheRecordIsCopiedIntoTheStoreFieldByField) {
  Harness h;
  // Only these three fields are changed from the demo user; the rest of the expected values come
  // from it.
  auto profile = devservice::Identity::demoUsers()[1];
  profile.username = "dora";
  profile.showedOnboarding = false;
  profile.avatar = "https://files.test/dora.webp";
  h.identity.addUser(profile);
  auto tokens = h.service.seedUser("dora");
  // A stored string access token is what lets getProfileInfo send its request at all.
  h.store->setLocalUserData("access_token", boost::json::string(tokens.access));
  h.store->setLocalUserData("refresh_token", boost::json::string(tokens.refresh));

  EXPECT_FALSE(load(h));
  ASSERT_EQ(h.requestsTo(kInfo).size(), 1u);
  EXPECT_EQ(h.userText("username"), "dora");
  EXPECT_EQ(h.userText("avatar"), "https://files.test/dora.webp");
  EXPECT_EQ(h.userText("first_name"), "Bob");
  EXPECT_EQ(h.userText("third_name"), "J.");
  EXPECT_EQ(h.userText("week_start"), "Sunday");
  EXPECT_EQ(h.store->getLocalUserData("is_specialist"), boost::json::value(true));
  // Stored as false, which every getter reads back as missing: the sign-in then goes to onboarding.
  EXPECT_FALSE(h.store->getLocalUserData("showed_onboarding"));
  EXPECT_EQ(h.store->encryptedStore().get("localUserData")->at("showed_onboarding"), boost::json::value(false));
}

TEST(AccountRecord, AFailedLoadGoesToTheCallerAndLeavesTheStoredFields) {
  Harness h;
  h.signIn("alice");
  h.store->setLocalUserData("first_name", "Kept");
  h.service.failPath(kInfo, 404, 1);
  auto failure = load(h);
  ASSERT_TRUE(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const api::RequestError& error) {
    EXPECT_EQ(error.status(), 404);
  }
  EXPECT_EQ(h.userText("first_name"), "Kept");
}

}  // namespace
}  // namespace account
