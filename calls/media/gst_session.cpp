/*
 * Runs one call's WebRTC media on a webrtcbin pipeline that offer or answer builds once, with a
 * sending branch for each local track and a receiving branch for each incoming stream. GStreamer
 * callbacks reach the session only through Shared, which each signal connection and promise holds
 * by its own shared_ptr copy, and which posts results to Core on the executor, where they are
 * dropped once close marks Core closed. The offerer's chain runs negotiation-needed, create-offer,
 * then the local description; the answerer's runs set-remote-description, create-answer, then the
 * local description. Received pads are sorted by encoding into video, audio or discard branches,
 * and their tracks are gathered into one remote stream.
 */
#include "calls/media/gst_session.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include "calls/media/frame_stamp.hpp"
#include "calls/media/gst_util.hpp"
#include "calls/media/track_feed.hpp"

namespace media {

namespace {

// Each string is used twice: as the caps of the sending branch's last capsfilter and as the
// transceiver's codec preferences, so the payload numbers here are the ones offered.
constexpr const char* kVideoRtpCaps = "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000";
constexpr const char* kAudioRtpCaps = "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000";

}  // namespace

// Touched only on the core thread; mids is filled from the session's own description so that local
// candidates can be given their mid.
struct GstSession::Core {
  Handlers handlers;
  std::shared_ptr<MediaStream> remote;
  std::vector<std::string> mids;
  bool closed = false;
};

// What webrtcbin's callbacks, the promises and the receivers reach from GStreamer's threads.
struct GstSession::Shared {
  boost::asio::any_io_executor executor;
  std::weak_ptr<Core> core;
  GstElement* webrtc = nullptr;  // a reference of its own
  bool offerer = false;
  // Atomic because negotiation-needed may be emitted more than once, from GStreamer's threads.
  std::atomic<bool> offered{false};
  AudioOutput audioOutput = AudioOutput::System;

  ~Shared() {
    if (webrtc) gst_object_unref(webrtc);
  }

  // Runs `work` on the core thread while the session is open.
  void post(std::function<void(Core&)> work) {
    std::weak_ptr<Core> weak = core;
    toCore(executor, [weak, work = std::move(work)] {
      auto alive = weak.lock();
      if (alive && !alive->closed) work(*alive);
    });
  }

  void fail(const std::string& reason) {
    post([reason](Core& core) {
      if (core.handlers.failed) core.handlers.failed(reason);
    });
  }
};

namespace {

using Shared = GstSession::Shared;
using Core = GstSession::Core;

// Returns a copy, so Shared stays alive for the whole callback even if the promise's own copy is
// released meanwhile.
std::shared_ptr<Shared> sharedFrom(gpointer held) { return *static_cast<std::shared_ptr<Shared>*>(held); }

GstPromise* promiseFor(const std::shared_ptr<Shared>& shared, GstPromiseChangeFunc func) {
  // The heap-allocated shared_ptr keeps Shared alive until GStreamer destroys the promise and
  // calls the release function.
  return gst_promise_new_with_change_func(func, new std::shared_ptr<Shared>(shared),
                                          [](gpointer held) { releaseShared<Shared>(held); });
}

// Empty when the promise was answered without an error.
std::string promiseFailure(GstPromise* promise) {
  // Any result other than a reply, such as an interrupted or expired promise, counts as a failure.
  if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) return "the media stack gave no answer";
  const GstStructure* reply = gst_promise_get_reply(promise);
  // A missing reply structure, or one without an error field, counts as success and yields an
  // empty string.
  if (!reply || !gst_structure_has_field(reply, "error")) return {};
  GError* error = nullptr;
  gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// An offer or answer webrtcbin made: the core sends it, then it becomes the local description.
// The core hears of it first, so that no candidate of it can reach the other side before it.
void describedLocally(GstPromise* promise, gpointer held, const char* field) {
  auto shared = sharedFrom(held);
  GstWebRTCSessionDescription* description = nullptr;
  auto failure = promiseFailure(promise);
  if (failure.empty()) {
    // field is both the key of the reply structure and the type recorded in SessionDescription, so
    // "offer" and "answer" select matching values.
    gst_structure_get(gst_promise_get_reply(promise), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
  }
  // The promise is released before the description is used; the description was taken out of the
  // reply by gst_structure_get and is freed separately below.
  gst_promise_unref(promise);
  if (!description) {
    shared->fail(std::string("could not make the ") + field + (failure.empty() ? "" : ": " + failure));
    return;
  }
  gchar* text = gst_sdp_message_as_text(description->sdp);
  SessionDescription out{field, text};
  g_free(text);
  shared->post([out](Core& core) {
    // Records the mid of each m-line from the session's own description, which onIceCandidate then
    // uses to label candidates by index.
    core.mids = midsOf(out.sdp);
    if (core.handlers.localDescription) core.handlers.localDescription(out);
  });
  g_signal_emit_by_name(shared->webrtc, "set-local-description", description, nullptr);
  gst_webrtc_session_description_free(description);
}

void onOfferCreated(GstPromise* promise, gpointer held) { describedLocally(promise, held, "offer"); }

void onAnswerCreated(GstPromise* promise, gpointer held) { describedLocally(promise, held, "answer"); }

// The answerer's path: the answer is asked for only once the remote offer has been applied, then
// describedLocally sends and sets it.
void onRemoteOfferSet(GstPromise* promise, gpointer held) {
  auto shared = sharedFrom(held);
  auto failure = promiseFailure(promise);
  gst_promise_unref(promise);
  if (!failure.empty()) {
    shared->fail("the offer was refused: " + failure);
    return;
  }
  g_signal_emit_by_name(shared->webrtc, "create-answer", nullptr, promiseFor(shared, onAnswerCreated));
}

// The last step of the offerer's path; success needs no report.
void onRemoteAnswerSet(GstPromise* promise, gpointer held) {
  auto shared = sharedFrom(held);
  auto failure = promiseFailure(promise);
  gst_promise_unref(promise);
  if (!failure.empty()) shared->fail("the answer was refused: " + failure);
}

void onNegotiationNeeded(GstElement* webrtc, gpointer held) {
  auto& shared = sharedData<Shared>(held);
  // exchange returns the old value, so the first emission sees false and makes the offer, and
  // every later one sees true and returns; an answerer never offers here.
  if (!shared.offerer || shared.offered.exchange(true)) return;
  g_signal_emit_by_name(webrtc, "create-offer", nullptr, promiseFor(sharedFrom(held), onOfferCreated));
}

void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer held) {
  // A null candidate becomes an empty string; sdpMid is filled in on the core thread, where mids
  // is kept.
  IceCandidate out{candidate ? candidate : "", static_cast<int>(mline), ""};
  sharedData<Shared>(held).post([out](Core& core) mutable {
    // An index past the known m-lines, for example before the local description is recorded,
    // leaves sdpMid empty.
    if (out.sdpMLineIndex < static_cast<int>(core.mids.size())) out.sdpMid = core.mids[static_cast<std::size_t>(out.sdpMLineIndex)];
    if (core.handlers.localCandidate) core.handlers.localCandidate(out);
  });
}

void onIceConnectionState(GstElement* webrtc, GParamSpec*, gpointer held) {
  GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
  g_object_get(webrtc, "ice-connection-state", &state, nullptr);
  // Only the failed state is reported; every other ICE state change is ignored.
  if (state == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED) sharedData<Shared>(held).fail("no network path to the other side");
}

// Runs as a sync handler on the thread that posted the message; returning GST_BUS_DROP means no
// message stays queued on the bus.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer held) {
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    sharedData<Shared>(held).fail(error ? error->message : "media error");
    if (error) g_error_free(error);
  }
  return GST_BUS_DROP;
}

// --- receiving ---

struct ReceiverLink {
  boost::asio::any_io_executor executor;
  std::shared_ptr<TrackFeed> feed;
  std::weak_ptr<MediaTrack> track;
};

// Returns a default VideoFrameInfo when the caps are not raw video or the buffer cannot be mapped,
// and leaves the stamp empty when the plane does not fit in the buffer.
VideoFrameInfo describeFrame(GstSample* sample) {
  VideoFrameInfo info;
  GstVideoInfo video;
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (!caps || !buffer || !gst_video_info_from_caps(&video, caps)) return info;
  info.width = GST_VIDEO_INFO_WIDTH(&video);
  info.height = GST_VIDEO_INFO_HEIGHT(&video);
  gsize offset = GST_VIDEO_INFO_PLANE_OFFSET(&video, 0);
  int stride = GST_VIDEO_INFO_PLANE_STRIDE(&video, 0);
  // Video meta, when present, gives the buffer's real plane layout, which may differ from the
  // offset and stride computed from the caps.
  if (const GstVideoMeta* meta = gst_buffer_get_video_meta(buffer)) {
    offset = meta->offset[0];
    stride = meta->stride[0];
  }
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return info;
  // The luma plane must fit in the mapped memory; for example 640x480 with stride 640 and offset 0
  // needs 307200 bytes.
  if (offset + static_cast<gsize>(stride) * static_cast<gsize>(info.height) <= map.size) {
    info.stampMicros = readStamp(map.data + offset, stride, info.width, info.height);
  }
  gst_buffer_unmap(buffer, &map);
  return info;
}

GstFlowReturn onReceivedPicture(GstAppSink* sink, gpointer held) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  // A null sample from the appsink means it is at end of stream or flushing.
  if (!sample) return GST_FLOW_EOS;
  auto& link = sharedData<ReceiverLink>(held);
  // The picture goes to the track's feed on this streaming thread; only the frame description is
  // posted to the core.
  link.feed->push(sample);
  auto info = describeFrame(sample);
  gst_sample_unref(sample);
  std::weak_ptr<MediaTrack> track = link.track;
  toCore(link.executor, [track, info] {
    if (auto alive = track.lock()) alive->frameArrived(info);
  });
  return GST_FLOW_OK;
}

// Adds `elements` to the running pipeline behind `pad`.
void attach(GstElement* pipeline, GstPad* pad, std::initializer_list<GstElement*> elements) {
  // Elements are added and linked first, then brought to the pipeline's running state before the
  // pad is linked, so data arriving on the pad finds them ready.
  addAndLink(GST_BIN(pipeline), elements);
  for (GstElement* element : elements) gst_element_sync_state_with_parent(element);
  GstPad* sink = gst_element_get_static_pad(*elements.begin(), "sink");
  const auto linked = gst_pad_link(pad, sink);
  gst_object_unref(sink);
  // On failure the added elements stay in the pipeline.
  if (linked != GST_PAD_LINK_OK) throw std::runtime_error("Cannot link a received stream");
}

std::shared_ptr<MediaTrack> receiveVideo(const std::shared_ptr<Shared>& shared, GstElement* pipeline, GstPad* pad) {
  GstElement* filter = makeElement("capsfilter");
  // I420 puts the luma plane first, which is the plane describeFrame reads the stamp from.
  GstCaps* caps = capsFrom("video/x-raw,format=I420");
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  GstElement* sink = makeElement("appsink");
  // Not syncing to the clock and keeping at most two pictures, dropping the oldest, keeps a slow
  // consumer from delaying or stalling the decoder.
  g_object_set(sink, "sync", FALSE, "max-buffers", 2u, "drop", TRUE, "emit-signals", FALSE, nullptr);

  auto feed = std::make_shared<TrackFeed>();
  auto track = std::make_shared<MediaTrack>(TrackKind::Video, "Remote video", feed);
  // Stopping the remote track only turns its feed off; the decoding branch keeps running.
  track->setStopAction([feed] { feed->setEnabled(false); });
  auto link = std::make_shared<ReceiverLink>(ReceiverLink{shared->executor, feed, track});
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = onReceivedPicture;
  // The appsink owns this heap copy of the link and frees it through releaseShared when it drops
  // the callbacks.
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<ReceiverLink>(link),
                             [](gpointer held) { releaseShared<ReceiverLink>(held); });

  attach(pipeline, pad, {makeElement("queue"), makeElement("rtpvp8depay"), makeElement("vp8dec"), makeElement("videoconvert"),
                         filter, sink});
  return track;
}

struct SoundLink {
  boost::asio::any_io_executor executor;
  std::weak_ptr<MediaTrack> track;
};

// Anything above this level in a 16-bit sample is sound, not the silence a muted track sends.
constexpr int kSilenceLevel = 64;

// GAP buffers count as silent; otherwise the buffer is scanned as 16-bit samples until the first
// one past kSilenceLevel, so 65 or -65 counts as sound and 64 does not; a trailing odd byte is
// ignored.
bool audible(GstBuffer* buffer) {
  if (GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_GAP)) return false;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return false;
  bool loud = false;
  for (gsize at = 0; at + sizeof(std::int16_t) <= map.size && !loud; at += sizeof(std::int16_t)) {
    std::int16_t sample = 0;
    // memcpy reads each sample without assuming the buffer's data is 2-byte aligned.
    std::memcpy(&sample, map.data + at, sizeof sample);
    loud = sample > kSilenceLevel || sample < -kSilenceLevel;
  }
  gst_buffer_unmap(buffer, &map);
  return loud;
}

// Called on the streaming thread for each buffer reaching the fakesink; the result reaches the
// track only through the core thread.
void onSoundPlayed(GstElement*, GstBuffer* buffer, GstPad*, gpointer held) {
  auto& link = sharedData<SoundLink>(held);
  const bool loud = audible(buffer);
  std::weak_ptr<MediaTrack> track = link.track;
  toCore(link.executor, [track, loud] {
    if (auto alive = track.lock()) alive->soundArrived(loud);
  });
}

std::shared_ptr<MediaTrack> receiveAudio(const std::shared_ptr<Shared>& shared, GstElement* pipeline, GstPad* pad) {
  GstElement* volume = makeElement("volume");
  // volumeRef holds its own reference, so the track's mute and stop actions keep a live element to
  // act on.
  std::shared_ptr<GstElement> volumeRef(GST_ELEMENT(gst_object_ref(volume)), [](GstElement* element) { gst_object_unref(element); });
  auto track = std::make_shared<MediaTrack>(TrackKind::Audio, "Remote audio", nullptr);
  track->setMuteAction([volumeRef](bool muted) { g_object_set(volumeRef.get(), "mute", muted ? TRUE : FALSE, nullptr); });
  track->setStopAction([volumeRef] { g_object_set(volumeRef.get(), "mute", TRUE, nullptr); });

  // Any setting other than System takes the measured path below.
  if (shared->audioOutput == AudioOutput::System) {
    attach(pipeline, pad, {makeElement("queue"), makeElement("rtpopusdepay"), makeElement("opusdec"), makeElement("audioconvert"),
                           makeElement("audioresample"), volume, makeElement("autoaudiosink")});
    return track;
  }
  // Played nowhere, but measured where the sound would leave: what a listener would hear.
  GstElement* format = makeElement("capsfilter");
  // S16LE is required because audible reads the buffer as 16-bit samples; volume sits before the
  // fakesink, so a muted track is measured after muting.
  GstCaps* caps = capsFrom("audio/x-raw,format=S16LE,layout=interleaved");
  g_object_set(format, "caps", caps, nullptr);
  gst_caps_unref(caps);
  GstElement* output = makeElement("fakesink");
  g_object_set(output, "sync", FALSE, "signal-handoffs", TRUE, nullptr);
  // The SoundLink lives as long as the handoff connection.
  connectShared(output, "handoff", G_CALLBACK(onSoundPlayed), std::make_shared<SoundLink>(SoundLink{shared->executor, track}));
  attach(pipeline, pad, {makeElement("queue"), makeElement("rtpopusdepay"), makeElement("opusdec"), makeElement("audioconvert"),
                         makeElement("audioresample"), format, volume, output});
  return track;
}

// Streams of unknown encoding still get a linked branch that throws the data away; async false
// keeps this sink from holding back a state change.
void discard(GstElement* pipeline, GstPad* pad) {
  GstElement* sink = makeElement("fakesink");
  g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  attach(pipeline, pad, {makeElement("queue"), sink});
}

void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer held) {
  // webrtcbin also adds sink pads; only source pads carry received media.
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  auto shared = sharedFrom(held);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  // Before negotiation is done a pad may have no current caps, so the caps it can produce are
  // asked for instead.
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  const GstStructure* structure = caps ? gst_caps_get_structure(caps, 0) : nullptr;
  const char* encodingName = structure ? gst_structure_get_string(structure, "encoding-name") : nullptr;
  const std::string encoding = encodingName ? encodingName : "";
  if (caps) gst_caps_unref(caps);

  // get_parent returns a new reference to the pipeline, released below on every path after this
  // check.
  GstElement* pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
  if (!pipeline) return;
  std::shared_ptr<MediaTrack> track;
  try {
    if (encoding == "VP8") {
      track = receiveVideo(shared, pipeline, pad);
    } else if (encoding == "OPUS") {
      track = receiveAudio(shared, pipeline, pad);
    } else {
      discard(pipeline, pad);
    }
  } catch (const std::exception& error) {
    // A branch that cannot be built is reported as a failure and yields no track.
    shared->fail(error.what());
  }
  gst_object_unref(pipeline);
  if (!track) return;
  // The first received track creates the remote stream and announces it through remoteStream;
  // later ones join the same stream without a new announcement, so VP8 then OPUS gives one
  // announcement with two tracks.
  shared->post([track](Core& core) {
    if (core.remote) {
      core.remote->addTrack(track);
      return;
    }
    core.remote = std::make_shared<MediaStream>();
    core.remote->addTrack(track);
    if (core.handlers.remoteStream) core.handlers.remoteStream(core.remote);
  });
}

// Any type other than "offer" is taken as an answer; unparsable text yields null and frees the
// message, while a parsed message passes to the new description.
GstWebRTCSessionDescription* parseDescription(const SessionDescription& description) {
  GstSDPMessage* sdp = nullptr;
  gst_sdp_message_new(&sdp);
  if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(description.sdp.data()),
                                   static_cast<guint>(description.sdp.size()), sdp) != GST_SDP_OK) {
    gst_sdp_message_free(sdp);
    return nullptr;
  }
  const auto type = description.type == "offer" ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER;
  return gst_webrtc_session_description_new(type, sdp);
}

// The value is given as text and converted to the property's own type, so numbers and enum nicks
// can be passed the same way.
void setArgument(GstElement* element, const char* name, const std::string& value) {
  gst_util_set_object_arg(G_OBJECT(element), name, value.c_str());
}

}  // namespace

// Yields one entry per m= line, empty when that section has no a=mid; an a=mid before the first m=
// line is ignored, for example "m=video…", "a=mid:0", "m=audio…" gives {"0", ""}.
std::vector<std::string> midsOf(const std::string& sdp) {
  std::vector<std::string> mids;
  std::istringstream lines(sdp);
  std::string line;
  bool inMedia = false;
  while (std::getline(lines, line)) {
    // Lines of SDP end in CRLF; getline leaves the CR, which would otherwise end up in the mid.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("m=", 0) == 0) {
      mids.emplace_back();
      inMedia = true;
    } else if (inMedia && line.rfind("a=mid:", 0) == 0) {
      mids.back() = line.substr(6);
    }
  }
  return mids;
}

// Only stores the options and handlers; the pipeline is built later by offer or answer.
GstSession::GstSession(SessionOptions options, Handlers handlers)
    : options_(std::move(options)), core_(std::make_shared<Core>()) {
  core_->handlers = std::move(handlers);
}

GstSession::~GstSession() { close(); }

// Builds the pipeline around webrtcbin, connects its signals, adds a sender for each usable local
// track, then starts it; throws on failure, after pipeline_ is already set.
void GstSession::build(const std::shared_ptr<MediaStream>& local, bool offerer) {
  ensureGstreamer();
  pipeline_ = gst_pipeline_new(nullptr);
  webrtc_ = makeElement("webrtcbin");
  gst_bin_add(GST_BIN(pipeline_), webrtc_);
  setArgument(webrtc_, "bundle-policy", "max-bundle");
  g_object_set(webrtc_, "latency", static_cast<guint>(options_.jitterLatencyMs), nullptr);
  bool stunSet = false;
  for (const auto& server : options_.iceServers) {
    // Only the first STUN server is used; every TURN or TURNS server is added, and other schemes
    // are ignored.
    if (server.rfind("stun://", 0) == 0 && !stunSet) {
      g_object_set(webrtc_, "stun-server", server.c_str(), nullptr);
      stunSet = true;
    } else if (server.rfind("turn://", 0) == 0 || server.rfind("turns://", 0) == 0) {
      gboolean added = FALSE;
      // Whether webrtcbin accepted the TURN server is not checked.
      g_signal_emit_by_name(webrtc_, "add-turn-server", server.c_str(), &added);
    }
  }

  // Shared is filled in before any signal is connected, so no callback sees it half set.
  shared_ = std::make_shared<Shared>();
  shared_->executor = options_.executor;
  shared_->core = core_;
  shared_->webrtc = GST_ELEMENT(gst_object_ref(webrtc_));
  shared_->offerer = offerer;
  shared_->audioOutput = options_.audioOutput;
  connectShared(webrtc_, "on-negotiation-needed", G_CALLBACK(onNegotiationNeeded), shared_);
  connectShared(webrtc_, "on-ice-candidate", G_CALLBACK(onIceCandidate), shared_);
  connectShared(webrtc_, "pad-added", G_CALLBACK(onPadAdded), shared_);
  connectShared(webrtc_, "notify::ice-connection-state", G_CALLBACK(onIceConnectionState), shared_);
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(bus, onBusMessage, new std::shared_ptr<Shared>(shared_),
                           [](gpointer held) { releaseShared<Shared>(held); });
  gst_object_unref(bus);

  // Tracks without a feed, and ended ones, get no sender.
  if (local) {
    for (const auto& track : local->tracks()) {
      if (track->feed() && !track->ended()) addSender(track);
    }
  }
  // Senders are added before the pipeline starts, so their transceivers exist for the first
  // negotiation.
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    throw std::runtime_error("The call's media pipeline did not start");
  }
}

// Builds appsrc, encoder, payloader and capsfilter for one local track, links it to a new
// webrtcbin sink pad, and registers an AppSrcConsumer with the track's feed so its samples reach
// the appsrc until close removes it.
void GstSession::addSender(const std::shared_ptr<MediaTrack>& track) {
  const bool video = track->kind() == TrackKind::Video;
  GstElement* source = makeElement("appsrc");
  GstCaps* rawCaps = capsFrom(video ? videoCaps(options_.format) : audioCaps());
  // do-timestamp stamps each buffer with the pipeline's running time as it is pushed.
  g_object_set(source, "caps", rawCaps, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, nullptr);
  gst_caps_unref(rawCaps);
  // A picture the encoder cannot take in time is dropped rather than queued: late is useless.
  setArgument(source, "max-buffers", "3");
  setArgument(source, "leaky-type", "downstream");

  GstElement* filter = makeElement("capsfilter");
  GstCaps* rtpCaps = capsFrom(video ? kVideoRtpCaps : kAudioRtpCaps);
  // rtpCaps is kept past this call for the transceiver's codec preferences and released after
  // them.
  g_object_set(filter, "caps", rtpCaps, nullptr);

  if (video) {
    GstElement* encoder = makeElement("vp8enc");
    setArgument(encoder, "deadline", "1");
    setArgument(encoder, "cpu-used", "8");
    setArgument(encoder, "end-usage", "cbr");
    setArgument(encoder, "target-bitrate", std::to_string(options_.videoBitrate));
    // Sets the longest gap between key frames to two seconds of frames, for example 60 at 30
    // frames per second.
    setArgument(encoder, "keyframe-max-dist", std::to_string(options_.format.frameRate * 2));
    setArgument(encoder, "lag-in-frames", "0");
    setArgument(encoder, "error-resilient", "default");
    // One thread: with more, this encoder spends several times the CPU on waiting between them.
    setArgument(encoder, "threads", "1");
    GstElement* payloader = makeElement("rtpvp8pay");
    // Keeps RTP packets to at most 1200 bytes.
    setArgument(payloader, "mtu", "1200");
    setArgument(payloader, "picture-id-mode", "15-bit");
    addAndLink(GST_BIN(pipeline_), {source, makeElement("queue"), encoder, payloader, filter});
  } else {
    GstElement* encoder = makeElement("opusenc");
    // Sent sound is encoded at 32000 bits per second.
    setArgument(encoder, "bitrate", "32000");
    addAndLink(GST_BIN(pipeline_), {source, makeElement("audioconvert"), makeElement("audioresample"), encoder,
                                    makeElement("rtpopuspay"), filter});
  }

  GstPad* sink = gst_element_request_pad_simple(webrtc_, "sink_%u");
  GstPad* out = gst_element_get_static_pad(filter, "src");
  const auto linked = gst_pad_link(out, sink);
  gst_object_unref(out);
  // The codec is fixed up front, so negotiation need not wait for the first picture (a track may
  // start disabled and send nothing for a while).
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  g_object_get(sink, "transceiver", &transceiver, nullptr);
  if (transceiver) {
    g_object_set(transceiver, "codec-preferences", rtpCaps, nullptr);
    gst_object_unref(transceiver);
  }
  gst_object_unref(sink);
  gst_caps_unref(rtpCaps);
  if (linked != GST_PAD_LINK_OK) throw std::runtime_error("Cannot link a sent track");

  // Only after the link succeeds does the track's feed start feeding this appsrc; senders_
  // remembers the pair so close can detach it.
  auto consumer = std::make_shared<AppSrcConsumer>(source);
  track->feed()->add(consumer);
  senders_.emplace_back(track->feed(), consumer);
}

void GstSession::offer(std::shared_ptr<MediaStream> local) {
  // A session builds at most once: after close, or once a pipeline exists, a second offer or
  // answer does nothing.
  if (closed_ || pipeline_) return;
  try {
    build(local, true);
  } catch (const std::exception& error) {
    // Build errors are reported later through failSoon, not thrown to the caller.
    failSoon(error.what());
  }
}

void GstSession::answer(std::shared_ptr<MediaStream> local, const SessionDescription& offer) {
  if (closed_ || pipeline_) return;
  try {
    build(local, false);
  } catch (const std::exception& error) {
    failSoon(error.what());
    return;
  }
  // thenAnswer true makes the answer be created once the remote offer is set.
  setRemote(offer, true);
}

// Reported from the loop, never from inside the call that failed: the handler may close the
// connection that is calling.
void GstSession::failSoon(const std::string& reason) {
  std::weak_ptr<Core> weak = core_;
  toCore(options_.executor, [weak, reason] {
    auto core = weak.lock();
    if (core && !core->closed && core->handlers.failed) core->handlers.failed(reason);
  });
}

void GstSession::acceptAnswer(const SessionDescription& answer) {
  // An answer before offer has built the pipeline, or after close, is ignored.
  if (closed_ || !pipeline_) return;
  setRemote(answer, false);
}

void GstSession::setRemote(const SessionDescription& description, bool thenAnswer) {
  GstWebRTCSessionDescription* parsed = parseDescription(description);
  if (!parsed) {
    failSoon("the " + description.type + " is not a session description");
    return;
  }
  g_signal_emit_by_name(webrtc_, "set-remote-description", parsed,
                        promiseFor(shared_, thenAnswer ? onRemoteOfferSet : onRemoteAnswerSet));
  // The parsed description is freed here once the signal has been emitted.
  gst_webrtc_session_description_free(parsed);
}

void GstSession::addRemoteCandidate(const IceCandidate& candidate) {
  // An empty candidate only marks the end of the other side's list.
  if (closed_ || !webrtc_ || candidate.candidate.empty()) return;
  // The m-line index is cast to guint as webrtcbin expects; a negative index would wrap.
  g_signal_emit_by_name(webrtc_, "add-ice-candidate", static_cast<guint>(candidate.sdpMLineIndex), candidate.candidate.c_str());
}

void GstSession::close() {
  // close is idempotent, and the destructor calls it.
  if (closed_) return;
  closed_ = true;
  // Marking Core closed first makes work already posted by GStreamer's threads do nothing.
  core_->closed = true;
  // Feeds stop pushing samples into the appsrcs before the pipeline stops.
  for (auto& [feed, consumer] : senders_) feed->remove(consumer);
  senders_.clear();
  // A session that never built has nothing more to release.
  if (!pipeline_) return;
  // Disconnecting each handler releases the Shared copy its connection held and keeps these
  // callbacks from running during teardown.
  g_signal_handlers_disconnect_matched(webrtc_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(onNegotiationNeeded), nullptr);
  g_signal_handlers_disconnect_matched(webrtc_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(onIceCandidate), nullptr);
  g_signal_handlers_disconnect_matched(webrtc_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(onPadAdded), nullptr);
  g_signal_handlers_disconnect_matched(webrtc_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(onIceConnectionState), nullptr);
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  GstBus* bus = gst_element_get_bus(pipeline_);
  // Clearing the sync handler releases the bus's copy of Shared.
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(pipeline_);
  pipeline_ = nullptr;
  // webrtc_ belongs to the pipeline, so it only needs forgetting; Shared holds its own reference
  // to the element, which outlives this while promises still hold Shared.
  webrtc_ = nullptr;
  shared_.reset();
}

RtcSessionFactory gstSessionFactory(SessionOptions options) {
  // Each session gets its own copy of the options captured here.
  return [options](RtcSession::Handlers handlers) -> std::unique_ptr<RtcSession> {
    return std::make_unique<GstSession>(options, std::move(handlers));
  };
}

}  // namespace media
