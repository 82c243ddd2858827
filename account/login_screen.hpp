#pragma once

#include <memory>
#include <optional>
#include <string>

#include "account/resend_countdown.hpp"
#include "core/api/request_error.hpp"
#include "core/app/screen.hpp"
#include "core/socket/channel.hpp"

namespace account {

// "/login": sign-in by a one-time code sent to an e-mail address or a phone number, and the QR
// code another signed-in device can scan.
class LoginScreen final : public app::Screen {
 public:
  enum class Step { Contact, Code };

  explicit LoginScreen(const app::ScreenContext& context);
  ~LoginScreen() override;

  ui::Node view() const override;
  void willEnter() override;
  void willLeave() override;

  // Asks for a code for the e-mail address or phone number typed.
  asio::awaitable<void> sendCode();
  // Confirms the typed code and, on success, signs in.
  asio::awaitable<void> logIn();

  Step step() const { return step_; }
  const std::string& qrToken() const { return qrToken_; }

 private:
  asio::awaitable<void> openQrChannel(std::uint64_t shown);
  asio::awaitable<void> showQrPanel();
  void onQrFrame(const std::string& text);
  void closeQrChannel();
  void showCodeRejection(const api::RequestError& error, bool byEmail);
  void showConfirmRejection(const api::RequestError& error);
  void setProgress(std::optional<double> value);

  ui::Node contactStep() const;
  ui::Node codeStep() const;
  ui::Node qrPanel() const;
  ui::View qrPanelView() const;

  Step step_ = Step::Contact;
  std::string contact_;
  std::string code_;
  std::string verifyId_;
  bool sending_ = false;
  bool loggingIn_ = false;
  std::optional<double> progress_;
  ResendCountdown countdown_;
  bool shownBefore_ = false;
  std::uint64_t shown_ = 0;
  bool visible_ = false;
  std::shared_ptr<realtime::Channel> channel_;
  std::string qrToken_;
  std::string qrImage_;
};

inline constexpr const char* kEnterContact = "Enter your e-mail or phone number.";
inline constexpr const char* kNoEmailUser = "There are no users with that e-mail address.";
inline constexpr const char* kNoPhoneUser = "There are no users with that phone number.";
inline constexpr const char* kIncorrectCode = "Incorrect validation code.";
inline constexpr base::Millis kSpinnerAfterLogIn{2000};

}  // namespace account
