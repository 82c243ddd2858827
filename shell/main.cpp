// tessary: the desktop client's entry point. Opens the window on the embedded interface and runs the
// core on its own thread; the bridge carries text frames between the two.
#include <boost/asio/post.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "account/screens.hpp"
#include "calls/media/engine.hpp"
#include "core/app/application.hpp"
#include "core/base/asio.hpp"
#include "core/app/core_thread.hpp"
#include "core/base/clock.hpp"
#include "core/base/random.hpp"
#include "core/base/settings.hpp"
#include "core/ui/gallery_screen.hpp"
#include "files/local_files.hpp"
#include "messaging/conversation/chat_screen.hpp"
#include "messaging/directory/screens.hpp"
#include "shell/command_line.hpp"
#include "shell/desktop/window_icons.hpp"
#include "shell/host.hpp"
#include "shell/media_answers.hpp"
#include "shell/page_origin.hpp"
#include "shell/page_queries.hpp"
#include "shell/single_instance.hpp"

namespace {

constexpr int kScreenshotWaitSeconds = 60;
// The texts the page shows: every text whose element is laid out and visible. (innerText is not
// used: the web view leaves out the text of scrollable boxes, an alert's message among them.)
// Open shadow roots are read too: the kit draws some texts there (a toast's message).
constexpr const char* kPageTextScript = R"((() => {
  const shown = [];
  const read = (root) => {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.nodeType === Node.ELEMENT_NODE) {
        if (node.shadowRoot) read(node.shadowRoot);
        continue;
      }
      const text = node.data.trim();
      const element = node.parentElement;
      if (!text || !element || element.closest('script, style')) continue;
      if (getComputedStyle(element).visibility !== 'visible' || element.getClientRects().length === 0) continue;
      shown.push(text);
    }
  };
  read(document.body);
  return shown.join('\n');
})())";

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

media::EngineSettings engineSettings(const base::Settings& settings, const shell::CommandLine& line) {
  auto out = media::EngineSettings::compiled(settings);
  if (!line.brokerKey.empty()) out.broker.key = line.brokerKey;
  if (!line.brokerSocket.empty()) out.broker.socketName = line.brokerSocket;
  out.testSources = line.testMedia;
  return out;
}

// Development: the engine's moving test camera, published for the gallery's video section; the
// stream is kept by the caller for the window's life. Core thread.
std::shared_ptr<media::MediaStream> showTestCamera(media::Engine& engine) {
  auto stream = engine.devices().getUserMedia();
  auto view = engine.createView(false);
  view->show(stream->videoTracks().front());
  engine.views().publish(ui::kGalleryPicture, view);
  return stream;
}

// The host names (ports dropped) of the service, storage and file hosts the settings name.
std::vector<std::string> hostNames(const base::Settings& settings) {
  std::vector<std::string> names;
  auto add = [&names](const std::string& address) {
    if (address.empty()) return;
    auto name = address.substr(0, address.rfind(':'));
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  for (const auto& host : settings.apiHosts) add(host);
  add(settings.storageHost);
  add(settings.ipfsHost);
  return names;
}

// Tests: looks at the page's text every second until it holds `text`, then prints it and ends the
// program; gives up after the same wait as a screenshot.
void exitWhenShown(shell::Host& host, std::string text, int secondsLeft) {
  host.evaluate(kPageTextScript, [&host, text, secondsLeft](std::string shown) {
    if (shown.find(text) != std::string::npos) {
      std::printf("shown:\n%s\n", shown.c_str());
      std::fflush(stdout);
      return host.quit(0);
    }
    if (secondsLeft <= 0) {
      std::fprintf(stderr, "tessary: the page did not show \"%s\"; it shows:\n%s\n", text.c_str(), shown.c_str());
      return host.quit(1);
    }
    host.after(1, [&host, text, secondsLeft] { exitWhenShown(host, text, secondsLeft - 1); });
  });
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
  if (!line.storage.empty()) settings.storageHost = line.storage;
  if (!line.caFile.empty()) settings.caFile = line.caFile;
  if (!line.broker.empty()) settings.brokerHost = line.broker;

  std::string joinError;
  switch (shell::joinDesktop(shell::applicationIdFor(settings.profileDir, base::defaultProfileDir()), joinError)) {
    case shell::Presence::AlreadyRunning:
      std::puts("tessary is already running with this profile; its window was brought to the front.");
      return 0;
    case shell::Presence::Failed:
      return fail(joinError);
    case shell::Presence::First:
      break;
  }

  std::error_code error;
  std::filesystem::create_directories(settings.profileDir, error);
  if (error) return fail("cannot use the profile folder " + settings.profileDir.string() + ": " + error.message());
  shell::ProfileLock profileLock(settings.profileDir);
  if (!profileLock.held())
    return fail("the profile folder " + settings.profileDir.string() + " is in use by another tessary process");

  app::CoreThread core;
  base::SteadyClock clock;
  // Made before the window: a trust file that cannot be read is reported at once.
  std::unique_ptr<media::Engine> engine;
  try {
    engine = std::make_unique<media::Engine>(core.context().get_executor(), clock, base::systemRandom(),
                                             engineSettings(settings, line));
  } catch (const std::exception& failure) {
    return fail(std::string("cannot start the call media engine: ") + failure.what());
  }
  shell::MediaAnswers mediaAnswers(engine->views());
  std::shared_ptr<media::MediaStream> testCamera;
  if (line.testMedia) {
    asio::post(core.context(), [&testCamera, &engine] {
      try {
        testCamera = showTestCamera(*engine);
      } catch (const std::exception& failure) {
        std::fprintf(stderr, "tessary: no test camera: %s\n", failure.what());
      }
    });
  }

  std::unique_ptr<shell::Host> host;
  app::Application::Options options;
  options.settings = settings;
  options.addScreens = [](app::ScreenRegistry& registry) {
    account::addScreens(registry);
    messaging::directory::addScreens(registry);
    messaging::conversation::addScreens(registry);
  };
  options.callMedia = engine.get();
  // The page's local preview links, kept and served on the core thread.
  files::LocalFiles localFiles(base::systemRandom());
  options.localFiles = &localFiles;
  // A page that starts over has no use for the links of the one before.
  options.pageStarting = [&localFiles] { localFiles.clear(); };
  options.chooseFiles = [&host](app::FileChoice choice, app::Desktop::FilesChosen done) {
    host->chooseFiles(std::move(choice), std::move(done));
  };
  options.saveDownload = [&host](app::Download download, app::Desktop::Saved done) {
    host->saveDownload(std::move(download), std::move(done));
  };
  options.copyText = [&host](std::string text) { host->copyText(std::move(text)); };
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
  shell::PageOrigin origin(core.context().get_executor(), application, &mediaAnswers, &localFiles);

  shell::HostConfig config;
  config.profileDir = settings.profileDir;
  config.startUrl = base::kPageOrigin + line.route;
  config.serve = [&origin](shell::PageRequest request, shell::PageReply reply) {
    origin.serve(std::move(request), std::move(reply));
  };
  // Recordings are the largest uploads; the origin holds every other kind to kMaxBlobBytes.
  config.maxRequestBody = shell::kMaxRecordingBytes;
  config.iconPngs = desktop::windowIcons();
  config.mockCaptureDevices = line.testMedia;
  if (!line.pageQueries.empty()) config.startScript = shell::kPageQueriesStartScript;
  if (!line.caFile.empty()) {
    config.trustedCertificateFile = line.caFile;
    config.trustedCertificateHosts = hostNames(settings);
  }
  std::string hostError;
  host = shell::createHost(config, hostError);
  if (!host) return fail(hostError);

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

  if (!line.exitWhenShown.empty()) exitWhenShown(*host, line.exitWhenShown, kScreenshotWaitSeconds);

  // Made after the window, so it ends before it: the page is asked through the window.
  std::unique_ptr<shell::PageQueries> pageQueries;
  if (!line.pageQueries.empty()) {
    try {
      pageQueries = std::make_unique<shell::PageQueries>(line.pageQueries, [&host](std::string query, shell::PageQueries::Answer answer) {
        host->evaluate(shell::pageQueryScript(query), std::move(answer));
      });
    } catch (const std::exception& failure) {
      return fail("cannot answer page queries at " + line.pageQueries + ": " + failure.what());
    }
  }

  core.start();
  int code = host->run();
  core.stop();
  return code;
}
