/*
 * Defines the service operations for sign-in by e-mail or phone code, registration, logout and
 * reading the account record, each as a method, a path and the body fields it takes.
 */
#include "account/auth_api.hpp"

namespace account {

using api::Delete;
using api::Fields;
using api::Get;
using api::Post;
using api::Service;

// All sign-in and registration operations are marked Service::Guest, while logout and accountInfo
// name no service.
const api::Op loginEmail{Post, "/auth/v1/login-email/", Fields{"data"}, Service::Guest};
const api::Op loginPhone{Post, "/auth/v1/login-phone/", Fields{"data"}, Service::Guest};
const api::Op confirmEmailLogin{Post, "/auth/v1/login-email/confirm/",
                                Fields{"verify_id", "verify_token", "session_name", "device_id"}, Service::Guest};
const api::Op confirmPhoneLogin{Post, "/auth/v1/login-phone/confirm/",
                                Fields{"verify_id", "verify_token", "session_name", "device_id"}, Service::Guest};
const api::Op registerAccount{Post, "/auth/v1/register/", Fields{"access_code", "username", "main_email", "main_phone"},
                              Service::Guest};
const api::Op resendRegistrationCode{Post, "/auth/v1/register/resend/", Fields{"verify_id"}, Service::Guest};
// This confirmation names its session field "session", where the two login confirmations use
// "session_name".
const api::Op confirmRegistration{Post, "/auth/v1/register/confirm/",
                                  Fields{"verify_id", "verify_token", "session", "device_id"}, Service::Guest};
const api::Op logout{Delete, "/auth/v1/logout/"};
const api::Op accountInfo{Get, "/account/v1/info/"};

}  // namespace account
