// tessary-dev-sign-in: signs a demo user of the local service double into a profile folder the way
// the sign-in screen does (code requested, code read where the double "sends" it, code confirmed,
// session started), so `make run USER=alice` opens the window signed in.
//   tessary-dev-sign-in --service HOST:PORT --ca-file FILE --profile-dir DIR --contact ADDRESS
//                       --code-log FILE
// FILE is the double's log, where it writes "sign-in code for <address>: <code>".
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "account/auth_api.hpp"
#include "account/device_id.hpp"
#include "account/session_start.hpp"
#include "core/api/gateway.hpp"
#include "core/api/request_error.hpp"
#include "core/app/store_tokens.hpp"
#include "core/base/clock.hpp"
#include "core/base/random.hpp"
#include "core/base/settings.hpp"
#include "core/store/local_store.hpp"

namespace {

namespace json = boost::json;

// The double writes the code as it answers the request; a log that has not shown it after this long
// never will.
constexpr auto kCodeWait = std::chrono::seconds(10);
// What the window's web view would report; only its system part reaches the service.
constexpr const char* kUserAgent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)";

std::map<std::string, std::string> parseArguments(int argc, char** argv) {
  std::map<std::string, std::string> out;
  for (int i = 1; i + 1 < argc; i += 2) out[argv[i]] = argv[i + 1];
  for (const char* name : {"--service", "--ca-file", "--profile-dir", "--contact", "--code-log"}) {
    if (!out.count(name)) throw std::invalid_argument(std::string("missing ") + name);
  }
  return out;
}

std::uintmax_t logSize(const std::string& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// The first code for `to` the log shows after `from` bytes, waiting for it to be written.
std::optional<std::string> codeFromLog(const std::string& path, std::uintmax_t from, const std::string& to) {
  const std::string marker = "sign-in code for " + to + ": ";
  const auto deadline = std::chrono::steady_clock::now() + kCodeWait;
  do {
    std::ifstream in(path);
    in.seekg(static_cast<std::streamoff>(from));
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(marker)) return line.substr(marker.size());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

std::string lowerCase(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string upperCase(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Outside the coroutine: g++ 12 refuses braced lists of string literals in a coroutine's body.
json::object codeRequest(const std::string& to) { return json::object{{"data", to}}; }

json::object confirmRequest(const std::string& verifyId, const std::string& code, const std::string& session,
                            const std::string& device) {
  return json::object{
      {"verify_id", verifyId}, {"verify_token", upperCase(code)}, {"session_name", session}, {"device_id", device}};
}

asio::awaitable<std::string> signIn(store::LocalStore& store, base::Clock& clock, base::Random& random,
                                    const std::map<std::string, std::string>& args) {
  const auto& contact = args.at("--contact");
  const bool byPhone = contact.starts_with('+');
  const auto to = byPhone ? contact : lowerCase(contact);
  const auto logged = logSize(args.at("--code-log"));
  auto sent = co_await (byPhone ? account::loginPhone : account::loginEmail).call(codeRequest(to));
  auto verifyId = sent ? account::verifyIdOf(sent->json) : std::nullopt;
  if (!verifyId) co_return "the service gave no verification id for " + to;
  auto code = codeFromLog(args.at("--code-log"), logged, to);
  if (!code) co_return "no sign-in code for " + to + " appeared in " + args.at("--code-log");

  auto device = account::deviceId(account::deviceIdentifier(args.at("--profile-dir"), random), kUserAgent);
  auto confirm = confirmRequest(*verifyId, *code, account::sessionName(clock.wallNow(), device), device);
  auto answer = co_await (byPhone ? account::confirmPhoneLogin : account::confirmEmailLogin).call(std::move(confirm));
  if (!answer) co_return "the service did not start a session for " + to;
  // A kept profile may hold another user's records: the new user starts as after a sign-out.
  store.removeAllLocalData();
  if (!co_await account::startSession(store, answer->json, nullptr))
    co_return "the service did not start a session for " + to;
  co_return std::string();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    auto args = parseArguments(argc, argv);
    asio::io_context context;
    base::SteadyClock clock;
    auto& random = base::systemRandom();
    // The window's own compiled settings (its store key among them), pointed at the double.
    auto settings = base::Settings::compiled();
    settings.apiHosts = {args["--service"]};
    settings.caFile = args["--ca-file"];
    settings.profileDir = args["--profile-dir"];
    std::filesystem::create_directories(settings.profileDir);
    store::LocalStore store(context.get_executor(), settings.profileDir, settings.localStoreKey, random);
    app::StoreTokens tokens(store);
    api::Gateway gateway(context.get_executor(), settings, tokens, clock, random);
    api::install(&gateway);
    std::string failure = "the sign-in did not finish";
    asio::co_spawn(context, signIn(store, clock, random, args), [&](std::exception_ptr error, std::string outcome) {
      failure = std::move(outcome);
      // Idle connections of the gateway would keep the loop running.
      context.stop();
      if (!error) return;
      try {
        std::rethrow_exception(error);
      } catch (const api::RequestError& refused) {
        failure = std::string(refused.what()) + ": " + json::serialize(refused.body());
      } catch (const std::exception& thrown) {
        failure = thrown.what();
      }
    });
    context.run();
    api::install(nullptr);
    if (!failure.empty()) {
      std::cerr << "tessary-dev-sign-in: " << failure << "\n";
      return 1;
    }
    std::cout << "signed in as " << args["--contact"] << "\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "tessary-dev-sign-in: " << error.what() << "\n";
    return 1;
  }
}
