/*
 * Turns the program's argument list into a CommandLine. Each argument is a flag, a value option
 * written as "--name value" or "--name=value", or an error that stops parsing. takesValue and
 * assign must list the same options, since takesValue decides whether a value is consumed and
 * assign decides which field receives it. kUsage is the text shown to the user and plays no part
 * in parsing.
 */
#include "shell/command_line.hpp"

namespace shell {

const char* const kUsage =
    "usage: tessary [--profile-dir DIR] [--screenshot FILE [--route PATH]] [--version]\n"
    "               [--service HOST:PORT] [--storage HOST:PORT] [--ca-file FILE]\n"
    "               [--broker HOST:PORT [--broker-key KEY] [--broker-socket NAME]]\n"
    "\n"
    "  --profile-dir DIR   keep the web view profile and the local store in DIR\n"
    "                      (default: $XDG_DATA_HOME/com.tessary.tessaryx); one window per\n"
    "                      folder: started again on a folder in use, tessary brings that\n"
    "                      window to the front and exits\n"
    "  --screenshot FILE   write a PNG of the window once the first screen is drawn, then exit\n"
    "  --route PATH        the address to open (default /)\n"
    "  --version           print the version and exit\n"
    "  --service HOST:PORT development: talk to this API host instead of the built-in list\n"
    "  --storage HOST:PORT development: upload files to this storage host instead of the built-in one\n"
    "  --ca-file FILE      development: also trust the certificates in FILE (the local service's\n"
    "                      and the local peer broker's)\n"
    "  --broker HOST:PORT  development: the peer broker for calls instead of the built-in one\n"
    "  --broker-key KEY    development: the peer broker's server key\n"
    "  --broker-socket NAME development: the peer broker's socket name\n"
    "  --test-media        development: the call engine uses moving test pictures and a tone instead\n"
    "                      of camera, microphone and screen, and the gallery (/test?section=video)\n"
    "                      shows its test camera; the page's own camera and microphone are the\n"
    "                      web view's made-up devices\n"
    "  --exit-when-drawn   benchmarks: print \"drawn\" once the first screen is painted, then exit\n"
    "  --exit-when-shown TEXT tests: once the page shows TEXT, print the page's text and exit\n"
    "                      (exit 1 when it has not within 60 s)\n";

namespace {

// An option missing here is reported as unknown even when assign handles it.
bool takesValue(const std::string& option) {
  return option == "--profile-dir" || option == "--screenshot" || option == "--route" ||
         option == "--service" || option == "--storage" || option == "--ca-file" || option == "--broker" || option == "--broker-key" ||
         option == "--broker-socket" || option == "--exit-when-shown" ||
         option == "--page-queries";
}

// An unlisted option falls through every branch and changes nothing.
void assign(CommandLine& line, const std::string& option, const std::string& value) {
  if (option == "--profile-dir") line.profileDir = value;
  else if (option == "--screenshot") line.screenshot = value;
  else if (option == "--route") line.route = value;
  else if (option == "--service") line.service = value;
  else if (option == "--storage") line.storage = value;
  else if (option == "--ca-file") line.caFile = value;
  else if (option == "--broker") line.broker = value;
  else if (option == "--broker-key") line.brokerKey = value;
  else if (option == "--broker-socket") line.brokerSocket = value;
  else if (option == "--exit-when-shown") line.exitWhenShown = value;
  else if (option == "--page-queries") line.pageQueries = value;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string option = arguments[i];
    std::optional<std::string> inlineValue;
    // Only arguments starting with "--" are split, at the first '=', so "--route=/a=b" gives
    // option "--route" and value "/a=b".
    if (auto equals = option.find('='); option.starts_with("--") && equals != std::string::npos) {
      inlineValue = option.substr(equals + 1);
      option.resize(equals);
    }
    // Flags are matched after the split and before takesValue, so they never consume the next
    // argument.
    if (option == "--version") { line.version = true; continue; }
    if (option == "--exit-when-drawn") { line.exitWhenDrawn = true; continue; }
    if (option == "--test-media") { line.testMedia = true; continue; }
    if (option == "--help" || option == "-h") { line.help = true; continue; }
    if (!takesValue(option)) {
      // The message quotes the argument as given, "=value" included; fields read before it stay
      // set in the returned line.
      line.error = "unknown option: " + arguments[i];
      return line;
    }
    if (!inlineValue) {
      // A value option as the last argument has nothing to take: {"--screenshot"} gives
      // "--screenshot needs a value".
      if (i + 1 >= arguments.size()) {
        line.error = option + " needs a value";
        return line;
      }
      // The pre-increment makes the loop skip the value on its next step.
      inlineValue = arguments[++i];
    }
    assign(line, option, *inlineValue);
  }
  // A route without a leading slash gets one, so "test" becomes "/test" and an empty value becomes
  // "/".
  if (line.route.empty() || line.route.front() != '/') line.route.insert(line.route.begin(), '/');
  return line;
}

}  // namespace shell
