/*
 * Drives the registration screen through the test harness, checking how typed fields are
 * rewritten, which forms are refused before any request, the texts of rejected requests, the
 * bodies sent to the register, resend and confirm paths, and the way from a confirmed code to the
 * onboarding. Each fixture test starts on "/register"; the table test builds a fresh harness per
 * case, so each case starts on the form with no toasts. Requests are read back from the service's
 * log and parsed as JSON objects.
 */
#include "account/register_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <boost/json/parse.hpp>

#include "account/screens.hpp"
#include "account/session_start.hpp"
#include "core/app/testing/harness.hpp"

namespace account {
namespace {

using app::testing::Harness;

// The account's screens, and stand-ins for the screens a sign-in lands on in the full application.
void withLandings(app::ScreenRegistry& registry) {
  addScreens(registry);
  app::testing::addLandingStandIns(registry);
}
namespace json = boost::json;

// The three service paths whose logged requests the tests read back; register sends the form,
// resend and confirm act on the code step.
constexpr const char* kRegister = "/api-general/auth/v1/register/";
constexpr const char* kResend = "/api-general/auth/v1/register/resend/";
constexpr const char* kConfirm = "/api-general/auth/v1/register/confirm/";

// Looks through every toast shown so far, not only the latest, so a text counts even if others
// followed it.
bool toastShown(Harness& h, const std::string& text) {
  auto toasts = h.ui.toasts();
  return std::find(toasts.begin(), toasts.end(), text) != toasts.end();
}

// as_object throws when the body is valid JSON but not an object, which fails the test that reads
// it.
json::object body(const devservice::LoggedRequest& request) { return json::parse(request.body).as_object(); }

struct RegisterTest : ::testing::Test {
  RegisterTest() { h.open("/register"); }

  // Types both fields and taps "Send code" in one go; retyping replaces the field's value, so the
  // helper can be called again on the same form.
  void fill(const std::string& username, const std::string& contact) {
    h.ui.byKey("username").type(username);
    h.ui.byKey("contact").type(contact);
    h.ui.byKey("send-code").tap();
  }

  Harness h{withLandings};
};

TEST_F(RegisterTest, TheUserNameIsNormalisedAsItIsTyped) {
  h.ui.byKey("username").type("John Smith");
  // A space becomes an underscore, letters are lowered and the "@" prefix is kept; clearing the
  // field leaves only the "@".
  EXPECT_EQ(h.ui.byKey("username").prop("value"), "@john_smith");
  h.ui.byKey("username").type("");
  EXPECT_EQ(h.ui.byKey("username").prop("value"), "@");
}

TEST_F(RegisterTest, ShortNamesShowTheHintWhoseLinkRevealsTheInvitationField) {
  EXPECT_FALSE(h.ui.has("username-hint"));
  h.ui.byKey("username").type("@ab");
  EXPECT_TRUE(h.ui.has("username-hint"));
  EXPECT_EQ(h.ui.byKey("username-hint").allText(),
            " The username is required to be at least 3 characters or   use your invitation key  to avoid restriction ");
  h.ui.byKey("username").type("@abcd");
  EXPECT_FALSE(h.ui.has("username-hint"));
  // Back under three letters, the hint returns until the invitation field is opened, after which
  // the hint is hidden for good; the invitation is upper-cased as typed.
  h.ui.byKey("username").type("@ab");
  h.ui.byKey("show-invitation").tap();
  EXPECT_FALSE(h.ui.has("username-hint"));
  h.ui.byKey("invitation").type("welcome");
  EXPECT_EQ(h.ui.byKey("invitation").prop("value"), "WELCOME");
}

TEST_F(RegisterTest, FormsThatCannotBeSentAreRefusedBeforeAnyRequest) {
  fill("@newbie", "newbie");
  EXPECT_TRUE(toastShown(h, kInvalidContact));
  fill("@nb", "newbie@demo.tessary.test");
  EXPECT_TRUE(toastShown(h, kShortUsername));
  // Lets pending work finish, so an asynchronous request would have reached the log before it is
  // checked to be empty.
  h.settle();
  EXPECT_TRUE(h.requestsTo(kRegister).empty());
}

TEST(RegisterScreen, RejectedRegistrationsShowTheirTexts) {
  struct Case {
    const char* username;
    const char* contact;
    int failures;
    const char* text;
  };
  const Case cases[] = {
      {"@alice", "someone@demo.tessary.test", 0, "A user with that username already exists."},
      {"@newbie", "alice@demo.tessary.test", 0, "A user with this e-mail address already exists."},
      {"@newbie", "newbie@nowhere", 0, "Enter a valid email address."},
      {"@newbie", "+15550100001", 0, "A user with this phone number already exists."},
      {"@newbie", "newbie@demo.tessary.test", 10, kInternalError},
  };
  for (const auto& c : cases) {
    Harness h(withLandings);
    h.open("/register");
    // Makes the register path answer 500 for the given number of calls, so that case ends in the
    // internal-error text instead of a rejection.
    if (c.failures) h.service.failPath(kRegister, 500, c.failures);
    h.ui.byKey("username").type(c.username);
    h.ui.byKey("contact").type(c.contact);
    h.ui.byKey("send-code").tap();
    ASSERT_TRUE(h.waitFor([&] { return !h.ui.toasts().empty(); })) << c.contact;
    // Exactly one toast: the service's rejection text for that field, with the screen still on the
    // form.
    EXPECT_EQ(h.ui.toasts(), std::vector<std::string>{c.text}) << c.contact;
    EXPECT_TRUE(h.ui.has("form-step"));
  }
}

TEST_F(RegisterTest, AnInvitationCodeIsSentOnlyFromThreeCharactersOn) {
  h.ui.byKey("username").type("@ab");
  h.ui.byKey("show-invitation").tap();
  // "WE" is under three characters, so the first request below must carry no access_code even
  // though the field is open.
  h.ui.byKey("invitation").type("WE");
  h.ui.byKey("username").type("@abc");
  fill("@abc", "abc@demo.tessary.test");
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(kRegister).size() == 1; }));
  h.settle();
  auto first = body(h.requestsTo(kRegister)[0]);
  EXPECT_FALSE(first.contains("access_code"));
  // The user name goes without its "@", and an e-mail contact is sent as main_email with no
  // main_phone.
  EXPECT_EQ(first.at("username"), "abc");
  EXPECT_EQ(first.at("main_email"), "abc@demo.tessary.test");
  EXPECT_FALSE(first.contains("main_phone"));

  Harness invited(addScreens);
  invited.open("/register");
  invited.ui.byKey("username").type("@ab");
  invited.ui.byKey("show-invitation").tap();
  // "welcome" becomes "WELCOME" and is sent as access_code; a contact typed as a phone number goes
  // as main_phone.
  invited.ui.byKey("invitation").type("welcome");
  invited.ui.byKey("username").type("@abd");
  invited.ui.byKey("contact").type("+15550100077");
  invited.ui.byKey("send-code").tap();
  ASSERT_TRUE(invited.waitFor([&] { return invited.ui.has("code-step"); }));
  auto second = body(invited.requestsTo(kRegister)[0]);
  EXPECT_EQ(second.at("access_code"), "WELCOME");
  EXPECT_EQ(second.at("main_phone"), "+15550100077");
}

TEST_F(RegisterTest, ANewUserConfirmsTheCodeAndGoesToTheOnboarding) {
  const std::string email = "newbie@demo.tessary.test";
  // "New Bie" becomes "@new_bie"; the stored user name checked at the end is "new_bie".
  fill("New Bie", email);
  ASSERT_TRUE(h.waitFor([&] { return h.ui.has("code-step"); }));
  // The resend countdown starts at 30 seconds as soon as the code step appears.
  EXPECT_EQ(h.ui.byKey("resend-code").text(), "Resend code (30s) ");

  // The code field upper-cases its input, so "nope12" is sent as "NOPE12" and rejected with the
  // invalid-code toast.
  h.ui.byKey("code").type("nope12");
  EXPECT_EQ(h.ui.byKey("code").prop("value"), "NOPE12");
  h.ui.byKey("register").tap();
  ASSERT_TRUE(h.waitFor([&] { return toastShown(h, kInvalidCode); }));
  EXPECT_TRUE(h.ui.has("code-step"));

  // Moving the client's clock past the full 30 seconds ends the countdown and enables "Resend
  // code".
  h.advance(base::Millis(30000));
  h.ui.byKey("resend-code").tap();
  // Two codes in the inbox: the first sent by register, the second by the resend.
  ASSERT_TRUE(h.waitFor([&] { return h.identity.inbox().size() == 2; }));
  h.settle();
  // The resend restarts the countdown from 30.
  EXPECT_EQ(h.ui.byKey("resend-code").text(), "Resend code (30s) ");
  const auto resentId = body(h.requestsTo(kResend)[0]).at("verify_id");
  // The resend carries the verify id the first confirmation used.
  EXPECT_EQ(resentId, body(h.requestsTo(kConfirm)[0]).at("verify_id"));

  // The latest code the service issued for this address, the one from the resend.
  h.ui.byKey("code").type(*h.identity.lastCodeFor(email));
  h.ui.byKey("register").tap();
  ASSERT_TRUE(h.waitFor([&] { return h.path() == "/onboarding/welcome"; })) << h.path();
  auto confirmation = body(h.requestsTo(kConfirm).back());
  // The final confirmation carries a different id from the one the resend sent.
  EXPECT_NE(confirmation.at("verify_id"), resentId) << "the resend's new id is the one confirmed";
  // The confirmation asks for a session but sends no session name.
  EXPECT_TRUE(confirmation.contains("session"));
  EXPECT_FALSE(confirmation.contains("session_name"));
  EXPECT_EQ(h.userText("username"), "new_bie");
  // A successful confirmation leaves a non-empty access token for the new user.
  EXPECT_NE(h.userText("access_token"), "");
  h.settle();
}

TEST_F(RegisterTest, AlreadyHaveAnAccountReturnsToTheSignIn) {
  h.ui.byKey("to-login").tap();
  EXPECT_EQ(h.path(), "/login");
  h.settle();
}

}  // namespace
}  // namespace account
