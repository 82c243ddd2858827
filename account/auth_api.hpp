#pragma once

#include "core/api/operation.hpp"

// The service's sign-in, registration and logout operations.
namespace account {

extern const api::Op loginEmail;
extern const api::Op loginPhone;
extern const api::Op confirmEmailLogin;
extern const api::Op confirmPhoneLogin;
extern const api::Op registerAccount;
extern const api::Op resendRegistrationCode;
extern const api::Op confirmRegistration;
extern const api::Op logout;
extern const api::Op accountInfo;

}  // namespace account
