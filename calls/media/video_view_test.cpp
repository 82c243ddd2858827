/*
 * Tests VideoView on MediaDevices' test cameras: the frame rate and JPEG form, a disabled track
 * halting frames, an ended subscription going silent, and mirroring, checked by decoding frames
 * back to gray pixels and comparing them column for column. A last test covers MediaViews' paths
 * and the multipart framing of one frame. The io_context is driven by hand through runUntil,
 * because frames reach a view only when the core executor runs.
 */
#include "calls/media/video_view.hpp"

#include <cstdlib>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "calls/media/media_devices.hpp"
#include "calls/media/media_views.hpp"

namespace media {
namespace {

using namespace std::chrono_literals;

struct Gray {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> pixels;
  // Reads by row stride, not width, since decoded rows may be padded.
  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y * stride + x)]; }
};

// Decodes a JPEG with GStreamer's own decoder into its luma.
Gray decode(const std::string& jpeg) {
  // A one-shot pipeline: the picture is pushed, end of stream follows, and one sample is awaited
  // for up to five seconds; on timeout the result stays 0 by 0 with no pixels.
  GstElement* pipeline = gst_parse_launch(
      "appsrc name=src caps=image/jpeg ! jpegdec ! videoconvert ! video/x-raw,format=GRAY8 ! appsink name=sink sync=false",
      nullptr);
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  gst_app_src_push_buffer(GST_APP_SRC(src), gst_buffer_new_memdup(jpeg.data(), jpeg.size()));
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  Gray out;
  if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND)) {
    auto* structure = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    gst_structure_get_int(structure, "width", &out.width);
    gst_structure_get_int(structure, "height", &out.height);
    // GRAY8 rows are padded to a multiple of four bytes: 320 wide gives (320+3)&~3 = 320, while
    // 321 would give 324.
    out.stride = (out.width + 3) & ~3;
    GstMapInfo map;
    gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ);
    out.pixels.assign(map.data, map.data + map.size);
    gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(src);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return out;
}

// Mean difference between `a` and `b`, with `b` read right to left when `reversed`, below the
// rows of the stamp (which changes from picture to picture).
double difference(const Gray& a, const Gray& b, bool reversed) {
  // Samples every third pixel both ways from row 40 down; a mean of 0 means identical, 255 wholly
  // opposite. `b` must be at least as large as `a`.
  double sum = 0;
  int count = 0;
  for (int y = 40; y < a.height; y += 3) {
    for (int x = 0; x < a.width; x += 3, ++count) sum += std::abs(a.at(x, y) - b.at(reversed ? a.width - 1 - x : x, y));
  }
  return sum / count;
}

struct VideoViewTest : ::testing::Test {
  // Runs handlers for at most 5 ms at a time so that done is checked often; restart is needed
  // because the context stops whenever it runs out of work. Returns false once the limit passes.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      context.restart();
      context.run_one_for(5ms);
    }
    return true;
  }
  // done never holds, so this simply runs the context for the whole span.
  void runFor(std::chrono::milliseconds span) { runUntil([] { return false; }, span); }

  boost::asio::io_context context;
  MediaDevices devices{context.get_executor(), {320, 240, 25, true}, true};
};

TEST_F(VideoViewTest, PicturesComeAsJpegAtTheTracksRateAndStopWhileItIsDisabled) {
  auto stream = devices.getUserMedia();
  auto track = stream->videoTracks()[0];
  auto view = VideoView::create(context.get_executor());
  view->show(track);
  std::vector<VideoView::Frame> got;
  auto subscription = view->subscribe([&](const VideoView::Frame& frame) { got.push_back(frame); });
  // Waits for the first picture so that the count starts with the pipeline already playing; the
  // frames before are then cleared.
  ASSERT_TRUE(runUntil([&] { return !got.empty(); }));
  got.clear();
  runFor(2000ms);
  // Two seconds at the track's rate; with the 25 given to MediaDevices that is about 50, hence the
  // 40 to 55 window.
  EXPECT_GE(got.size(), 40u);
  EXPECT_LE(got.size(), 55u);
  const auto& jpeg = *got.back();
  ASSERT_GT(jpeg.size(), 4u);
  // The stream must begin and end with JPEG's start and end markers.
  EXPECT_EQ(jpeg.substr(0, 2), "\xff\xd8");
  EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xff\xd9");
  // The very frame object last told to the subscriber, compared by pointer.
  EXPECT_EQ(view->latest(), got.back());
  auto decoded = decode(jpeg);
  EXPECT_EQ(decoded.width, 320);
  EXPECT_EQ(decoded.height, 240);

  // 300 ms lets pictures already in the pipelines drain before the count is taken; the next 700 ms
  // must add none.
  track->setEnabled(false);
  runFor(300ms);
  const auto stopped = view->frames();
  runFor(700ms);
  EXPECT_EQ(view->frames(), stopped);

  // An ended subscription hears nothing more.
  track->setEnabled(true);
  // Assigning an empty handle runs the move assignment, which releases the old subscription.
  subscription = {};
  const auto before = got.size();
  // frames keeps counting without subscribers, which shows pictures flowed while got stayed
  // unchanged.
  ASSERT_TRUE(runUntil([&] { return view->frames() > stopped + 5; }));
  EXPECT_EQ(got.size(), before);
  stream->stop();
}

TEST_F(VideoViewTest, AMirroredViewShowsThePictureReversedLeftToRightUntilMirroringIsTurnedOff) {
  // The second test camera shows still colour bars: only mirroring changes them.
  auto stream = devices.getUserMedia(devices.enumerateVideoInputs()[1].deviceId);
  // Two views on one track each add their own consumer to its feed.
  auto plain = VideoView::create(context.get_executor(), false);
  auto mirrored = VideoView::create(context.get_executor(), true);
  plain->show(stream->videoTracks()[0]);
  mirrored->show(stream->videoTracks()[0]);
  ASSERT_TRUE(runUntil([&] { return plain->frames() > 2 && mirrored->frames() > 2; }));
  auto a = decode(*plain->latest());
  auto b = decode(*mirrored->latest());
  ASSERT_EQ(a.width, b.width);
  // Compared reversed, the two stay within compression noise; compared straight, the bars differ
  // widely.
  EXPECT_LT(difference(a, b, true), 8.0);
  EXPECT_GT(difference(a, b, false), 30.0);

  mirrored->setMirrored(false);
  const auto seen = mirrored->frames();
  // Well past the few pictures that were already being encoded.
  ASSERT_TRUE(runUntil([&] { return mirrored->frames() > seen + 10; }));
  // The unmirrored picture a is now matched straight, without reversal.
  EXPECT_LT(difference(a, decode(*mirrored->latest()), false), 8.0);
  stream->stop();
}

TEST(MediaViews, PublishedViewsAreFoundByTheirPathAndFramesTravelAsMultipartParts) {
  boost::asio::io_context context;
  MediaViews views;
  auto own = VideoView::create(context.get_executor());
  views.publish("own", own);
  EXPECT_EQ(MediaViews::pathOf("own"), "/media/own");
  EXPECT_EQ(views.find("/media/own"), own);
  for (const char* path : {"/media/remote", "/media/", "/blob/own", "/media/own/x", "/mediaown"}) {
    EXPECT_EQ(views.find(path), nullptr) << path;
  }
  views.withdraw("own");
  EXPECT_EQ(views.find("/media/own"), nullptr);
  // Each name must be one plain path segment: empty, dotted, slashed or query-carrying names
  // throw.
  for (const char* name : {"", "../own", "a/b", "own?x"}) EXPECT_THROW(views.publish(name, own), std::invalid_argument) << name;

  // One part: the boundary line, the headers with the byte length, a blank line, the JPEG bytes
  // and a closing CRLF.
  EXPECT_EQ(mjpegPart(std::string("\xff\xd8..\xff\xd9", 6)),
            std::string("--tessaryframe\r\nContent-Type: image/jpeg\r\nContent-Length: 6\r\n\r\n\xff\xd8..\xff\xd9\r\n"));
}

}  // namespace
}  // namespace media
