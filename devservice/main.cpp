// tessary-devservice: the local service as a program of its own.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "devservice/local_service.hpp"

namespace {

// Printed as is by --help; the defaults it names are the ones `main` sets below.
constexpr const char* kHelp = R"(Usage: tessary-devservice [options]

The tessary local service: HTTPS and WSS on 127.0.0.1 with a self-signed certificate made at start.
It serves several API hosts (one port each), a file storage host and a file-store host, seeded with
demo users and their chats, and prints the client's settings once it listens. Its state is kept in
memory, or with --state-dir in a folder, where the next start finds it.

Options:
  --help                 Show this text.
  --api-hosts N          Number of API hosts (default 4).
  --port P               First port; the hosts take P, P+1, ... (default: free ports).
  --ca-file PATH         Where to write the certificate, for the client's --ca-file
                         (default: a temporary file, removed at exit).
  --user NAME            Seed a user and print its access and refresh tokens (may repeat).
  --access-ttl SECONDS   Lifetime of access tokens issued from now on (default 1800).
  --refresh-ttl SECONDS  Lifetime of refresh tokens (default 86400).
  --state-dir DIR        Keep the state (accounts, sessions, chats, messages, stored files) in
                         DIR/devservice.sqlite3, saved within a second of every change and at
                         exit; a start on a folder that has it goes on from there, a new folder
                         gets the demo. A file that cannot be read is renamed aside and the demo
                         starts afresh. One double per folder: a second one exits with status 1.

Hosts are named api0..apiN-1, storage and ipfs. Service endpoints:
  GET  /api-general/utils/v1/health-check/   200 on a live API host
  POST /api-general/auth/v1/token/refresh/   {"refresh"} -> {"access","refresh"}; 401 when invalid
  GET  /api-general/auth/v1/token/validate/  200 for a valid bearer token, else 401
  GET  /ws/NAME/                             channel; a frame {"token": ...} is answered with
                                             "Authentication successful." or
                                             "Token is invalid or expired."; other frames with "[]"
                                             ("qr-login" takes no token and sends a fresh
                                             sign-in code as it opens)
  POST /api/PROJECT/envelope/                error-report collector

Controls (JSON bodies, on any host, POST unless noted):
  /dev/v1/users/          {"username"}                       seed a user; answers its tokens
  /dev/v1/tokens/         {"username","access_ttl","refresh_ttl"}  issue tokens with lifetimes (s)
  /dev/v1/fail/           {"path","status","times"}          answer PATH with STATUS the next TIMES times
  /dev/v1/delay/          {"path","ms"}                      delay answers to PATH (0 removes)
  /dev/v1/hosts/          {"host","state"}                   state: "alive", "dead" (refuses
                                                             connections) or "slow" (never answers)
  /dev/v1/channels/drop/  {"name"}                           drop every socket of a channel
  /dev/v1/channels/push/  {"name","text"}                    send a frame to every socket of a channel
  /dev/v1/files/fail-chunk/ {"chunk_num","status"}         answer the next upload chunk CHUNK_NUM with
                                                             STATUS (500 when absent), once
  GET /dev/v1/log/                                           the request log, in order: connection,
                                                             host, method, path, headers, body
                                                             (channel frames have method "WS")
  DELETE /dev/v1/log/                                        empty the request log
)";

// `volatile std::sig_atomic_t` is the type a signal handler may write and the main loop may read.
volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) { stopRequested = 1; }

// Reads a non-negative decimal number or exits with status 2: an empty text, trailing characters
// ("12x" leaves `end` at 'x') or a minus value are refused.
long numberArgument(std::string_view name, const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (!text[0] || *end || value < 0) {
    std::cerr << "tessary-devservice: " << name << " takes a whole number\n";
    std::exit(2);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  devservice::LocalServiceOptions local;
  auto& options = local.service;
  // The program turns on the HTTP controls and QR sign-in codes, prints sign-in codes to stdout
  // and state notices to stderr.
  options.httpControls = true;
  options.qrLoginCodes = true;
  local.log = &std::cout;
  local.notices = &std::cerr;
  std::vector<std::string> users;
  long accessTtl = 1800;
  long refreshTtl = 86400;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Takes the argument after the option and advances `i` past it, so the loop does not read it
    // again as an option; a missing value exits with status 2.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::cerr << "tessary-devservice: " << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    } else if (arg == "--api-hosts") {
      options.apiHosts = static_cast<std::size_t>(numberArgument(arg, value()));
    } else if (arg == "--port") {
      long port = numberArgument(arg, value());
      // Ports below 1 or above 65000 are refused with status 2.
      if (port < 1 || port > 65000) {
        std::cerr << "tessary-devservice: --port is out of range\n";
        return 2;
      }
      // A non-zero first port also keeps `withKeptPorts` from reusing the former ports.
      options.firstPort = static_cast<std::uint16_t>(port);
    } else if (arg == "--ca-file") {
      options.caFile = value();
    } else if (arg == "--state-dir") {
      local.stateDir = value();
    } else if (arg == "--user") {
      users.emplace_back(value());
    } else if (arg == "--access-ttl") {
      accessTtl = numberArgument(arg, value());
    } else if (arg == "--refresh-ttl") {
      refreshTtl = numberArgument(arg, value());
    } else {
      std::cerr << "tessary-devservice: unknown option " << arg << " (see --help)\n";
      return 2;
    }
  }

  // A constructor or start that throws, such as a state folder in use, ends here with status 1, as
  // the help text promises.
  try {
    devservice::LocalService localService(std::move(local));
    auto& service = localService.service();
    // Lifetimes are set before `start`, so every token issued while running gets them.
    service.accounts().setLifetimes(std::chrono::seconds(accessTtl), std::chrono::seconds(refreshTtl));
    localService.start();
    std::string hosts;
    for (const auto& host : service.apiHosts()) hosts += (hosts.empty() ? "" : ";") + host;
    std::cout << "api hosts: " << hosts << "\n"
              << "storage host: " << service.storageHost() << "\n"
              << "file-store host: " << service.ipfsHost() << "\n"
              << "ca file: " << service.caFile().string() << "\n";
    // Users are seeded after `start`, once the kept state or demo is in place, so their tokens
    // belong to the running accounts.
    for (const auto& user : users) {
      auto tokens = service.seedUser(user);
      std::cout << "user " << user << ": access " << tokens.access << " refresh " << tokens.refresh << "\n";
    }
    // Writes the seeded users at once rather than waiting for the next save.
    if (!users.empty()) localService.save();
    std::cout.flush();
    // The handlers are installed only after the settings have been printed and flushed.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!stopRequested) pause();
    // Stops and saves before the destructor, which calls `stop` once more.
    localService.stop();
  } catch (const std::exception& error) {
    std::cerr << "tessary-devservice: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
