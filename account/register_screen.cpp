/*
 * A two-step registration screen. In the form step the user types a username, an optional
 * invitation code and an email or phone; `sendRegistrationCode` checks them, posts the
 * registration, keeps the returned `verify_id` and switches to the code step. In the code step
 * `resendCode` asks for a new code and `registerConfirmation` posts the code and starts a session.
 * After sign-in it replaces the root with the landing screen. `setProgress` drives the page's
 * progress bar, `waiting_` drives the busy action buttons, and `countdown_` blocks the resend
 * button and redraws the screen on each tick.
 */
#include "account/register_screen.hpp"

#include "account/auth_api.hpp"
#include "account/auth_layout.hpp"
#include "account/contact_input.hpp"
#include "account/device_id.hpp"
#include "account/session_start.hpp"
#include "core/app/web_pages.hpp"
#include "core/app/way_back.hpp"
#include "core/log/debug_log.hpp"
#include "core/ui/builders.hpp"

namespace account {

namespace json = boost::json;

namespace {

// Counted with `characterCount`, not in bytes.
constexpr std::size_t kShortestName = 3;
constexpr std::size_t kShortestInvitation = 3;

// Request bodies are made here, outside the steps: g++ 12 mishandles braced lists in coroutines.
json::object registration(const std::string& name, ContactKind kind, const std::string& contact,
                          const std::string& invitation) {
  // The contact goes under `main_email` or `main_phone` depending on its kind; the caller has
  // already refused `Neither`.
  json::object args{{"username", name}};
  args[kind == ContactKind::Email ? "main_email" : "main_phone"] = contact;
  // A shorter invitation code cannot be one: it is not sent.
  if (characterCount(invitation) >= kShortestInvitation) args["access_code"] = invitation;
  return args;
}

json::object resendRequest(const std::string& verifyId) { return json::object{{"verify_id", verifyId}}; }

// The code is trimmed and upper-cased here, so surrounding spaces or lower case typed by the user
// do not matter.
json::object confirmation(const std::string& verifyId, const std::string& code, const std::string& session,
                          const std::string& device) {
  return json::object{
      {"verify_id", verifyId}, {"verify_token", upperCase(trimmed(code))}, {"session", session}, {"device_id", device}};
}

// Only this error code is shown as an invalid code.
bool invalidBody(const api::RequestError& error) { return fieldText(error, "ERR_CODE") == "BODY_NOT_VALID"; }

}  // namespace

RegisterScreen::RegisterScreen(const app::ScreenContext& context)
    : Screen(context), countdown_(context.root.executor(), context.services.clock, [this] { ui_.changed(); }) {}

void RegisterScreen::willEnter() {
  // The countdown is restarted only on the first entry; coming back to the screen keeps its state.
  if (shownBefore_) return;
  shownBefore_ = true;
  countdown_.restart();
}

// Stops the timer while the screen is hidden.
void RegisterScreen::willLeave() { countdown_.stop(); }

asio::awaitable<void> RegisterScreen::sendRegistrationCode() {
  auto life = this->life();
  // Both checks run before any request: the contact first, then the username, which must have at
  // least 3 characters after `bareUsername`.
  const auto kind = classifyContact(contact_);
  if (kind == ContactKind::Neither) {
    ui_.toast(kInvalidContact, kErrorToastMs);
    co_return;
  }
  const auto name = bareUsername(username_);
  if (characterCount(name) < kShortestName) {
    ui_.toast(kShortUsername, kErrorToastMs);
    co_return;
  }
  waiting_ = true;
  // The progress goes from 0.1 to 0.35 for an email or 0.45 for a phone before the request.
  setProgress(0.1);
  auto args = registration(name, kind, contact_, invitation_);
  setProgress(kind == ContactKind::Email ? 0.35 : 0.45);
  std::optional<api::Answer> answer;
  std::optional<api::RequestError> failure;
  try {
    answer = co_await registerAccount.call(std::move(args), &signal_);
  } catch (const api::RequestError& error) {
    failure = error;
  }
  // The screen may have been destroyed during the request; return before touching any member.
  if (!life) co_return;
  waiting_ = false;
  setProgress(std::nullopt);
  if (failure) {
    showRejection(*failure);
    co_return;
  }
  auto verifyId = answer ? verifyIdOf(answer->json) : std::nullopt;
  // An answer without a `verify_id` leaves the form step in place, with no toast.
  if (!verifyId) co_return;
  logging::debugLog(answer->json, "Register: sendRegistrationCode()");
  verifyId_ = *verifyId;
  step_ = Step::Code;
  // Entering the code step starts a new wait before a resend is allowed.
  countdown_.restart();
}

void RegisterScreen::showRejection(const api::RequestError& error) {
  logging::debugLog(error.body(), "Register: sendRegistrationCode() failed");
  // Checked in order: a 500 status, then an "email" field, then "non_field_errors". Anything else
  // shows no toast.
  if (error.status() == 500) return ui_.toast(kInternalError, kErrorToastMs);
  if (auto email = fieldText(error, "email")) return ui_.toast(*email, kErrorToastMs);
  if (auto reason = fieldText(error, "non_field_errors")) ui_.toast(*reason, kErrorToastMs);
}

asio::awaitable<void> RegisterScreen::resendCode() {
  auto life = this->life();
  setProgress(0.1);
  std::optional<api::Answer> answer;
  std::optional<api::RequestError> failure;
  try {
    // The current `verify_id` is sent, and it is replaced below only when the answer carries a new
    // one.
    answer = co_await resendRegistrationCode.call(resendRequest(verifyId_), &signal_);
  } catch (const api::RequestError& error) {
    failure = error;
  }
  if (!life) co_return;
  setProgress(std::nullopt);
  if (failure) showCodeRejection(*failure);
  if (auto verifyId = answer ? verifyIdOf(answer->json) : std::nullopt) verifyId_ = *verifyId;
  // The wait restarts even after a failed resend.
  countdown_.restart();
}

asio::awaitable<void> RegisterScreen::registerConfirmation() {
  auto life = this->life();
  auto& services = this->services();
  waiting_ = true;
  setProgress(0.1);
  // The device id is built from the identifier kept in the profile directory and the user agent;
  // the session name comes from the wall clock and the device.
  auto device = deviceId(deviceIdentifier(services.settings.profileDir, services.random), services.page.userAgent);
  auto args = confirmation(verifyId_, code_, sessionName(services.clock.wallNow(), device), device);
  setProgress(0.45);
  std::optional<api::RequestError> failure;
  bool signedIn = false;
  try {
    auto answer = co_await confirmRegistration.call(std::move(args), &signal_);
    // No session is started without an answer or once the screen is gone; progress moves to 0.75
    // while it starts.
    if (answer && life) {
      setProgress(0.75);
      signedIn = co_await startSession(services.store, answer->json, &signal_);
    }
  } catch (const api::RequestError& error) {
    failure = error;
  }
  if (!life) co_return;
  waiting_ = false;
  setProgress(std::nullopt);
  // A failure leaves the code step in place; only a true result from `startSession` navigates.
  if (failure) showCodeRejection(*failure);
  // The last thing this step does: the screen is gone once the new root is shown.
  if (signedIn) navigator().setRoot(app::landingAddress(navigator(), {"/onboarding", "/timeline"}));
}

void RegisterScreen::showCodeRejection(const api::RequestError& error) {
  logging::debugLog(error.body(), "Register: code rejected");
  // A 500 status shows the internal error and `BODY_NOT_VALID` shows the invalid-code text; any
  // other rejection is only logged.
  if (error.status() == 500) ui_.toast(kInternalError, kErrorToastMs);
  else if (invalidBody(error)) ui_.toast(kInvalidCode, kErrorToastMs);
}

void RegisterScreen::setProgress(std::optional<double> value) {
  // Every progress change redraws the page.
  progress_ = value;
  ui_.changed();
}

ui::Node RegisterScreen::view() const {
  auto* self = this->self<RegisterScreen>();
  // `step_` chooses the body, and the "to-login" link replaces the root with "/login".
  return authPage(" Registering an account ", step_ == Step::Form ? formStep() : codeStep(),
                  ui::box(ui::button(" Already have an account? ")
                              .key("to-login")
                              .prop("fill", "clear")
                              .onTap([self] { self->navigator().setRoot("/login"); })),
                  progress_);
}

ui::Node RegisterScreen::usernameHint() const {
  using namespace ui;
  auto* self = this->self<RegisterScreen>();
  return text(span(" The username is required to be at least 3 characters or "),
              textLink(" use your invitation key", "").key("show-invitation").onTap([self] {
                // Showing the invitation field also hides the username hint for good.
                self->invitationShown_ = true;
              }),
              span(" to avoid restriction "))
      .key("username-hint")
      .cls("ion-padding-horizontal");
}

ui::Node RegisterScreen::formStep() const {
  using namespace ui;
  auto* self = this->self<RegisterScreen>();
  const auto nameLength = characterCount(bareUsername(username_));
  std::vector<Node> fields;
  fields.push_back(field("username", "Username", "@username", username_, [self](std::string text) {
    // The username is normalised on every keystroke, so the field always shows the stored form.
    self->username_ = normaliseUsername(validUtf8(text));
  }));
  if (invitationShown_)
    fields.push_back(field("invitation", "Invitation code", "Invitation code", invitation_, [self](std::string text) {
      self->invitation_ = upperCase(validUtf8(text));
    }));
  fields.push_back(field("contact", "Email or Phone", "Email or Phone", contact_,
                         [self](std::string text) { self->contact_ = validUtf8(text); }));
  std::optional<Node> hint;
  // The hint is shown for 1 to 3 characters: "ab" or "abc" show it, while "" or "abcd" do not. It
  // never shows once the invitation field is open.
  if (nameLength >= 1 && nameLength <= 3 && !invitationShown_) hint = usernameHint();
  const auto& settings = services().settings;
  auto* navigator = &this->navigator();
  auto terms = app::termsPage(settings);
  auto privacy = app::privacyPolicyPage(settings);
  return box(list(std::move(fields)).key("form-list"), std::move(hint),
             actionButton("send-code", " Send code ", waiting_).onTap([self] { self->run(self->sendRegistrationCode()); }),
             text(span(" By using tessary, you agree to its "),
                  textLink("Terms & Conditions", terms).key("terms").onTap([navigator, terms] {
                    // An empty address means the link opens nothing.
                    if (!terms.empty()) navigator->openExternal(terms);
                  }),
                  span(" and "),
                  textLink("Privacy Policy", privacy).key("privacy").onTap([navigator, privacy] {
                    if (!privacy.empty()) navigator->openExternal(privacy);
                  }))
                 .key("agreement")
                 .cls("ion-text-center ion-padding-top"))
      .key("form-step");
}

ui::Node RegisterScreen::codeStep() const {
  using namespace ui;
  auto* self = this->self<RegisterScreen>();
  std::string resend = "Resend code";
  // While counting, the label carries the remaining seconds and a trailing space, for example
  // "Resend code (30s) ".
  if (countdown_.running()) resend += " (" + std::to_string(countdown_.seconds()) + "s) ";
  return box(list(field("code", "Code", "...", code_,
                        [self](std::string text) { self->code_ = upperCase(validUtf8(text)); }))
                 .key("code-list"),
             actionButton("register", " Register ", waiting_).onTap([self] { self->run(self->registerConfirmation()); }),
             box(button(std::move(resend))
                     .key("resend-code")
                     .prop("fill", "clear")
                     .disabled(countdown_.running())
                     .onTap([self] { self->run(self->resendCode()); }))
                 .cls("ion-text-center"))
      .key("code-step");
}

}  // namespace account
