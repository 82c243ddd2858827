/*
 * Prepares window tests on the service double. signInProfile seeds a user on the double and writes
 * that user's tokens and identity record into the profile's local store. windowCommand builds the
 * program's arguments, pointed at the double. requestsTo filters the double's request log, and
 * readText loads a whole file.
 */
#include "tests/e2e/signed_in_window.hpp"

#include <fstream>
#include <iterator>

#include <boost/json/string.hpp>

#include "core/base/asio.hpp"
#include "core/base/random.hpp"
#include "core/base/settings.hpp"
#include "core/store/local_store.hpp"
#include "tests/build_paths.hpp"

namespace e2e {

void signInProfile(devservice::DevService& service, devservice::Identity& identity, const std::filesystem::path& profile,
                   const std::string& username) {
  asio::io_context context;
  // With a fixed seed, the store gets the same random input on every run.
  base::SeededRandom random{11};
  store::LocalStore store(context.get_executor(), profile, base::Settings::compiled().localStoreKey, random);
  auto issued = service.seedUser(username);
  store.setLocalUserData("refresh_token", boost::json::string(issued.refresh));
  store.setLocalUserData("access_token", boost::json::string(issued.access));
  // Each field of the user's identity record is stored under its own key, beside the tokens.
  for (const auto& field : identity.user(username)->record()) store.setLocalUserData(field.key(), field.value());
}

std::vector<std::string> windowCommand(const devservice::DevService& service, const std::filesystem::path& profile,
                                       const std::string& route) {
  // Only the first of the double's API hosts is passed.
  return {build_paths::kTessaryBinary,  "--service",     service.apiHosts().front(), "--storage", service.storageHost(),
          "--ca-file",     service.caFile().string(), "--profile-dir", profile.string(), "--route", route};
}

std::vector<devservice::LoggedRequest> requestsTo(const devservice::DevService& service, const std::string& method,
                                                  const std::string& path) {
  std::vector<devservice::LoggedRequest> out;
  for (auto& entry : service.requestLog()) {
    // The path is compared only up to the first '?', so "/x/?a=1" matches "/x/". With no '?', find
    // gives npos and substr keeps the whole path. The method must match exactly.
    if (entry.method == method && entry.path.substr(0, entry.path.find('?')) == path) out.push_back(std::move(entry));
  }
  return out;
}

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file);
  // A file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace e2e
