#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "devservice/identity.hpp"
#include "devservice/service.hpp"

namespace e2e {

// Leaves in `profile` what a finished sign-in of `username` leaves, under the build's own store key,
// so the window opens signed in on the double.
void signInProfile(devservice::DevService& service, devservice::Identity& identity, const std::filesystem::path& profile,
                   const std::string& username);

// The window's command line on the double (its API and storage hosts, its certificate), with the
// profile and the address to open.
std::vector<std::string> windowCommand(const devservice::DevService& service, const std::filesystem::path& profile,
                                       const std::string& route);

// What the double received for `method` and `path`, the query left out.
std::vector<devservice::LoggedRequest> requestsTo(const devservice::DevService& service, const std::string& method,
                                                  const std::string& path);

std::string readText(const std::filesystem::path& file);

}  // namespace e2e
