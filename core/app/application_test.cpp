#include "core/app/application.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

namespace app {
namespace {

namespace json = boost::json;

TEST(Application, ReadyPageIsShownTheSplashAndDescribesItself) {
  std::vector<std::string> sent;
  Application application([&](std::string frame) { sent.push_back(std::move(frame)); });
  application.onPageFrame(R"({"type":"ready","userAgent":"UA","colorScheme":"dark","languages":["de-DE","en"],"path":"/test"})");

  ASSERT_EQ(sent.size(), 1u);
  auto frame = json::parse(sent[0]).as_object();
  EXPECT_EQ(frame.at("type"), "render");
  EXPECT_EQ(frame.at("seq"), 1);
  auto& children = frame.at("root").at("children").as_array();
  EXPECT_EQ(children.at(0).at("props").at("src"), "/images/logo-pic.svg");
  EXPECT_EQ(children.at(1).at("props").at("text"), " Loading... ");
  EXPECT_EQ(application.page().colorScheme, "dark");
  EXPECT_EQ(application.page().languages, (std::vector<std::string>{"de-DE", "en"}));
  EXPECT_EQ(application.page().path, "/test");
}

TEST(Application, FramesThatAreNotOursAreDropped) {
  std::vector<std::string> sent;
  Application application([&](std::string frame) { sent.push_back(std::move(frame)); });
  for (const char* text : {"", "not json", "[1,2]", "{\"type\":7}", "{\"type\":\"ready\",\"languages\":\"x\"}",
                           "{\"type\":\"drawn\",\"seq\":\"x\"}"})
    application.onPageFrame(text);
  // Only the malformed-but-typed ready frame still starts the page.
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_TRUE(application.page().languages.empty());
  application.onPageFrame(R"({"type":"drawn","seq":1})");
  EXPECT_EQ(application.lastDrawnFrame(), 1u);
}

}  // namespace
}  // namespace app
