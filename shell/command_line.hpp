#pragma once

#include <optional>
#include <string>
#include <vector>

namespace shell {

struct CommandLine {
  std::string profileDir;
  std::string screenshot;  // write a PNG of the first drawn page and exit
  std::string route = "/";
  std::string service;     // development: API host to use instead of the compiled list
  std::string storage;     // development: file storage host to use instead of the compiled one
  std::string caFile;      // development: extra trust anchor for the local service
  std::string broker;      // development: peer broker host for calls instead of the compiled one
  std::string brokerKey;   // development: the broker's server key
  std::string brokerSocket;  // development: the broker's socket name
  std::string exitWhenShown;  // tests: print the page's text once it shows this text and exit
  std::string pageQueries;    // tests: answer the page's layout queries on this Unix socket
  bool exitWhenDrawn = false;  // benchmarks: print "drawn" at the first painted frame and exit
  bool testMedia = false;      // development: test pictures and sound for calls, shown in the gallery
  bool version = false;
  bool help = false;
  std::string error;       // set when the arguments could not be understood
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

extern const char* const kUsage;

}  // namespace shell
