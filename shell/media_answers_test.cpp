#include "shell/media_answers.hpp"

#include <gtest/gtest.h>

#include "core/base/asio.hpp"

namespace shell {
namespace {

media::VideoView::Frame jpeg(std::string bytes) { return std::make_shared<const std::string>(std::move(bytes)); }

// What the window's reader would take from `body` now: a part, or "" for nothing new.
std::string taken(LiveBody& body) {
  auto next = body.take();
  return next.part ? *next.part : std::string();
}

struct MediaAnswersTest : ::testing::Test {
  asio::io_context context;
  media::MediaViews views;
  MediaAnswers answers{views};
  // Frames are handed to the views by the test, as the encoder would on the core thread.
  std::shared_ptr<media::VideoView> own = media::VideoView::create(context.get_executor());
};

TEST_F(MediaAnswersTest, AKnownNameStreamsItsNewestFrameAsOneMultipartPartAndOtherPathsHaveNoAnswer) {
  EXPECT_EQ(answers.open("/media/own"), nullptr) << "nothing published yet";
  views.publish("own", own);
  own->framed(jpeg("first"));
  auto body = answers.open("/media/own");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(taken(*body), media::mjpegPart("first")) << "the newest frame at once";
  EXPECT_EQ(taken(*body), "");

  // The reader was busy while three frames came: it gets the last one only.
  own->framed(jpeg("second"));
  own->framed(jpeg("third"));
  own->framed(jpeg("fourth"));
  EXPECT_EQ(taken(*body), media::mjpegPart("fourth"));

  for (const char* path : {"/media/", "/media/own/x", "/media/%6Fwn", "/media/other", "/mediaown"})
    EXPECT_EQ(answers.open(path), nullptr) << path;
  EXPECT_EQ(answers.streaming(), 1u);
}

TEST_F(MediaAnswersTest, AnAnswerFollowsItsNameToANewPictureAndEndsWhenTheNameIsWithdrawn) {
  views.publish("own", own);
  auto body = answers.open("/media/own");
  ASSERT_NE(body, nullptr);
  auto screen = media::VideoView::create(context.get_executor());
  views.publish("own", screen);
  own->framed(jpeg("camera"));
  screen->framed(jpeg("screen"));
  EXPECT_EQ(taken(*body), media::mjpegPart("screen"));

  views.withdraw("own");
  auto end = body->take();
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(answers.streaming(), 0u);
  screen->framed(jpeg("after"));
  EXPECT_EQ(taken(*body), "");
}

TEST_F(MediaAnswersTest, AnAnswerWhoseReaderHasGoneEndsAtTheNextFrame) {
  views.publish("own", own);
  auto gone = answers.open("/media/own");
  auto stays = answers.open("/media/own");
  gone->abandon();
  own->framed(jpeg("frame"));
  EXPECT_EQ(answers.streaming(), 1u);
  EXPECT_EQ(taken(*stays), media::mjpegPart("frame"));
}

}  // namespace
}  // namespace shell
