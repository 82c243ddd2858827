/*
 * Hosts the core for one page. It parses the frames the page sends, starts an AppRoot once the
 * page reports ready with a matching protocol, and rebuilds that root on reload. The ui::Root and
 * the desktop bridges last as long as this object; Runtime is opened on the first start and kept,
 * while Services and AppRoot are made anew on each start. Without a given executor it owns an
 * io_context and polls it after each frame, each blob and its own destruction, so posted work runs
 * without an outside loop.
 */
#include "core/app/application.hpp"

#include <cstdio>
#include <exception>

#include <boost/asio/post.hpp>
#include <boost/json.hpp>

#include "core/app/splash_screen.hpp"
#include "core/base/probe.hpp"
#include "core/base/random.hpp"
#include "core/base/settings.hpp"
#include "core/log/debug_log.hpp"
#include "core/ui/builders.hpp"
#include "core/ui/encode.hpp"

namespace app {

namespace json = boost::json;

namespace {

// An absent field or a non-string field reads as the empty string.
std::string textField(const json::object& object, std::string_view key) {
  auto* value = object.if_contains(key);
  if (!value || !value->is_string()) return {};
  return std::string(value->get_string());
}

}  // namespace

// Delegates with every option left empty except production.
Application::Application(SendToPage sendToPage, asio::any_io_executor executor, std::optional<bool> production)
    : Application(std::move(sendToPage), std::move(executor), Options{production, {}, {}, {}, {}, {}, {}, {}, nullptr, {}, nullptr}) {}

Application::Application(SendToPage sendToPage, asio::any_io_executor executor, Options options)
    : sendToPage_(std::move(sendToPage)),
      options_(std::move(options)),
      production_(options_.production.value_or(base::Settings::compiled().production)) {
  // A null executor means the caller runs no loop, so runOwnLoop polls this one.
  if (!executor) {
    ownLoop_ = std::make_unique<asio::io_context>();
    executor = ownLoop_->get_executor();
  }
  executor_ = executor;
  // The root shows the splash at once, before the page is ready and before any AppRoot exists.
  root_ = std::make_unique<ui::Root>(executor, clock_, sendToPage_);
  makeDesktop();
  root_->show(splashView);
  addRootScreens(registry_, production_);
  if (options_.addScreens) options_.addScreens(registry_);
}

// Teardown goes in order: the probe sink, then the AppRoot whose screens use the services, then
// the services built from the runtime, the root and the runtime. The last poll runs handlers
// posted during teardown.
Application::~Application() {
  if (probing_) base::probe::setSink({});
  appRoot_.reset();
  services_.reset();
  root_.reset();
  runtime_.reset();
  runOwnLoop();
}

void Application::onPageFrame(std::string_view text) {
  json::error_code error;
  auto value = json::parse(text, error);
  // The page is ours, but a frame that is not what we sent for is dropped, never trusted.
  if (error || !value.is_object()) return;
  const auto& frame = value.get_object();
  auto type = textField(frame, "type");
  if (type == "ready") {
    onReady(frame);
  } else if (type == "drawn") {
    // Only the number is kept. A missing seq, a non-number, or one to_number cannot turn into a
    // uint64 leaves lastDrawn_ as it was.
    if (auto* seq = frame.if_contains("seq"); seq && seq->is_number()) {
      json::error_code bad;
      auto number = seq->to_number<std::uint64_t>(bad);
      if (!bad) lastDrawn_ = number;
    }
  } else if (type == "probe") {
    if (!production_) onProbe(frame);
  } else {
    // Any other type, including a missing one, goes to ui::Root.
    root_->onPageFrame(frame);
  }
  runOwnLoop();
}

bool Application::onPageBlob(const PageBlob& blob) {
  if (!appRoot_) return false;
  // Only the screen in front: a picture meant for a screen that has gone is dropped.
  auto* receiver = dynamic_cast<PageBlobReceiver*>(appRoot_->router().currentScreen());
  const bool taken = receiver && receiver->onPageBlob(blob);
  runOwnLoop();
  return taken;
}

void Application::onReady(const json::object& frame) {
  page_.userAgent = textField(frame, "userAgent");
  page_.colorScheme = textField(frame, "colorScheme");
  page_.path = textField(frame, "path");
  // The protocol resets to 0 when it is absent or not an integer, so such a page fails the check
  // below.
  page_.protocol = 0;
  if (auto* protocol = frame.if_contains("protocol"); protocol && protocol->is_int64())
    page_.protocol = static_cast<int>(protocol->get_int64());
  page_.languages.clear();
  if (auto* languages = frame.if_contains("languages"); languages && languages->is_array()) {
    for (const auto& language : languages->get_array())
      if (language.is_string()) page_.languages.emplace_back(language.get_string());
  }
  if (page_.protocol != ui::kProtocolVersion) {
    // A page built for other frames would misread every patch: it gets nothing.
    std::fprintf(stderr, "tessary: the page speaks protocol %d, the core %d\n", page_.protocol, ui::kProtocolVersion);
    return;
  }
  watchForProbe();
  // The screen starts first, so what it opens at once (a sheet, a dialog) is in the first frame.
  startRoot(page_.path);
  root_->pageReady();
}

bool Application::openRuntime() {
  // Opened once and reused by later starts, so the runtime outlives reloads.
  if (runtime_) return true;
  try {
    auto settings = options_.settings.value_or(base::Settings::compiled());
    runtime_ = std::make_unique<Runtime>(executor_, std::move(settings), clock_, base::systemRandom());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Error during app initialization: %s\n", error.what());
    return false;
  }
  auto* root = root_.get();
  // Entries always reach the console, but a redraw happens only while the console is visible.
  runtime_->logger().onScreenEntry([root](std::string entry) {
    root->console().append(std::move(entry));
    if (root->console().visible()) root->invalidate();
  });
  return true;
}

void Application::startRoot(const std::string& address) {
  // The old root goes before the services it was built on; pageStarting then runs with neither in
  // place.
  appRoot_.reset();
  services_.reset();
  if (options_.pageStarting) options_.pageStarting();
  if (!openRuntime()) {
    // The interface stays empty: there is nothing it could show without its store.
    root_->show([] { return ui::page(ui::box().key("empty")); });
    return;
  }
  services_ = std::make_unique<Services>(Services{runtime_->store(), runtime_->gateway(), runtime_->channels(),
                                                  runtime_->clock(), runtime_->random(), runtime_->settings(), page_,
                                                  production_, options_.callMedia, &desktop_});
  AppRoot::Hooks hooks;
  // AppRoot posts this hook, so reload runs after the calling screen step, and it can then drop
  // that AppRoot.
  hooks.reloadPage = [this](std::string next) { reload(next); };
  hooks.openExternal = options_.openExternal;
  try {
    appRoot_ = std::make_unique<AppRoot>(*root_, *services_, registry_, std::move(hooks));
    appRoot_->start(address);
  } catch (const std::exception& error) {
    logging::debugLog(json::string(std::string("Error during app initialization: ") + error.what()));
    std::fprintf(stderr, "Error during app initialization: %s\n", error.what());
    appRoot_.reset();
    root_->show([] { return ui::page(ui::box().key("empty")); });
  }
}

void Application::reload(const std::string& address) {
  // Everything of the old page goes: its screens, their channels and the shared state.
  appRoot_.reset();
  services_.reset();
  // With the host's reloadPage, nothing is started here. Otherwise the root restarts in place at
  // the address, and page_.path is updated first.
  if (options_.reloadPage) {
    root_->show([] { return ui::page(ui::box().key("empty")); });
    options_.reloadPage(address);
    return;
  }
  page_.path = address;
  startRoot(address);
  root_->pageReady();
}

void Application::onProbe(const json::object& frame) {
  // Developer measurements the gallery page takes of itself; printed for the benchmarks.
  std::printf("probe %s: %s\n", textField(frame, "name").c_str(), json::serialize(frame).c_str());
  std::fflush(stdout);
  sendToPage_(R"({"type":"probe-done"})");
}

void Application::watchForProbe() {
  // Only a page started for a measurement has the core's moments printed beside its own reports;
  // every other page leaves the marks off, where they cost a test of a flag.
  const auto query = page_.path.find('?');
  // Probing is on only outside production when "probe=" follows the path's '?': "/test?probe=x"
  // turns it on, "/probe=x" does not.
  const bool probing =
      !production_ && query != std::string::npos && page_.path.find("probe=", query) != std::string::npos;
  if (probing) {
    base::probe::setSink([](std::string_view name, std::string_view detail, double epochMs) {
      json::object mark{{"name", name}, {"detail", detail}, {"at", epochMs}};
      std::printf("probe mark: %s\n", json::serialize(mark).c_str());
      std::fflush(stdout);
    });
  } else if (probing_) {
    base::probe::setSink({});
  }
  probing_ = probing;
}

void Application::makeDesktop() {
  desktop_.localFiles = options_.localFiles;
  desktop_.copyText = options_.copyText;
  auto executor = executor_;
  if (options_.chooseFiles) {
    // Whatever thread the host answers on, done runs as a handler on the core's executor.
    desktop_.chooseFiles = [choose = options_.chooseFiles, executor](FileChoice choice, Desktop::FilesChosen done) {
      choose(std::move(choice), [executor, done = std::move(done)](std::vector<ChosenFile> chosen) {
        asio::post(executor, [done, chosen = std::move(chosen)]() mutable { done(std::move(chosen)); });
      });
    };
  }
  if (options_.saveDownload) {
    desktop_.saveDownload = [save = options_.saveDownload, executor](Download download, Desktop::Saved done) {
      save(std::move(download), [executor, done = std::move(done)](bool saved) {
        asio::post(executor, [done, saved] { done(saved); });
      });
    };
  }
}

void Application::runOwnLoop() {
  if (!ownLoop_) return;
  // restart is needed once an earlier poll ran out of work; without it, later polls run nothing.
  ownLoop_->restart();
  ownLoop_->poll();
}

}  // namespace app
