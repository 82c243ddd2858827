// tessary: the desktop client's entry point. Opens the window on the embedded interface and runs the
// core on its own thread; the bridge carries text frames between the two.
#include <boost/asio/post.hpp>
#include <boost/json.hpp>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "account/screens.hpp"
#include "core/app/application.hpp"
#include "core/base/asio.hpp"
#include "core/app/core_thread.hpp"
#include "core/base/settings.hpp"
#include "messaging/directory/screens.hpp"
#include "shell/command_line.hpp"
#include "shell/host.hpp"
#include "shell/page_origin.hpp"

namespace {

constexpr int kScreenshotWaitSeconds = 60;

// A JSON string literal is a valid script string literal.
std::string scriptString(const std::string& text) { return boost::json::serialize(boost::json::string(text)); }

std::string receiveScript(const std::string& frame) { return "window.tessary.receive(" + scriptString(frame) + ");"; }

bool isDrawnFrame(const std::string& text) {
  boost::json::error_code error;
  auto value = boost::json::parse(text, error);
  if (error || !value.is_object()) return false;
  auto* type = value.get_object().if_contains("type");
  return type && type->is_string() && type->get_string() == "drawn";
}

int fail(const std::string& message) {
  std::fprintf(stderr, "tessary: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  auto line = shell::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (line.help) {
    std::fputs(shell::kUsage, stdout);
    return 0;
  }
  if (!line.error.empty()) {
    std::fprintf(stderr, "tessary: %s\n%s", line.error.c_str(), shell::kUsage);
    return 2;
  }
  auto settings = base::Settings::compiled();
  if (line.version) {
    std::printf("%s %s\n", base::kProductName, settings.version.c_str());
    return 0;
  }
  if (!line.profileDir.empty()) settings.profileDir = line.profileDir;
  if (!line.service.empty()) settings.apiHosts = {line.service};
  if (!line.caFile.empty()) settings.caFile = line.caFile;

  std::error_code error;
  std::filesystem::create_directories(settings.profileDir, error);
  if (error) return fail("cannot use the profile folder " + settings.profileDir.string() + ": " + error.message());

  shell::HostConfig config;
  config.profileDir = settings.profileDir;
  config.startUrl = base::kPageOrigin + line.route;
  config.serve = shell::servePage;
  config.iconPng = shell::windowIcon();
  std::string hostError;
  auto host = shell::createHost(config, hostError);
  if (!host) return fail(hostError);

  app::CoreThread core;
  app::Application::Options options;
  options.settings = settings;
  options.addScreens = [](app::ScreenRegistry& registry) {
    account::addScreens(registry);
    messaging::directory::addScreens(registry);
  };
  // A new page at the address: the page starts over and says it is ready again.
  options.reloadPage = [&host](std::string address) {
    host->postScript("window.location.replace(" + scriptString(address) + ");");
  };
  // The window refuses to leave its own origin and hands the address to the system browser.
  options.openExternal = [&host](std::string url) {
    host->postScript("window.location.assign(" + scriptString(url) + ");");
  };
  app::Application application([&host](std::string frame) { host->postScript(receiveScript(frame)); },
                               core.context().get_executor(), std::move(options));

  bool screenshotTaken = false;
  host->onPageMessage([&](std::string text) {
    if (line.exitWhenDrawn && isDrawnFrame(text)) {
      std::puts("drawn");
      std::fflush(stdout);
      host->quit(0);
    }
    if (!line.screenshot.empty() && !screenshotTaken && isDrawnFrame(text)) {
      screenshotTaken = true;
      host->snapshot(line.screenshot, [&](std::string failure) {
        if (!failure.empty()) std::fprintf(stderr, "tessary: %s\n", failure.c_str());
        host->quit(failure.empty() ? 0 : 1);
      });
    }
    asio::post(core.context(), [&application, text = std::move(text)] { application.onPageFrame(text); });
  });

  if (!line.screenshot.empty()) {
    host->after(kScreenshotWaitSeconds, [&] {
      if (screenshotTaken) return;
      std::fprintf(stderr, "tessary: the page drew nothing within %d s\n", kScreenshotWaitSeconds);
      host->quit(1);
    });
  }

  core.start();
  int code = host->run();
  core.stop();
  return code;
}
