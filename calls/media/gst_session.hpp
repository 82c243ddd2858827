#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <gst/gst.h>

#include "calls/media/capture.hpp"
#include "calls/media/engine_settings.hpp"
#include "calls/media/rtc_session.hpp"

namespace media {

class SampleConsumer;
class TrackFeed;

struct SessionOptions {
  boost::asio::any_io_executor executor;
  std::vector<std::string> iceServers;
  AudioOutput audioOutput = AudioOutput::System;
  int jitterLatencyMs = 60;
  VideoFormat format;
  int videoBitrate = 1'000'000;
};

// One call's media on GStreamer's webrtcbin: the own tracks are encoded (VP8, Opus) and sent, the
// received ones decoded into tracks of the remote stream; received sound plays on the audio
// output. webrtcbin and the decoders work on their own threads and hand every result to the core
// thread; the session's methods and handlers run there.
class GstSession final : public RtcSession {
 public:
  GstSession(SessionOptions options, Handlers handlers);
  ~GstSession() override;
  GstSession(const GstSession&) = delete;
  GstSession& operator=(const GstSession&) = delete;

  void offer(std::shared_ptr<MediaStream> local) override;
  void answer(std::shared_ptr<MediaStream> local, const SessionDescription& offer) override;
  void acceptAnswer(const SessionDescription& answer) override;
  void addRemoteCandidate(const IceCandidate& candidate) override;
  void close() override;

  struct Shared;
  struct Core;

 private:
  void build(const std::shared_ptr<MediaStream>& local, bool offerer);
  void addSender(const std::shared_ptr<MediaTrack>& track);
  void setRemote(const SessionDescription& description, bool thenAnswer);
  void failSoon(const std::string& reason);

  SessionOptions options_;
  std::shared_ptr<Core> core_;
  std::shared_ptr<Shared> shared_;
  GstElement* pipeline_ = nullptr;
  GstElement* webrtc_ = nullptr;
  std::vector<std::pair<std::shared_ptr<TrackFeed>, std::shared_ptr<SampleConsumer>>> senders_;
  bool closed_ = false;
};

// Makes GstSessions for a peer's media connections.
RtcSessionFactory gstSessionFactory(SessionOptions options);

// The mid of each m-line of `sdp`, in order.
std::vector<std::string> midsOf(const std::string& sdp);

}  // namespace media
