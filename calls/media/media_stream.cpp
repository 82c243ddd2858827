/*
 * Implements tracks and streams. A MediaTrack forwards its enabled state to its feed, runs the
 * stop and mute actions the engine supplies, and counts received frames and sound buffers until it
 * ends. A MediaStream holds its tracks in the order they were added, filters them by kind, stops
 * them all, and applies a local sound mute to every audio track, including ones added later.
 */
#include "calls/media/media_stream.hpp"

#include <atomic>

#include "calls/media/track_feed.hpp"

namespace media {

namespace {

// Received tracks are made on GStreamer's threads, so their names come from a shared counter.
std::string nextName(const char* prefix) {
  // One counter serves every prefix, so a track named "track-1" may be followed by a stream named
  // "stream-2".
  static std::atomic<std::uint64_t> counter{0};
  return prefix + std::to_string(++counter);
}

}  // namespace

MediaTrack::MediaTrack(TrackKind kind, std::string label, std::shared_ptr<TrackFeed> feed)
    : kind_(kind), id_(nextName("track-")), label_(std::move(label)), feed_(std::move(feed)) {}

MediaTrack::~MediaTrack() {
  // A track dropped without stop still releases its source. After stop, ended_ is true and the
  // action has already run.
  if (!ended_ && stopAction_) stopAction_();
}

// A track without a feed always reports enabled, and setEnabled on it has no effect.
bool MediaTrack::enabled() const { return feed_ ? feed_->enabled() : true; }

void MediaTrack::setEnabled(bool enabled) {
  if (feed_) feed_->setEnabled(enabled);
}

void MediaTrack::stop() {
  if (ended_) return;
  ended_ = true;
  // ended_ is set and the action moved out before the call, so a stop made from within the action
  // returns at once.
  auto action = std::move(stopAction_);
  if (action) action();
}

void MediaTrack::setPlaybackMuted(bool muted) {
  if (muteAction_) muteAction_(muted);
}

void MediaTrack::sourceEnded() {
  if (ended_) return;
  // The ended handler fires only when the source ended by itself; a track stopped by stop() first
  // never reports it.
  stop();
  auto handler = endedHandler_;
  if (handler) handler();
}

void MediaTrack::frameArrived(const VideoFrameInfo& info) {
  // Once ended, a track counts and reports nothing more.
  if (ended_) return;
  ++framesReceived_;
  if (frameHandler_) frameHandler_(info);
}

void MediaTrack::soundArrived(bool audible) {
  if (ended_) return;
  ++soundReceived_;
  if (audible) ++audibleSoundReceived_;
}

MediaStream::MediaStream() : id_(nextName("stream-")) {}

std::vector<std::shared_ptr<MediaTrack>> MediaStream::audioTracks() const {
  std::vector<std::shared_ptr<MediaTrack>> out;
  for (const auto& track : tracks_) {
    if (track->kind() == TrackKind::Audio) out.push_back(track);
  }
  return out;
}

std::vector<std::shared_ptr<MediaTrack>> MediaStream::videoTracks() const {
  std::vector<std::shared_ptr<MediaTrack>> out;
  for (const auto& track : tracks_) {
    if (track->kind() == TrackKind::Video) out.push_back(track);
  }
  return out;
}

void MediaStream::addTrack(std::shared_ptr<MediaTrack> track) {
  // A new audio track takes the stream's current mute state.
  if (track->kind() == TrackKind::Audio) track->setPlaybackMuted(soundMuted_);
  tracks_.push_back(track);
  // The handler runs after the push, so it already sees the track in tracks().
  if (trackAdded_) trackAdded_(track);
}

void MediaStream::stop() {
  for (const auto& track : tracks_) track->stop();
}

void MediaStream::setSoundMuted(bool muted) {
  soundMuted_ = muted;
  for (const auto& track : tracks_) {
    if (track->kind() == TrackKind::Audio) track->setPlaybackMuted(muted);
  }
}

}  // namespace media
