/*
 * Runs the login screen: a contact step asks for a one-time code by e-mail or phone, a code step
 * confirms it and starts the session, and a QR panel shows codes received over a realtime channel.
 * Requests run as coroutines that take a life handle and check it after each wait, since the
 * screen may be gone by then. willEnter opens the channel and willLeave closes it, and a count of
 * showings discards channels that finish opening too late. Every state change calls ui_.changed()
 * to redraw.
 */
#include "account/login_screen.hpp"

#include "account/auth_api.hpp"
#include "account/auth_layout.hpp"
#include "account/contact_input.hpp"
#include "account/device_id.hpp"
#include "account/qr_login_code.hpp"
#include "account/session_start.hpp"
#include "core/app/way_back.hpp"
#include "core/log/debug_log.hpp"
#include "core/ui/builders.hpp"

namespace account {

namespace json = boost::json;

namespace {

// A frame with this text carries no code and is ignored.
constexpr const char* kAuthenticated = "Authentication successful.";

// Request bodies are made here, outside the steps: g++ 12 mishandles braced lists in coroutines.
json::object codeRequest(bool byEmail, const std::string& contact) {
  return json::object{{"data", byEmail ? lowerCase(contact) : contact}};
}

json::object confirmRequest(const std::string& verifyId, const std::string& code, const std::string& session,
                            const std::string& device) {
  // The code is trimmed, then upper-cased, so " ab1c " is sent as "AB1C".
  return json::object{
      {"verify_id", verifyId}, {"verify_token", upperCase(trimmed(code))}, {"session_name", session}, {"device_id", device}};
}

// Opens at three quarters of the window; it can be dragged to the full height or closed.
ui::ModalSpec qrPanelSpec() { return ui::ModalSpec{}; }

// Only a stored boolean true counts; a missing or non-boolean value sends the user to onboarding.
bool onboarded(store::LocalStore& store) {
  auto value = store.getLocalUserData("showed_onboarding");
  return value && value->is_bool() && value->get_bool();
}

}  // namespace

LoginScreen::LoginScreen(const app::ScreenContext& context)
    : Screen(context), countdown_(context.root.executor(), context.services.clock, [this] { ui_.changed(); }) {}

LoginScreen::~LoginScreen() { closeQrChannel(); }

void LoginScreen::willEnter() {
  visible_ = true;
  // Each showing gets a new number, so a channel opened for an earlier showing is closed on
  // arrival.
  run(openQrChannel(++shown_));
  // The resend countdown starts only on the first showing.
  if (!shownBefore_) {
    shownBefore_ = true;
    countdown_.restart();
  }
  auto token = services().store.getLocalUserData("access_token");
  // A stored access token means a session already exists, so the screen is replaced by the landing
  // address.
  if (token && token->is_string()) navigator().replace(app::landingAddress(navigator(), {"/timeline"}));
}

void LoginScreen::willLeave() {
  // Cleared first, so an openQrChannel still waiting will close the channel it gets.
  visible_ = false;
  countdown_.stop();
  closeQrChannel();
  ui_.closeModal();
}

asio::awaitable<void> LoginScreen::openQrChannel(std::uint64_t shown) {
  auto life = this->life();
  auto& channels = services().channels;
  std::shared_ptr<realtime::Channel> channel;
  try {
    channel = co_await channels.openQrLoginChannel();
  } catch (const std::exception& error) {
    logging::debugLog(json::string(error.what()), "Login: qr-login channel");
  }
  if (!channel) co_return;
  // Left (or shown again) while the channel was being opened: this one is not wanted any more.
  if (!life || !visible_ || shown != shown_) {
    channel->close();
    co_return;
  }
  // The handler holds the life handle, so frames arriving after the screen is gone are dropped.
  channel->onMessage([this, life](const std::string& text) {
    if (life) onQrFrame(text);
  });
  channel_ = std::move(channel);
}

void LoginScreen::onQrFrame(const std::string& text) {
  if (text == kAuthenticated) return;
  // A frame that is not text, or too long for a code, is dropped: the code shown stays.
  if (validUtf8(text) != text) return;
  auto svg = qrLoginSvg(text);
  if (svg.empty()) return;
  qrToken_ = text;
  qrImage_ = svgDataAddress(svg);
  ui_.changed();
}

void LoginScreen::closeQrChannel() {
  if (channel_) channel_->close();
  channel_.reset();
}

asio::awaitable<void> LoginScreen::sendCode() {
  auto life = this->life();
  const auto kind = classifyContact(contact_);
  // An input that is neither kind sends nothing and only shows a toast.
  if (kind == ContactKind::Neither) {
    ui_.toast(kEnterContact, kErrorToastMs);
    co_return;
  }
  const bool byEmail = kind == ContactKind::Email;
  sending_ = true;
  setProgress(0.1);
  auto args = codeRequest(byEmail, contact_);
  setProgress(byEmail ? 0.35 : 0.45);
  std::optional<api::Answer> answer;
  // The failure is kept rather than handled in the catch, so the life check below runs before any
  // screen state is touched.
  std::optional<api::RequestError> failure;
  try {
    answer = co_await (byEmail ? loginEmail : loginPhone).call(std::move(args), &signal_);
  } catch (const api::RequestError& error) {
    failure = error;
  }
  if (!life) co_return;
  sending_ = false;
  if (answer) {
    logging::debugLog(answer->json, "Login: sendCode()");
    setProgress(byEmail ? 0.65 : 0.75);
  }
  setProgress(std::nullopt);
  if (failure) {
    showCodeRejection(*failure, byEmail);
    co_return;
  }
  // Without an id there is no code to confirm: the screen stays where it is.
  auto verifyId = answer ? verifyIdOf(answer->json) : std::nullopt;
  if (!verifyId) co_return;
  // Only a verify id moves the screen to the code step, and the resend countdown starts again
  // there.
  verifyId_ = *verifyId;
  step_ = Step::Code;
  countdown_.restart();
}

void LoginScreen::showCodeRejection(const api::RequestError& error, bool byEmail) {
  logging::debugLog(error.body(), "Login: sendCode() failed");
  std::optional<std::string> text;
  if (byEmail) {
    // For e-mail the first check that applies wins, unlike the phone branch.
    if (hasField(error, "non_field_errors")) text = kNoEmailUser;
    else if (error.status() == 500) text = kInternalError;
    else if (hasField(error, "email")) text = fieldText(error, "email");
  } else {
    // Each check runs; the last that applies wins.
    if (hasField(error, "non_field_errors")) text = kNoPhoneUser;
    if (error.status() == 500) text = kInternalError;
    // So a 500 answer that also names a phone field shows that field's text.
    if (hasField(error, "phone")) text = fieldText(error, "phone");
  }
  if (text) ui_.toast(*text, kErrorToastMs);
}

asio::awaitable<void> LoginScreen::logIn() {
  auto life = this->life();
  auto& services = this->services();
  // The method is chosen by the leading "+" alone, not by isPhoneNumber; any other text holding
  // "@" counts as e-mail.
  const bool byPhone = contact_.starts_with('+');
  const bool byEmail = !byPhone && contact_.find('@') != std::string::npos;
  loggingIn_ = true;
  if (byPhone || byEmail) {
    setProgress(0.1);
    // Device id and session name are rebuilt on every attempt, so each confirmation sends a new
    // session name.
    auto device = deviceId(deviceIdentifier(services.settings.profileDir, services.random), services.page.userAgent);
    auto args = confirmRequest(verifyId_, code_, sessionName(services.clock.wallNow(), device), device);
    setProgress(byEmail ? 0.35 : 0.45);
    std::optional<api::RequestError> failure;
    bool signedIn = false;
    try {
      auto answer = co_await (byPhone ? confirmPhoneLogin : confirmEmailLogin).call(std::move(args), &signal_);
      // The session starts only while the screen is alive; its result decides whether to navigate.
      if (answer && life) {
        setProgress(byEmail ? 0.65 : 0.75);
        signedIn = co_await startSession(services.store, answer->json, &signal_);
      }
    } catch (const api::RequestError& error) {
      failure = error;
    }
    if (!life) co_return;
    setProgress(std::nullopt);
    // If signedIn is false, with or without a failure, control falls through to the wait below.
    if (failure) showConfirmRejection(*failure);
    if (signedIn) {
      // The last thing this step does: the screen is gone once the new root is shown.
      navigator().setRoot(onboarded(services.store) ? app::landingAddress(navigator(), {"/timeline"})
                                                    : app::landingAddress(navigator(), {"/onboarding", "/timeline"}));
      co_return;
    }
  }
  // Waits land in a variable first: g++ 12 miscompiles a co_await inside an if condition.
  const bool waited = co_await services.clock.sleep(kSpinnerAfterLogIn, &signal_);
  if (!waited || !life) co_return;
  loggingIn_ = false;
}

void LoginScreen::showConfirmRejection(const api::RequestError& error) {
  logging::debugLog(error.body(), "Login: logIn() failed");
  if (hasField(error, "non_field_errors")) ui_.toast(kIncorrectCode, kErrorToastMs);
  else if (error.status() == 500) ui_.toast(kInternalError, kErrorToastMs);
}

void LoginScreen::setProgress(std::optional<double> value) {
  progress_ = value;
  ui_.changed();
}

asio::awaitable<void> LoginScreen::showQrPanel() { co_await ui_.modal(qrPanelSpec(), qrPanelView()); }

// The panel is drawn from a closure that reads the screen on each draw, so codes arriving while it
// is open replace the spinner.
ui::View LoginScreen::qrPanelView() const {
  return [this] { return qrPanel(); };
}

ui::Node LoginScreen::view() const {
  // Handlers must change the screen from this const view, so they capture the pointer
  // self<LoginScreen>() gives.
  auto* self = this->self<LoginScreen>();
  return authPage(" Login to your account ", step_ == Step::Contact ? contactStep() : codeStep(),
                  ui::box(ui::button(" Don't have an account? ")
                              .key("to-register")
                              .prop("fill", "clear")
                              .onTap([self] { self->navigator().setRoot("/register"); })),
                  progress_);
}

ui::Node LoginScreen::contactStep() const {
  using namespace ui;
  auto* self = this->self<LoginScreen>();
  // Typed text is repaired to valid UTF-8 before it is kept.
  return box(list(field("contact", "E-mail or Phone", "E-mail or Phone", contact_,
                        [self](std::string text) { self->contact_ = validUtf8(text); }))
                 .key("contact-list"),
             actionButton("send-code", " Send code ", sending_).onTap([self] { self->run(self->sendCode()); }),
             box(button("Scan QR to login")
                     .key("scan-qr-login")
                     .prop("fill", "clear")
                     .onTap([self] { self->run(self->showQrPanel()); }))
                 .cls("ion-text-center"))
      .key("contact-step");
}

ui::Node LoginScreen::codeStep() const {
  using namespace ui;
  auto* self = this->self<LoginScreen>();
  std::string resend = "Resend code";
  // While the countdown runs, the label shows the seconds left and the button is disabled.
  if (countdown_.running()) resend += " (" + std::to_string(countdown_.seconds()) + "s) ";
  return box(list(field("code", "Code", "...", code_,
                        [self](std::string text) { self->code_ = upperCase(validUtf8(text)); }))
                 .key("code-list"),
             actionButton("log-in", " Log in ", loggingIn_).onTap([self] { self->run(self->logIn()); }),
             box(button("Back to login").key("back-to-login").prop("fill", "clear").onTap([self] {
                   // Going back keeps the verify id and typed code; a new sendCode replaces the
                   // id.
                   self->step_ = Step::Contact;
                 }),
                 button(std::move(resend))
                     .key("resend-code")
                     .prop("fill", "clear")
                     .disabled(countdown_.running())
                     .onTap([self] {
                       // Restarted at once so the button is disabled while the request is out; a
                       // successful send restarts it again.
                       self->countdown_.restart();
                       self->run(self->sendCode());
                     }))
                 .cls("ion-text-center"))
      .key("code-step");
}

ui::Node LoginScreen::qrPanel() const {
  using namespace ui;
  auto* self = this->self<LoginScreen>();
  Node code = qrImage_.empty() ? spinner().key("qr-waiting")
                               : image(qrImage_, std::to_string(kQrPanelPixels) + "px",
                                       std::to_string(kQrPanelPixels) + "px")
                                     .prop("alt", qrToken_)
                                     .key("qr-code");
  return page(header(toolbar(buttons("end", button("Close").key("close-qr").onTap([self] { self->ui_.closeModal(); })),
                             title(" Login with QR code "))),
              content(text(span(" Scan the QRCode from the device on which you are already logged in. ")),
                      box(std::move(code)).cls("ion-text-center ion-padding-top"))
                  .cls("ion-padding ion-text-center"))
      .key("qr-panel");
}

}  // namespace account
