#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace shell {

// The body of an answer that keeps coming, such as an MJPEG stream: whole parts from a producer
// (the core thread) to the window's reader. Only the newest part not yet taken is kept, so a
// reader that falls behind skips parts instead of queuing them. Every call is thread-safe.
class LiveBody {
 public:
  using Part = std::shared_ptr<const std::string>;

  // Producer: offers a part, dropping one the reader has not taken yet. Answers false once the
  // reader has gone, so the producer can stop.
  bool push(Part part);
  // Producer: no more parts; the reader ends after the part it holds.
  void close();

  struct Taken {
    Part part;           // null when there is nothing new
    bool ended = false;  // closed and nothing left
  };
  // Reader: the newest part not taken yet.
  Taken take();
  // Reader: `wake` runs, on the producer's thread, whenever a part or the end arrives. A reader
  // that finds nothing to take waits for it.
  void onArrival(std::function<void()> wake);
  // Reader: the reader has gone (the request was cancelled or the stream closed).
  void abandon();
  bool abandoned() const;

 private:
  mutable std::mutex mutex_;
  Part pending_;
  bool closed_ = false;
  bool abandoned_ = false;
  std::function<void()> wake_;
};

}  // namespace shell
