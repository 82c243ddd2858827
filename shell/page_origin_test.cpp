#include "shell/page_origin.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>

#include <unistd.h>

#include "account/scan_qr_screen.hpp"
#include "account/screens.hpp"
#include "core/base/random.hpp"
#include "core/ui/builders.hpp"
#include "core/store/local_store.hpp"
#include "core/ui/encode.hpp"
#include "core/ui/qr.hpp"
#include "devservice/identity.hpp"
#include "devservice/service.hpp"

namespace shell {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

// A grey camera picture of a QR code, as the page's camera widget posts it: 8-bit luminance, a
// quiet zone around the code, a few pixels per module.
std::string greyPictureOf(const std::string& text, int& side) {
  auto code = ui::qrMatrix(text);
  constexpr int kScale = 4;
  constexpr int kQuiet = 4;
  side = (code.size + 2 * kQuiet) * kScale;
  std::string pixels(static_cast<std::size_t>(side * side), static_cast<char>(235));
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      int mx = x / kScale - kQuiet, my = y / kScale - kQuiet;
      if (mx >= 0 && my >= 0 && mx < code.size && my < code.size && code.at(mx, my))
        pixels[static_cast<std::size_t>(y * side + x)] = static_cast<char>(20);
    }
  }
  return pixels;
}

// A screen that keeps the page's files, in the place of the developer gallery.
class FileTaker final : public app::Screen, public app::PageBlobReceiver {
 public:
  using Screen::Screen;
  ui::Node view() const override { return ui::page(ui::box().key("taker")); }
  bool onPageBlob(const app::PageBlob& blob) override {
    if (blob.kind == app::kCameraBlob) return false;
    files.push_back(app::pageFileOf(blob));
    return true;
  }
  std::vector<app::PageFile> files;
};

// The program's core as main.cpp wires it, without a window: the application on the core loop
// (run by the test), signed in as a demo user of the service double, and the private origin the
// window would ask.
class PageOriginTest : public ::testing::Test {
 protected:
  PageOriginTest() {
    service.start();
    profile = std::filesystem::temp_directory_path() / ("tessary-origin-" + std::to_string(::getpid()));
    std::filesystem::remove_all(profile);
    auto settings = service.clientSettings();
    settings.profileDir = profile;
    settings.localStoreKey = std::string(64, 'c');
    signIn(settings, "alice");
    app::Application::Options options;
    options.production = false;
    options.settings = settings;
    options.addScreens = [](app::ScreenRegistry& registry) {
      account::addScreens(registry);
      registry.add("Test", [](const app::ScreenContext& context) { return std::make_unique<FileTaker>(context); });
    };
    application = std::make_unique<app::Application>(
        [this](std::string text) { frames.push_back(json::parse(text).as_object()); }, core.get_executor(),
        std::move(options));
    origin = std::make_unique<PageOrigin>(core.get_executor(), *application, &mediaAnswers, &localFiles);
  }
  ~PageOriginTest() override {
    // As in the program, the loop does not run again once the application is gone: requests still
    // on their way (the root's live services start some at mount) are dropped with the loop.
    origin.reset();
    application.reset();
    service.stop();
    std::filesystem::remove_all(profile);
  }

  // What a finished sign-in leaves in the store.
  void signIn(const base::Settings& settings, const std::string& username) {
    base::SeededRandom random{5};
    store::LocalStore store(core.get_executor(), settings.profileDir, settings.localStoreKey, random);
    auto issued = service.seedUser(username);
    store.setLocalUserData("refresh_token", json::string(issued.refresh));
    store.setLocalUserData("access_token", json::string(issued.access));
    for (const auto& field : identity.user(username)->record()) store.setLocalUserData(field.key(), field.value());
  }

  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      core.restart();
      core.run_one_for(5ms);
    }
    return true;
  }

  void openPage(const std::string& path) {
    application->onPageFrame(json::serialize(json::object{
        {"type", "ready"}, {"protocol", ui::kProtocolVersion}, {"userAgent", "UA"}, {"colorScheme", "light"},
        {"languages", json::array{"en"}}, {"path", path}}));
    ASSERT_TRUE(runUntil([&] {
      auto* root = application->appRoot();
      return root && root->currentPath() == path && dynamic_cast<account::ScanQrScreen*>(root->router().currentScreen());
    }));
  }

  // Asks the origin as the window does, and waits for the answer wherever it comes from.
  PageResponse ask(std::string method, std::string path, std::string body = {}) {
    std::optional<PageResponse> answer;
    origin->serve({std::move(method), std::move(path), "application/octet-stream", std::move(body)},
                  [&answer](PageResponse response) { answer = std::move(response); });
    EXPECT_TRUE(runUntil([&] { return answer.has_value(); }));
    return answer.value_or(PageResponse{0, {}, {}, nullptr});
  }

  bool alertOpened(std::string_view header) const {
    for (const auto& frame : frames) {
      if (frame.at("type") == "overlay" && frame.at("op") == "open" && frame.contains("header") &&
          frame.at("header").as_string() == header)
        return true;
    }
    return false;
  }

  devservice::DevService service;
  devservice::Identity identity{service};
  asio::io_context core;
  std::filesystem::path profile;
  std::vector<json::object> frames;
  media::MediaViews views;
  MediaAnswers mediaAnswers{views};
  base::SeededRandom random{11};
  files::LocalFiles localFiles{random};
  std::unique_ptr<app::Application> application;
  std::unique_ptr<PageOrigin> origin;
};

TEST_F(PageOriginTest, PhotosRecordingsAndEditedImagesReachTheScreenInFrontAsFiles) {
  application->onPageFrame(json::serialize(json::object{
      {"type", "ready"}, {"protocol", ui::kProtocolVersion}, {"userAgent", "UA"}, {"colorScheme", "light"},
      {"languages", json::array{"en"}}, {"path", "/test"}}));
  FileTaker* taker = nullptr;
  ASSERT_TRUE(runUntil([&] {
    auto* root = application->appRoot();
    taker = root ? dynamic_cast<FileTaker*>(root->router().currentScreen()) : nullptr;
    return taker != nullptr;
  }));
  const std::string recording(kMaxBlobBytes + 10, 'r');
  EXPECT_EQ(ask("POST", "/blob/photo/7", "jpeg").status, 204);
  EXPECT_EQ(ask("POST", "/blob/recording/rec_2.wav", recording).status, 204);
  EXPECT_EQ(ask("POST", "/blob/editor/3", "png").status, 204);
  ASSERT_TRUE(runUntil([&] { return taker->files.size() == 3; }));
  EXPECT_EQ(taker->files[0].name, "tessary_photo");
  EXPECT_EQ(taker->files[0].bytes, "jpeg");
  EXPECT_EQ(taker->files[1].name, "rec_2.wav");
  EXPECT_EQ(taker->files[1].bytes, recording);
  EXPECT_EQ(taker->files[2].name, "tessary_edited");
  // The window posts what the page typed; the test's requests say octet-stream.
  EXPECT_EQ(taker->files[2].mimeType, "application/octet-stream");
}

TEST_F(PageOriginTest, LocalLinksAnswerOnlyWhatTheCoreRegisteredWithItsType) {
  const std::string picture("\xff\xd8\xff\xe0picture", 11);
  auto link = localFiles.addBytes(picture, "image/jpeg");
  const auto path = link.substr(std::string(base::kPageOrigin).size());
  auto answer = ask("GET", path);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.contentType, "image/jpeg");
  EXPECT_EQ(answer.body, picture);
  EXPECT_EQ(ask("POST", path).status, 405);
  EXPECT_EQ(ask("GET", path + "/../index.html").status, 404);
  localFiles.remove(link);
  EXPECT_EQ(ask("GET", path).status, 404);
}

TEST_F(PageOriginTest, AGreyCameraPictureOfAQrCodePostedToTheBlobAddressEndsInTheSuccessAlert) {
  openPage("/scan-qr");
  int side = 0;
  auto picture = greyPictureOf("https://tessary.test/qr/login-42", side);
  auto answer = ask("POST", "/blob/camera/gray/" + std::to_string(side) + "/" + std::to_string(side), picture);
  EXPECT_EQ(answer.status, 204);
  ASSERT_TRUE(runUntil([&] { return alertOpened("Success"); }));
  auto& screen = dynamic_cast<account::ScanQrScreen&>(*application->appRoot()->router().currentScreen());
  EXPECT_EQ(screen.decoded(), std::vector<std::string>{"https://tessary.test/qr/login-42"});
}

TEST_F(PageOriginTest, OnlyPostedCameraPicturesOfASaneSizeAreTakenAndOnlyPublishedPicturesAreStreamed) {
  openPage("/scan-qr");
  struct Case {
    const char* method;
    std::string path;
    std::size_t bodySize;
    int status;
  };
  const Case cases[] = {
      {"GET", "/blob/camera/gray/8/8", 0, 405},
      {"POST", "/blob", 0, 404},
      {"POST", "/blob/camera", 0, 404},
      {"POST", "/blob/other/1", 10, 404},
      {"POST", "/blob/photo", 10, 404},
      {"GET", "/blob/photo/1", 0, 405},
      {"POST", "/blob/photo/1", kMaxBlobBytes + 1, 413},
      {"POST", "/blob/editor/1", kMaxBlobBytes + 1, 413},
      // Recordings may be longer than pictures, not without end.
      {"POST", "/blob/recording/rec_1.wav", kMaxBlobBytes + 1, 204},
      {"POST", "/blob/recording/rec_1.wav", kMaxRecordingBytes + 1, 413},
      // Nothing was registered: no local link answers, whatever it names.
      {"GET", "/local/0123456789abcdef0123456789abcdef", 0, 404},
      {"GET", "/local/..%2F..%2Fetc%2Fpasswd", 0, 404},
      {"POST", "/blob/camera/gray/4096/2049", kMaxBlobBytes + 1, 413},
      {"POST", "/blob/camera/gray/8/8", 10, 204},  // taken, and read in vain: the size does not match
      {"POST", "/blob/camera/bgr/8/8", 64, 204},   // a format the scanner does not know is dropped
      {"POST", "/index.html", 0, 405},
      {"GET", "/index.html", 0, 200},
      {"GET", "/media/remote", 0, 404},
  };
  for (const auto& c : cases) {
    auto answer = ask(c.method, c.path, std::string(c.bodySize, '\x7f'));
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(answer.live, nullptr) << c.path;
  }

  auto remote = media::VideoView::create(core.get_executor());
  views.publish("remote", remote);
  remote->framed(std::make_shared<const std::string>("jpeg"));
  auto answer = ask("GET", "/media/remote");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.contentType, kMediaContentType);
  ASSERT_NE(answer.live, nullptr);
  EXPECT_EQ(*answer.live->take().part, media::mjpegPart("jpeg"));

  runUntil([] { return false; }, 300ms);
  EXPECT_FALSE(alertOpened("Success"));
  EXPECT_FALSE(alertOpened("There was an error"));
}

}  // namespace
}  // namespace shell
