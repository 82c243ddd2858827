/*
 * Tests the GInputStream that newLiveBodyStream makes over a LiveBody. The Reader helper issues
 * one async read at a time and pumps the default main context until its callback sets done_. Each
 * test pushes parts, closes, cancels or drops the stream, then checks what the reads return: only
 * the newest untaken part survives, waiting reads wake on pushes or a close from other threads,
 * and dropping the stream marks the body abandoned.
 */
#include "shell/gtk/live_body_stream.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace shell {
namespace {

using namespace std::chrono_literals;

LiveBody::Part part(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

// Reads as the web view does: asynchronously, one read at a time, on the thread's main context.
class Reader {
 public:
  explicit Reader(std::shared_ptr<LiveBody> body) : stream_(newLiveBodyStream(std::move(body))) {}
  ~Reader() {
    // The cancellable is always owned here; the stream is skipped when drop() has already released
    // it.
    g_object_unref(cancellable_);
    if (stream_) g_object_unref(stream_);
  }

  void start(gsize size = 4) {
    done_ = false;
    failure_.clear();
    // The length is clamped to the 64-byte buffer, so read(64) or anything larger asks for at most
    // 64 bytes.
    g_input_stream_read_async(stream_, buffer_, std::min<gsize>(size, sizeof buffer_), G_PRIORITY_DEFAULT, cancellable_,
                              &Reader::onRead, this);
  }
  // Runs the main context until the read started last has finished, or `limit` has passed.
  bool finished(std::chrono::milliseconds limit = 2s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done_ && std::chrono::steady_clock::now() < deadline) {
      // A non-blocking iteration; sleeping 1 ms when nothing was dispatched keeps the wait from
      // spinning.
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
    return done_;
  }
  // One read of at most `size` bytes, waited for.
  std::string read(gsize size = 4) {
    start(size);
    EXPECT_TRUE(finished()) << "the read did not finish";
    return got_;
  }
  // Everything until `bytes` have come.
  std::string readBytes(std::size_t bytes) {
    std::string all;
    while (all.size() < bytes) {
      auto chunk = read(bytes - all.size());
      // An empty read is the end of the stream, so the loop stops there instead of repeating
      // forever.
      if (chunk.empty()) break;
      all += chunk;
    }
    return all;
  }
  void cancel() { g_cancellable_cancel(cancellable_); }
  void drop() {
    g_object_unref(stream_);
    stream_ = nullptr;
  }
  const std::string& got() const { return got_; }
  const std::string& failure() const { return failure_; }

 private:
  static void onRead(GObject* source, GAsyncResult* result, gpointer self) {
    auto* reader = static_cast<Reader*>(self);
    GError* error = nullptr;
    gssize bytes = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    // A failed read answers -1, which is clamped to an empty result while failure_ keeps the
    // message.
    reader->got_.assign(reader->buffer_, bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
    if (error) {
      reader->failure_ = error->message;
      g_error_free(error);
    }
    reader->done_ = true;
  }

  GInputStream* stream_;
  GCancellable* cancellable_ = g_cancellable_new();
  char buffer_[64];
  std::string got_;
  std::string failure_;
  bool done_ = false;
};

TEST(LiveBodyStream, AReaderGetsWholePartsAndOnlyTheNewestOfThoseThatCameWhileItWasBusy) {
  auto body = std::make_shared<LiveBody>();
  Reader reader(body);
  body->push(part("first-part"));
  EXPECT_EQ(reader.read(6), "first-");
  // Parts left while the reader is busy: only the last one is kept.
  body->push(part("second"));
  body->push(part("third"));
  // "first-part" is 10 bytes and 6 were read, so the 4 left come first even though 64 were asked;
  // "second" was replaced by "third" before it could be taken.
  EXPECT_EQ(reader.read(64), "part") << "the part in hand is finished first";
  EXPECT_EQ(reader.readBytes(5), "third");

  // Nothing new: the read waits until a part comes.
  reader.start();
  EXPECT_FALSE(reader.finished(100ms));
  body->push(part("late"));
  ASSERT_TRUE(reader.finished());
  EXPECT_EQ(reader.got(), "late");

  body->close();
  EXPECT_EQ(reader.read(), "") << "the end";
  EXPECT_TRUE(reader.failure().empty());
  EXPECT_FALSE(body->abandoned());
}

TEST(LiveBodyStream, AWaitingReadEndsWhenTheBodyClosesAndPartsFromAnotherThreadArrive) {
  auto body = std::make_shared<LiveBody>();
  Reader reader(body);
  std::thread producer([body] {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(20ms);
      body->push(part("frame" + std::to_string(i)));
    }
  });
  std::string seen;
  // Frames may be skipped because only the newest pending part is kept, so the loop waits for the
  // last frame's text rather than for each one.
  while (seen.find("frame2") == std::string::npos) {
    auto chunk = reader.read(64);
    ASSERT_FALSE(chunk.empty());
    seen += chunk;
  }
  producer.join();

  reader.start();
  std::thread closer([body] {
    std::this_thread::sleep_for(20ms);
    body->close();
  });
  // The pending read is woken by close() on the closer thread and must finish without a failure.
  ASSERT_TRUE(reader.finished());
  closer.join();
  EXPECT_TRUE(reader.failure().empty());
  EXPECT_EQ(reader.read(), "");
}

TEST(LiveBodyStream, ACancelledReadFailsAsCancelledAndADroppedStreamTellsTheProducerToStop) {
  auto body = std::make_shared<LiveBody>();
  Reader reader(body);
  reader.start();
  EXPECT_FALSE(reader.finished(50ms));
  reader.cancel();
  ASSERT_TRUE(reader.finished());
  EXPECT_FALSE(reader.failure().empty());
  // Cancelling a read does not abandon the body: the producer may still push.
  EXPECT_TRUE(body->push(part("unread")));

  reader.drop();
  // Releasing the last reference to the stream is expected to abandon the body.
  EXPECT_TRUE(body->abandoned());
  EXPECT_FALSE(body->push(part("nobody reads this")));
}

}  // namespace
}  // namespace shell
