// tessary-broker: the peer broker of the local service as a program of its own.
#include <csignal>
#include <iostream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "devservice/broker/broker.hpp"

namespace {

constexpr const char* kHelp = R"(Usage: tessary-broker [options]

The peer broker of the tessary local service: HTTPS and WSS on 127.0.0.1 with a self-signed
certificate made at start. It prints the engine's settings once it listens.

Options:
  --help           Show this text.
  --key KEY        The server key it accepts (default "tessary-dev").
  --socket NAME    The socket name after the path "/" (default "broker").
  --ca-file PATH   Where to write the certificate (default: a temporary file, removed at exit).

Endpoints:
  GET /KEY/id?ts=..&version=..           a fresh id as text
  GET /NAME?key=..&id=..&token=..&version=..   the socket: OPEN once registered; ERROR, INVALID-KEY or
                                         ID-TAKEN and a close when refused; OFFER, ANSWER, CANDIDATE
                                         and LEAVE relayed by "dst" (held for ids given out but not yet
                                         connected, EXPIRE for unknown ones); LEAVE to every peer a
                                         socket exchanged frames with when it goes.
)";

// A signal handler may write only a volatile `sig_atomic_t`.
volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) { stopRequested = 1; }

}  // namespace

int main(int argc, char** argv) {
  devservice::BrokerOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    }
    // Every option except help takes a value, so a final argument with no value is refused here,
    // before its name is checked.
    if (i + 1 >= argc) {
      std::cerr << "tessary-broker: unknown option or missing value: " << arg << " (see --help)\n";
      return 2;
    }
    if (arg == "--key") {
      options.key = argv[++i];
    } else if (arg == "--socket") {
      options.socketName = argv[++i];
    } else if (arg == "--ca-file") {
      options.caFile = argv[++i];
    } else {
      std::cerr << "tessary-broker: unknown option " << arg << " (see --help)\n";
      return 2;
    }
  }
  try {
    // The constructor writes the certificate, and `start` binds the port.
    devservice::PeerBroker broker(options);
    broker.start();
    // The settings are printed after `start`, so the host carries the real port. The flush lets a
    // reader of the pipe see them at once.
    std::cout << "broker host: " << broker.host() << "\n"
              << "broker key: " << broker.options().key << "\n"
              << "broker socket: " << broker.options().socketName << "\n"
              << "ca file: " << broker.caFile().string() << "\n";
    std::cout.flush();
    // `pause` sleeps until some signal arrives. The loop tests the flag again, so other caught
    // signals do not stop the broker.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!stopRequested) pause();
    // `stop` ends the io thread, and the destructor at the end of this scope removes a temporary
    // certificate file.
    broker.stop();
  } catch (const std::exception& error) {
    std::cerr << "tessary-broker: " << error.what() << "\n";
    // Runtime failures exit with 1, and bad arguments exit with 2.
    return 1;
  }
  return 0;
}
