/*
 * The fixture signs alice in, fills several store sections with records, opens "/timeline" and
 * pushes "/logout" on top. The tests then check three outcomes: a successful sign-out empties the
 * store and reloads at "/login"; a failed one changes nothing; and "Naah, just kidding" pops back
 * to "/timeline".
 */
#include "account/logout_screen.hpp"

#include <gtest/gtest.h>

#include "account/screens.hpp"
#include "core/app/testing/harness.hpp"

namespace account {
namespace {

using app::testing::Harness;

constexpr const char* kLogout = "/api-general/auth/v1/logout/";

struct LogoutTest : ::testing::Test {
  LogoutTest() {
    h.signIn("alice");
    // One record per store section, so the wipe can be checked across all of them.
    h.store->setLocalSettingsData("theme", "dark");
    h.store->setLocalContactList("tessary", boost::json::array{"bob"});
    h.store->setLocalAppCache("tags", boost::json::array{"news"});
    h.store->setLocalFilesAttachments("attachmentsLocal", "[{\"id\":1}]");
    h.store->setLocalAttachmentsFilesChunk("attachmentsChunkLocal", "{}");
    h.open("/timeline");
    h.root().push("/logout");
    h.ui.runUntilIdle();
  }

  Harness h{addScreens};
};

TEST_F(LogoutTest, SigningOutDeletesEveryRecordAndStartsThePageOverAtTheSignIn) {
  EXPECT_TRUE(h.ui.has(" Oh no! You're leaving... "));
  EXPECT_TRUE(h.ui.has(" Are you sure? "));
  h.ui.byText("Yes, log me out").tap();
  ASSERT_TRUE(h.waitFor([&] { return !h.reloads.empty(); }));
  EXPECT_EQ(h.reloads, std::vector<std::string>{"/login"});
  EXPECT_EQ(h.requestsTo(kLogout).size(), 1u);
  EXPECT_EQ(h.path(), "/login");
  EXPECT_EQ(h.root().router().depth(), 1u);
  // The new page's mount writes its default settings again; nothing else is left.
  auto keys = h.store->plainStore().keys();
  // Only the settings key, rewritten by the new page's mount, may remain.
  EXPECT_EQ(keys, std::vector<std::string>{"localSettingsData"});
  EXPECT_FALSE(h.store->getLocalUserData("access_token"));
  EXPECT_FALSE(h.store->getLocalSettingsData("debugModeValue"));
  h.settle();
}

TEST_F(LogoutTest, AFailedLogoutDeletesNothingAndStays) {
  h.service.failPath(kLogout, 500, 10);
  h.ui.byText("Yes, log me out").tap();
  // The test waits for the fourth recorded request before settling.
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(kLogout).size() == 4; }));
  h.settle();
  EXPECT_TRUE(h.reloads.empty());
  EXPECT_EQ(h.path(), "/logout");
  EXPECT_NE(h.userText("access_token"), "");
  EXPECT_TRUE(h.store->getLocalFilesAttachments("attachmentsLocal"));
  // The button label is back without a spinner, ready to be tapped again.
  EXPECT_EQ(h.ui.byKey("log-me-out").text(), "Yes, log me out");
}

TEST_F(LogoutTest, NaahJustKiddingGoesBack) {
  h.ui.byText("Naah, just kidding").tap();
  // Going back pops to the screen underneath, "/timeline".
  EXPECT_EQ(h.path(), "/timeline");
  h.settle();
}

}  // namespace
}  // namespace account
