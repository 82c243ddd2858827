/*
 * Exercises Application with no real window. A Page records every frame the application sends and
 * applies render patches to a PageModel, so tests can look nodes up by key. A Profile gives each
 * application its own temporary profile folder and settings. Most tests pass no executor, so the
 * application runs its own loop after each page frame and a frame's effects are visible as soon as
 * onPageFrame returns. The desktop tests pass an io_context executor instead and poll it by hand
 * to see when answers arrive.
 */
#include "core/app/application.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <filesystem>
#include <optional>
#include <thread>

#include <unistd.h>

#include "core/base/probe.hpp"
#include "core/ui/encode.hpp"
#include "core/ui/page_model.hpp"

namespace app {
namespace {

namespace json = boost::json;

// Builds the frame a page sends when it starts. The protocol defaults to the core's own version,
// so a test can pass another version to see the page refused.
std::string ready(std::string_view path, int protocol = ui::kProtocolVersion) {
  return json::serialize(json::object{{"type", "ready"},
                                      {"protocol", protocol},
                                      {"userAgent", "UA"},
                                      {"colorScheme", "dark"},
                                      {"languages", json::array{"de-DE", "en"}},
                                      {"path", path}});
}

// The page's side: applies what the application sends, as the renderer does.
struct Page {
  std::vector<json::object> frames;
  ui::PageModel model;

  Application::SendToPage sender() {
    return [this](std::string text) {
      auto frame = json::parse(text).as_object();
      // Only render frames carry patches. Applying them keeps model equal to what the renderer
      // would show, while every frame, render or not, is kept in arrival order.
      if (frame.at("type") == "render") model.apply(frame.at("patches").as_array());
      frames.push_back(std::move(frame));
    };
  }

  // The first node with this key.
  const ui::PageModel::Element* byKey(std::string_view key, std::uint64_t from = 0) const {
    // A from of zero starts at the model's root. The search is depth-first in child order, so when
    // keys repeat, the first node in that order wins.
    const auto* element = model.find(from ? from : model.root());
    if (!element) return nullptr;
    if (element->key == key) return element;
    for (auto child : element->children)
      if (const auto* found = byKey(key, child)) return found;
    return nullptr;
  }
};

// A profile folder of its own for each application, removed afterwards.
struct Profile {
  Profile() {
    // The counter is shared by all Profiles in the process, so two profiles alive in one test (as
    // in the gallery test) get different folders. The process id keeps parallel test runs apart.
    static int serial = 0;
    folder = std::filesystem::temp_directory_path() /
             ("tessary-app-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    // Cleared first so that leftovers from an earlier run with the same pid and serial never reach
    // the store.
    std::filesystem::remove_all(folder);
  }
  ~Profile() { std::filesystem::remove_all(folder); }

  // production false shows developer screens such as the /test gallery. key becomes the local
  // store's key; the 64-character default opens, while "short" makes the store fail to open (see
  // AStoreThatCannotBeOpenedLeavesTheInterfaceEmpty).
  Application::Options options(bool production = false, std::string key = std::string(64, 'b')) const {
    Application::Options options;
    options.production = production;
    base::Settings settings;
    settings.version = "2.2.15";
    settings.profileDir = folder;
    settings.localStoreKey = std::move(key);
    options.settings = settings;
    return options;
  }

  std::filesystem::path folder;
};

TEST(Application, BeforeThePageIsReadyTheSplashWaitsAndNothingIsSent) {
  Page page;
  Profile profile;
  // An empty executor makes the application use its own loop.
  Application application(page.sender(), {}, profile.options());
  EXPECT_TRUE(page.frames.empty());
  EXPECT_EQ(application.appRoot(), nullptr);
}

TEST(Application, AReadyPageWithoutASessionGoesFromTheSplashToTheSignInAndDescribesItself) {
  Page page;
  Profile profile;
  Application application(page.sender(), {}, profile.options());
  // With no session, this single ready frame must yield exactly one render frame, starting with a
  // "root" patch, on the /login route.
  application.onPageFrame(ready("/"));

  ASSERT_EQ(page.frames.size(), 1u);
  EXPECT_EQ(page.frames[0].at("type"), "render");
  EXPECT_EQ(page.frames[0].at("patches").at(0).at("op"), "root");
  ASSERT_NE(application.appRoot(), nullptr);
  EXPECT_EQ(application.appRoot()->currentPath(), "/login");
  EXPECT_EQ(application.page().colorScheme, "dark");
  EXPECT_EQ(application.page().languages, (std::vector<std::string>{"de-DE", "en"}));
  EXPECT_EQ(application.page().path, "/");
  // The page's own colour scheme and languages chose the defaults written at mount.
  auto& store = application.runtime()->store();
  // The theme follows the page's colorScheme. The language is stored as "en" even though "de-DE"
  // came first in the page's list.
  EXPECT_EQ(store.getLocalSettingsData("theme"), boost::json::value("dark"));
  EXPECT_EQ(store.getLocalSettingsData("language"), boost::json::value("en"));
}

TEST(Application, AStoreThatCannotBeOpenedLeavesTheInterfaceEmpty) {
  Page page;
  Profile profile;
  // The store rejects this key, so start-up logs to stderr, appRoot stays null and the page shows
  // the "empty" node rather than "loading".
  Application application(page.sender(), {}, profile.options(false, "short"));
  testing::internal::CaptureStderr();
  application.onPageFrame(ready("/"));
  auto printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("Error during app initialization:"), std::string::npos) << printed;
  EXPECT_EQ(application.appRoot(), nullptr);
  ASSERT_NE(page.byKey("empty"), nullptr);
  EXPECT_EQ(page.byKey("loading"), nullptr);
}

TEST(Application, TheGalleryAnswersATapWithThePatchOfItsCounterOutsideProductionOnly) {
  Page page;
  Profile profile;
  Application application(page.sender(), {}, profile.options(false));
  // The query part sets the theme prop on the "app" node; the route itself stays /test.
  application.onPageFrame(ready("/test?theme=dark"));
  const auto* button = page.byKey("tap-me");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(page.byKey("taps")->text, "Taps: 0");
  EXPECT_EQ(page.byKey("app")->props.at("theme"), "dark");

  auto sent = page.frames.size();
  // The event names the element by the id the model got from the render. Comparing the frame count
  // before and after proves one tap sends one frame carrying a single text patch.
  application.onPageFrame(json::serialize(json::object{{"type", "event"}, {"id", button->id}, {"event", "tap"}}));
  ASSERT_EQ(page.frames.size(), sent + 1);
  auto patches = page.frames.back().at("patches").as_array();
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(patches[0].at("op"), "text");
  EXPECT_EQ(patches[0].at("text"), "Taps: 1");

  Page production;
  Profile releasedProfile;
  // A production build still routes to /test, but the gallery's button is not built.
  Application released(production.sender(), {}, releasedProfile.options(true));
  released.onPageFrame(ready("/test"));
  EXPECT_EQ(production.byKey("tap-me"), nullptr);
  EXPECT_EQ(released.appRoot()->currentPath(), "/test");
}

TEST(Application, FramesThatAreNotOursAreDroppedAndAPageOfAnotherProtocolGetsNothing) {
  Page page;
  Profile profile;
  Application application(page.sender(), {}, profile.options());
  // Empty text, non-JSON, a non-object, a non-string type, wrongly typed fields and negative
  // numbers are each dropped without an answer. A ready frame of the next protocol version gets
  // none either.
  for (const char* text : {"", "not json", "[1,2]", "{\"type\":7}", "{\"type\":\"drawn\",\"seq\":\"x\"}",
                           "{\"type\":\"event\",\"id\":\"x\"}", "{\"type\":\"range\",\"id\":-1,\"first\":-5}"})
    application.onPageFrame(text);
  application.onPageFrame(ready("/", ui::kProtocolVersion + 1));
  EXPECT_TRUE(page.frames.empty());
  // A well-formed drawn frame is taken even though nothing was ever rendered.
  application.onPageFrame(R"({"type":"drawn","seq":1})");
  EXPECT_EQ(application.lastDrawnFrame(), 1u);
}

TEST(Application, ProbeReportsArePrintedAndAnsweredOutsideProductionOnly) {
  for (bool production : {false, true}) {
    Page page;
    // No profile and no ready frame: a probe frame is handled before any page has started.
    Application application(page.sender(), {}, production);
    testing::internal::CaptureStdout();
    // Outside production the report is printed to stdout as its name plus JSON and answered with
    // one probe-done frame. In production it is neither printed nor answered.
    application.onPageFrame(R"({"type":"probe","name":"tap","medianMs":1.5})");
    auto printed = testing::internal::GetCapturedStdout();
    if (production) {
      EXPECT_EQ(printed, "");
      EXPECT_TRUE(page.frames.empty());
    } else {
      EXPECT_NE(printed.find("probe tap: "), std::string::npos);
      EXPECT_NE(printed.find("\"medianMs\":1.5"), std::string::npos);
      ASSERT_EQ(page.frames.size(), 1u);
      EXPECT_EQ(page.frames[0].at("type"), "probe-done");
    }
  }
}

// The core's moments are printed only for a page started for a measurement, and never in
// production; a later ordinary page turns them off again.
TEST(Application, CoreMarksArePrintedOnlyForAProbePageOutsideProduction) {
  for (bool production : {false, true}) {
    Page page;
    Profile profile;
    Application application(page.sender(), {}, profile.options(production));
    // The probe query marks this page as started for a measurement, which turns the core's marks
    // on unless in production.
    application.onPageFrame(ready("/chats?probe=chat-open&chat=7"));
    testing::internal::CaptureStdout();
    base::probe::mark("route", "/chats/chat/7");
    auto printed = testing::internal::GetCapturedStdout();
    if (production) {
      EXPECT_EQ(printed, "");
      continue;
    }
    EXPECT_NE(printed.find("probe mark: "), std::string::npos);
    EXPECT_NE(printed.find("\"detail\":\"/chats/chat/7\""), std::string::npos);
    // A later ordinary page must turn marking off again.
    application.onPageFrame(ready("/chats"));
    EXPECT_FALSE(base::probe::on());
  }
  // Checked after the loop as well, since base::probe::on is asked without any application.
  EXPECT_FALSE(base::probe::on());
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// A screen that only keeps what every screen is given.
class ServicesProbe final : public Screen {
 public:
  // Publishes the Services its context hands out and clears the pointer on destruction. A test
  // therefore sees both what screens are given and whether the screen still exists.
  ServicesProbe(const ScreenContext& context, Services** seen) : Screen(context), seen_(seen) {
    *seen = &context.services;
  }
  ~ServicesProbe() override { *seen_ = nullptr; }
  ui::Node view() const override { return ui::Node(ui::Kind::Page); }

 private:
  Services** seen_;
};

TEST(ApplicationDesktop, TheWindowsAnswersComeBackOnTheCoreThreadNeverInsideTheCall) {
  Page page;
  Profile profile;
  asio::io_context core;
  Services* services = nullptr;
  auto options = profile.options();
  options.addScreens = [&services](ScreenRegistry& registry) {
    registry.add("Test", [&services](const ScreenContext& context) {
      return std::make_unique<ServicesProbe>(context, &services);
    });
  };
  std::thread window;
  // The window thread is kept by reference so the test can join it. Passing mimeFilter back as the
  // mime type shows that the choice reached the window unchanged.
  options.chooseFiles = [&window](FileChoice choice, Desktop::FilesChosen done) {
    // The window answers from its own thread.
    window = std::thread([choice, done] {
      done({ChosenFile{"/tmp/a.png", "a.png", 3, choice.mimeFilter}});
    });
  };
  options.saveDownload = [](Download download, Desktop::Saved done) { done(download.suggestedName == "x.txt"); };
  std::vector<std::string> copied;
  options.copyText = [&copied](std::string text) { copied.push_back(std::move(text)); };
  Application application(page.sender(), core.get_executor(), std::move(options));
  application.onPageFrame(ready("/test"));
  // The screen's services are checked only after the core loop has run what the ready frame
  // queued.
  core.poll();
  ASSERT_NE(services, nullptr);
  ASSERT_NE(services->desktop, nullptr);
  auto& desktop = *services->desktop;

  const auto coreThread = std::this_thread::get_id();
  std::vector<ChosenFile> chosen;
  std::thread::id answeredOn;
  desktop.chooseFiles(FileChoice{true, "image/*"}, [&](std::vector<ChosenFile> files) {
    chosen = std::move(files);
    answeredOn = std::this_thread::get_id();
  });
  // After the join, done has certainly run on the window thread, so an empty result proves the
  // answer was posted to the core loop rather than run at once.
  window.join();
  EXPECT_TRUE(chosen.empty()) << "answered before the core loop ran";
  // poll leaves the io_context stopped once it runs out of work, so restart is needed before each
  // later poll.
  core.restart();
  core.poll();
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].mimeType, "image/*");
  EXPECT_EQ(answeredOn, coreThread);

  std::optional<bool> saved;
  // This window answers synchronously inside the call, yet the answer must still wait for the
  // loop.
  desktop.saveDownload(Download{"x.txt", "bytes", {}}, [&saved](bool ok) { saved = ok; });
  EXPECT_FALSE(saved) << "a window that answers at once still answers through the loop";
  core.restart();
  core.poll();
  EXPECT_EQ(saved, true);

  // copyText has no answer and reaches the window at once.
  desktop.copyText("copied");
  EXPECT_EQ(copied, std::vector<std::string>{"copied"});
}

TEST(ApplicationDesktop, EveryPageStartTellsTheWindowAfterTheOldScreensHaveGone) {
  Page page;
  Profile profile;
  std::vector<bool> screenAlive;
  Services* services = nullptr;
  auto options = profile.options();
  options.addScreens = [&services](ScreenRegistry& registry) {
    registry.add("Test", [&services](const ScreenContext& context) {
      return std::make_unique<ServicesProbe>(context, &services);
    });
  };
  options.pageStarting = [&] { screenAlive.push_back(services != nullptr); };
  // Own loop: pageStarting and the new screen both happen within each onPageFrame.
  Application application(page.sender(), {}, std::move(options));
  application.onPageFrame(ready("/test"));
  ASSERT_EQ(screenAlive.size(), 1u);
  EXPECT_FALSE(screenAlive[0]);
  ASSERT_NE(services, nullptr);
  // Before pageStarting runs, the old ServicesProbe's destructor clears services; the new screen
  // sets it again afterwards.
  application.onPageFrame(ready("/test"));
  ASSERT_EQ(screenAlive.size(), 2u);
  EXPECT_FALSE(screenAlive[1]) << "the old page's screen was still there";
  EXPECT_NE(services, nullptr);
}

}  // namespace
}  // namespace app
