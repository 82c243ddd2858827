/*
 * These tests drive the sign-in screen through a `Harness`: they open "/login", type into and tap
 * elements found by key, then wait for a condition. They then check what the service double
 * recorded, the toasts shown, the current path and the stored user fields. `LoginTest` opens
 * "/login" in its constructor and adds helpers for the two steps: asking for a code, then
 * confirming it. Tests that need a clean slate for each case build a fresh `Harness` inside their
 * loop, so request counts and inboxes start at zero.
 */
#include "account/login_screen.hpp"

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

// Service paths whose recorded requests the tests count and inspect; `kAlice` is both a contact to
// type and the lower-case value expected on the wire.
constexpr const char* kLoginEmail = "/api-general/auth/v1/login-email/";
constexpr const char* kLoginPhone = "/api-general/auth/v1/login-phone/";
constexpr const char* kConfirmEmail = "/api-general/auth/v1/login-email/confirm/";
constexpr const char* kAlice = "alice@demo.tessary.test";

// Membership, not equality, so unrelated toasts shown at the same time do not fail the check.
bool toastShown(Harness& h, const std::string& text) {
  auto toasts = h.ui.toasts();
  return std::find(toasts.begin(), toasts.end(), text) != toasts.end();
}

// `as_object` throws when the body is not a JSON object, which fails the test. A missing or
// non-string field yields "(absent)", so comparisons still print something readable.
std::string sent(const devservice::LoggedRequest& request, const char* field) {
  auto body = json::parse(request.body).as_object();
  auto* value = body.if_contains(field);
  return value && value->is_string() ? std::string(value->get_string()) : std::string("(absent)");
}

struct LoginTest : ::testing::Test {
  // `h` is a member, so it is fully built before this body runs and can already open the screen.
  LoginTest() { h.open("/login"); }

  void askForCode(const std::string& contact) {
    h.ui.byKey("contact").type(contact);
    h.ui.byKey("send-code").tap();
  }
  // Asks for a code and waits for the code step.
  void reachCodeStep(const std::string& contact) {
    askForCode(contact);
    // On failure the UI dump is printed, so the screen's actual state is visible in the log.
    ASSERT_TRUE(h.waitFor([&] { return h.ui.has("code-step"); })) << h.ui.dump();
  }
  void confirm(const std::string& code) {
    h.ui.byKey("code").type(code);
    h.ui.byKey("log-in").tap();
  }

  Harness h{withLandings};
};

// The mixed-case address must be sent as `kAlice`, all lower case, while the phone number goes out
// character for character.
TEST(LoginScreen, EMailAddressesGoInLowerCaseAndPhoneNumbersAsTyped) {
  struct Case {
    const char* typed;
    const char* path;
    const char* data;
  };
  const Case cases[] = {
      {"Alice@Demo.Tessary.TEST", kLoginEmail, kAlice},
      {"+15550100001", kLoginPhone, "+15550100001"},
  };
  for (const auto& c : cases) {
    // A new harness per case, so `requestsTo(c.path)` sees only this case's single request.
    Harness h(withLandings);
    h.open("/login");
    h.ui.byKey("contact").type(c.typed);
    h.ui.byKey("send-code").tap();
    ASSERT_TRUE(h.waitFor([&] { return h.ui.has("code-step"); })) << c.typed;
    ASSERT_EQ(h.requestsTo(c.path).size(), 1u);
    EXPECT_EQ(sent(h.requestsTo(c.path)[0], "data"), c.data);
    // Lets pending work finish before the harness is destroyed at the end of the iteration.
    h.settle();
  }
}

TEST_F(LoginTest, InputThatIsNeitherAddressNorNumberIsRefusedBeforeAnyRequest) {
  // Each input, including the empty string and a number without a leading '+', must raise
  // `kEnterContact` at once.
  for (const char* typed : {"+123456789", "+12345678901a", "alice", "", "15550100001"}) {
    askForCode(typed);
    EXPECT_TRUE(toastShown(h, kEnterContact)) << typed;
  }
  // Only after everything has settled is it certain that neither path was ever called and the
  // contact step is still shown.
  h.settle();
  EXPECT_TRUE(h.requestsTo(kLoginEmail).empty());
  EXPECT_TRUE(h.requestsTo(kLoginPhone).empty());
  EXPECT_TRUE(h.ui.has("contact-step"));
}

TEST(LoginScreen, RejectedCodeRequestsShowTheirTexts) {
  struct Case {
    const char* typed;
    int failures;  // injected 500s on the path
    const char* text;
  };
  // Overlong input is sent as any other and refused by the service.
  static const std::string overlong = [] {
    // 100002 characters: 100000 'a', then '@' at index 100000 and 'x' at index 100001, so the text
    // has the shape of an address.
    std::string text(100002, 'a');
    text[100000] = '@';
    text[100001] = 'x';
    return text;
  }();
  const Case cases[] = {
      {"nobody@demo.tessary.test", 0, kNoEmailUser},
      {"+15559999999", 0, kNoPhoneUser},
      {"not-an@address", 0, "Enter a valid email address."},
      {"+1555010000100000", 0, "Enter a valid phone number."},
      {kAlice, 10, kInternalError},
      {"+15550100001", 10, kInternalError},
      {overlong.c_str(), 0, "Enter a valid email address."},
  };
  for (const auto& c : cases) {
    Harness h(withLandings);
    h.open("/login");
    // The injected 500s go to the phone path when the typed text starts with '+', otherwise to the
    // email path.
    if (c.failures) h.service.failPath(c.typed[0] == '+' ? kLoginPhone : kLoginEmail, 500, c.failures);
    h.ui.byKey("contact").type(c.typed);
    h.ui.byKey("send-code").tap();
    // Only the first 40 characters go into failure messages, so the overlong case does not flood
    // the output.
    const auto shown = std::string(c.typed).substr(0, 40);
    ASSERT_TRUE(h.waitFor([&] { return !h.ui.toasts().empty(); })) << shown;
    // Vector equality: exactly one toast, with the expected text.
    EXPECT_EQ(h.ui.toasts(), std::vector<std::string>{c.text}) << shown;
    EXPECT_TRUE(h.ui.has("contact-step"));
    // The padded label with no spinner shows that the button is back at rest.
    EXPECT_EQ(h.ui.byKey("send-code").text(), " Send code ");
  }
}

TEST_F(LoginTest, TheSendActionShowsASpinnerWhileItsRequestRuns) {
  // A 300 ms delay keeps the request pending, so the spinner and disabled state can be seen right
  // after the tap.
  h.service.delayPath(kLoginEmail, std::chrono::milliseconds(300));
  askForCode(kAlice);
  EXPECT_TRUE(h.ui.byKey("send-code").has("spinner"));
  EXPECT_TRUE(h.ui.byKey("send-code").disabled());
  ASSERT_TRUE(h.waitFor([&] { return h.ui.has("code-step"); }));
}

TEST_F(LoginTest, ResendWaitsThirtySecondsCountedOnTheClock) {
  reachCodeStep(kAlice);
  auto resend = [&] { return h.ui.byKey("resend-code"); };
  EXPECT_EQ(resend().text(), "Resend code (30s) ");
  EXPECT_TRUE(resend().disabled());
  // The countdown follows the harness clock. After 1000 ms it shows 29 s, after another 28000 ms
  // it shows 1 s, and the final 1000 ms completes 30 s, which ends it.
  h.advance(base::Millis(1000));
  EXPECT_EQ(resend().text(), "Resend code (29s) ");
  h.advance(base::Millis(28000));
  EXPECT_EQ(resend().text(), "Resend code (1s) ");
  EXPECT_TRUE(resend().disabled());
  h.advance(base::Millis(1000));
  EXPECT_EQ(resend().text(), "Resend code");
  EXPECT_FALSE(resend().disabled());

  // Tapping restarts the countdown at once, before the second request completes.
  resend().tap();
  EXPECT_EQ(resend().text(), "Resend code (30s) ");
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(kLoginEmail).size() == 2; }));
  // Two inbox entries show that the resend really produced a second code.
  ASSERT_TRUE(h.waitFor([&] { return h.identity.inbox().size() == 2; }));
  h.settle();
  // The clock was not advanced after the resend, so the new 30-second wait still blocks the
  // button.
  EXPECT_TRUE(resend().disabled());
  EXPECT_TRUE(h.ui.has("code-step"));
}

TEST_F(LoginTest, TheCodeIsShownInUpperCaseAndSentTrimmed) {
  reachCodeStep(kAlice);
  auto code = *h.identity.lastCodeFor(kAlice);
  std::string typed = "  ";
  // The cast to `unsigned char` keeps `tolower` defined for every byte value.
  for (char c : code) typed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  typed += " ";
  h.ui.byKey("code").type(typed);
  // The field upper-cases what is typed but keeps the spaces; trimming happens only in the
  // request.
  EXPECT_EQ(h.ui.byKey("code").prop("value"), "  " + code + " ");
  h.ui.byKey("log-in").tap();
  ASSERT_TRUE(h.waitFor([&] { return h.path() == "/timeline"; }));
  EXPECT_EQ(sent(h.requestsTo(kConfirmEmail)[0], "verify_token"), code);
  h.settle();
}

TEST_F(LoginTest, AWrongCodeKeepsTheCodeStepAndTheSpinnerGoesOffTwoSecondsLater) {
  reachCodeStep(kAlice);
  confirm("WRONG1");
  ASSERT_TRUE(h.waitFor([&] { return toastShown(h, kIncorrectCode); }));
  h.settle();
  EXPECT_TRUE(h.ui.has("code-step"));
  EXPECT_TRUE(h.ui.byKey("log-in").has("spinner"));
  // The spinner outlasts the failure by exactly 2000 ms: it is still on at 1999 ms and off after
  // one more millisecond.
  h.advance(base::Millis(1999));
  EXPECT_TRUE(h.ui.byKey("log-in").has("spinner"));
  h.advance(base::Millis(1));
  EXPECT_EQ(h.ui.byKey("log-in").text(), " Log in ");
  // A wrong code stores no token.
  EXPECT_EQ(h.userText("access_token"), "");
}

TEST_F(LoginTest, AServerFailureOnConfirmationShowsTheInternalErrorText) {
  reachCodeStep(kAlice);
  // Ten failures are queued so the confirmation fails however often it is sent.
  h.service.failPath(kConfirmEmail, 500, 10);
  confirm(*h.identity.lastCodeFor(kAlice));
  ASSERT_TRUE(h.waitFor([&] { return toastShown(h, kInternalError); }));
  EXPECT_TRUE(h.ui.has("code-step"));
}

TEST_F(LoginTest, TwoConfirmationsSendDifferentSessionNamesForTheSameDevice) {
  reachCodeStep(kAlice);
  confirm("WRONG1");
  ASSERT_TRUE(h.waitFor([&] { return toastShown(h, kIncorrectCode); }));
  // Waits out the spinner from the first attempt so that `log-in` can be tapped again.
  h.advance(kSpinnerAfterLogIn);
  confirm(*h.identity.lastCodeFor(kAlice));
  ASSERT_TRUE(h.waitFor([&] { return h.path() == "/timeline"; }));
  auto confirmations = h.requestsTo(kConfirmEmail);
  ASSERT_EQ(confirmations.size(), 2u);
  // Each confirmation carries its own session name, while `device_id` stays the same. The device
  // ends with "_web_" followed by the user agent, and the second session name ends with "_"
  // followed by the device.
  EXPECT_NE(sent(confirmations[0], "session_name"), sent(confirmations[1], "session_name"));
  auto device = sent(confirmations[0], "device_id");
  EXPECT_EQ(device, sent(confirmations[1], "device_id"));
  EXPECT_TRUE(device.ends_with("_web_X11; Linux x86_64")) << device;
  EXPECT_TRUE(sent(confirmations[1], "session_name").ends_with("_" + device));
  h.settle();
}

// Without the timeline and the onboarding in this version, both land on the chats.
TEST(LoginScreen, ASuccessfulSignInStoresTheSessionAndGoesOnByOnboarding) {
  struct Case {
    bool onboarded;
    bool landings;
    const char* path;
  };
  const Case cases[] = {
      {true, true, "/timeline"}, {false, true, "/onboarding/welcome"}, {true, false, "/chats"}, {false, false, "/chats"}};
  for (const auto& c : cases) {
    Harness h(c.landings ? withLandings : addScreens);
    // A copy of the first demo user with a new username, email and phone. The first name is not
    // changed, which is why "Alice" is expected below.
    auto profile = devservice::Identity::demoUsers()[0];
    profile.username = "erin";
    profile.mainEmail = "erin@demo.tessary.test";
    profile.mainPhone = "+15550100009";
    profile.showedOnboarding = c.onboarded;
    h.identity.addUser(profile);
    h.open("/login");
    h.ui.byKey("contact").type("+15550100009");
    h.ui.byKey("send-code").tap();
    ASSERT_TRUE(h.waitFor([&] { return h.ui.has("code-step"); }));
    h.ui.byKey("code").type(*h.identity.lastCodeFor("+15550100009"));
    h.ui.byKey("log-in").tap();
    ASSERT_TRUE(h.waitFor([&] { return h.path() == c.path; })) << h.path();
    EXPECT_NE(h.userText("access_token"), "");
    EXPECT_NE(h.userText("refresh_token"), "");
    EXPECT_EQ(h.userText("username"), "erin");
    EXPECT_EQ(h.userText("first_name"), "Alice");
    // Depth 1 means the landing replaced the root rather than being pushed on top of "/login".
    EXPECT_EQ(h.root().router().depth(), 1u);
    h.settle();
  }
}

TEST_F(LoginTest, SigningInGoesLiveAtOnceAndSigningOutEndsIt) {
  // A read personal chat, so the badge only counts what is posted after sign-in.
  const auto chat = h.messaging.seedPersonalChat("alice", {.name = "with bob", .others = {"bob"}, .read = true});
  auto channels = [&](std::size_t open) {
    return h.service.channelSockets("counters") == open && h.service.channelSockets("call-intent") == open;
  };
  auto fetches = [&] { return h.requestsTo("/api-general/counters/v1/get/all/").size(); };
  auto chatsBadge = [&] { return h.ui.byKey("bottom-menu").byKey("chats").badge(); };
  // Before sign-in no counters fetch has run and no socket is open on either channel.
  h.settle();
  ASSERT_EQ(fetches(), 0u);
  ASSERT_TRUE(channels(0));

  reachCodeStep(kAlice);
  confirm(*h.identity.lastCodeFor(kAlice));
  ASSERT_TRUE(h.waitFor([&] { return h.path() == "/timeline"; }));
  // Signing in starts one counters fetch and opens exactly one socket per channel.
  ASSERT_TRUE(h.waitFor([&] { return fetches() == 1 && channels(1); }));
  // Notes reach a channel once it has authenticated as alice.
  ASSERT_TRUE(h.waitFor([&] { return h.service.pushTo("counters", "alice", "Authentication successful.") == 1; }));
  h.messaging.postMessage(chat, "bob", json::object{{"text", "welcome"}});
  EXPECT_TRUE(h.waitFor([&] { return chatsBadge() == "1"; }));

  // Pushes the logout screen directly and confirms it there; the recorded reload marks that the
  // sign-out completed.
  h.root().push("/logout");
  h.ui.runUntilIdle();
  h.ui.byText("Yes, log me out").tap();
  ASSERT_TRUE(h.waitFor([&] { return !h.reloads.empty(); }));
  EXPECT_TRUE(h.waitFor([&] { return channels(0); }));
  // Closing the sockets alone is not enough: the live service itself must have stopped.
  EXPECT_FALSE(h.root().live().running());
}

TEST_F(LoginTest, BackToLoginKeepsTheInputAndDontHaveAnAccountOpensRegistration) {
  reachCodeStep(kAlice);
  h.ui.byKey("back-to-login").tap();
  EXPECT_TRUE(h.ui.has("contact-step"));
  // Going back keeps what was typed in the contact field.
  EXPECT_EQ(h.ui.byKey("contact").prop("value"), kAlice);
  h.ui.byKey("to-register").tap();
  EXPECT_EQ(h.path(), "/register");
  // Registration replaces the root instead of being stacked on top of the sign-in.
  EXPECT_EQ(h.root().router().depth(), 1u);
  h.settle();
}

TEST(LoginScreen, AUserWithAStoredTokenLeavesForTheTimelineAtOnce) {
  Harness h(withLandings);
  // A stored token makes opening "/login" redirect at once, with no waiting.
  h.signIn("alice");
  h.open("/login");
  EXPECT_EQ(h.path(), "/timeline");
  h.settle();
}

TEST_F(LoginTest, TheQrPanelShowsEveryTextOfTheChannelItCanEncode) {
  // The QR channel is opened as soon as the screen shows, before the panel is tapped.
  ASSERT_TRUE(h.waitFor([&] { return h.service.channelSockets("qr-login") == 1; }));
  h.ui.byKey("scan-qr-login").tap();
  ASSERT_EQ(h.ui.modals().size(), 1u);
  auto panel = [&] { return h.ui.modals().front(); };
  EXPECT_TRUE(panel().has(" Login with QR code "));
  EXPECT_TRUE(panel().has(" Scan the QRCode from the device on which you are already logged in. "));
  EXPECT_TRUE(panel().has("qr-waiting"));

  h.service.push("qr-login", "qr-token-1");
  ASSERT_TRUE(h.waitFor([&] { return panel().has("qr-code"); }));
  auto code = panel().byKey("qr-code");
  // The image's alt text is the raw token, and its width is `kQrPanelPixels`.
  EXPECT_EQ(code.prop("alt"), "qr-token-1");
  EXPECT_EQ(code.prop("width"), "345px");
  EXPECT_TRUE(code.prop("src").starts_with("data:image/svg+xml;charset=utf-8,%3Csvg"));

  // The channel's own greeting and texts too long for a code leave the code as it is.
  h.service.push("qr-login", "Authentication successful.");
  // 8000 characters is more than a code can hold, so this push must leave the previous code in
  // place.
  h.service.push("qr-login", std::string(8000, 'z'));
  h.service.push("qr-login", "qr-token-2");
  // Only "qr-token-2" changes the picture; the two pushes before it are skipped.
  ASSERT_TRUE(h.waitFor([&] { return panel().byKey("qr-code").prop("alt") == "qr-token-2"; }));

  panel().byKey("close-qr").tap();
  EXPECT_TRUE(h.ui.modals().empty());
}

TEST_F(LoginTest, LeavingTheScreenClosesTheQrChannel) {
  ASSERT_TRUE(h.waitFor([&] { return h.service.channelSockets("qr-login") == 1; }));
  h.ui.byKey("to-register").tap();
  // Replacing the screen closes its QR socket.
  EXPECT_TRUE(h.waitFor([&] { return h.service.channelSockets("qr-login") == 0; }));
}

}  // namespace
}  // namespace account

namespace account {
namespace {

TEST(LoginScreen, AnswersWithoutAnIdOrWithoutTokensNeverSignAnyoneIn) {
  Harness h(withLandings);
  h.open("/login");
  // The double answers 200 with a body that has neither "verify_id" nor tokens.
  h.service.failPath(kLoginEmail, 200, 1);
  h.ui.byKey("contact").type(kAlice);
  h.ui.byKey("send-code").tap();
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(kLoginEmail).size() == 1; }));
  h.settle();
  EXPECT_TRUE(h.ui.has("contact-step"));
  EXPECT_TRUE(h.ui.toasts().empty());

  // The injected answer covered one request only, and the contact is still typed, so the second
  // tap reaches the code step.
  h.ui.byKey("send-code").tap();
  ASSERT_TRUE(h.waitFor([&] { return h.ui.has("code-step"); }));
  h.service.failPath(kConfirmEmail, 200, 1);
  h.ui.byKey("code").type(*h.identity.lastCodeFor(kAlice));
  h.ui.byKey("log-in").tap();
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(kConfirmEmail).size() == 1; }));
  h.settle();
  // A 200 answer without tokens leaves the user on the code step, with nothing stored.
  EXPECT_EQ(h.path(), "/login");
  EXPECT_TRUE(h.ui.has("code-step"));
  EXPECT_EQ(h.userText("access_token"), "");
  EXPECT_EQ(h.userText("refresh_token"), "");
}

}  // namespace
}  // namespace account
