#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace media {

class TrackFeed;

enum class TrackKind { Audio, Video };

// What a received picture told about itself.
struct VideoFrameInfo {
  int width = 0;
  int height = 0;
  // When the sender's test source painted it (steady clock, microseconds), if it carries a stamp.
  std::optional<std::int64_t> stampMicros;
};

// One audio or video track, own or received. Its samples travel on GStreamer's threads through its
// feed; the track object itself lives on the core thread. A disabled track sends nothing: the far
// side's picture stops and its sound goes quiet. A stopped track has released its source for good.
class MediaTrack {
 public:
  MediaTrack(TrackKind kind, std::string label, std::shared_ptr<TrackFeed> feed);
  ~MediaTrack();
  MediaTrack(const MediaTrack&) = delete;
  MediaTrack& operator=(const MediaTrack&) = delete;

  TrackKind kind() const { return kind_; }
  const std::string& id() const { return id_; }
  const std::string& label() const { return label_; }
  bool enabled() const;
  void setEnabled(bool enabled);
  bool ended() const { return ended_; }
  void stop();
  // The source ended by itself: a camera unplugged, a screen capture the user stopped.
  void onEnded(std::function<void()> handler) { endedHandler_ = std::move(handler); }

  // Received video: every decoded picture, counted and reported.
  std::uint64_t framesReceived() const { return framesReceived_; }
  void onFrame(std::function<void(const VideoFrameInfo&)> handler) { frameHandler_ = std::move(handler); }

  // Received sound played nowhere (AudioOutput::None): the buffers that reached the end of the
  // line, and how many of them were more than silence.
  std::uint64_t soundReceived() const { return soundReceived_; }
  std::uint64_t audibleSoundReceived() const { return audibleSoundReceived_; }

  // Null for received sound, which goes straight to the audio output.
  const std::shared_ptr<TrackFeed>& feed() const { return feed_; }

  // For the engine.
  void setStopAction(std::function<void()> action) { stopAction_ = std::move(action); }
  void setMuteAction(std::function<void(bool)> action) { muteAction_ = std::move(action); }
  void setPlaybackMuted(bool muted);
  void sourceEnded();
  void frameArrived(const VideoFrameInfo& info);
  void soundArrived(bool audible);

 private:
  TrackKind kind_;
  std::string id_;
  std::string label_;
  std::shared_ptr<TrackFeed> feed_;
  bool ended_ = false;
  std::uint64_t framesReceived_ = 0;
  std::uint64_t soundReceived_ = 0;
  std::uint64_t audibleSoundReceived_ = 0;
  std::function<void()> stopAction_;
  std::function<void(bool)> muteAction_;
  std::function<void()> endedHandler_;
  std::function<void(const VideoFrameInfo&)> frameHandler_;
};

// Tracks that travel together: a camera with its microphone, a screen capture, what a call
// received. Received tracks may arrive one after the other.
class MediaStream {
 public:
  MediaStream();
  const std::string& id() const { return id_; }
  const std::vector<std::shared_ptr<MediaTrack>>& tracks() const { return tracks_; }
  std::vector<std::shared_ptr<MediaTrack>> audioTracks() const;
  std::vector<std::shared_ptr<MediaTrack>> videoTracks() const;
  void addTrack(std::shared_ptr<MediaTrack> track);
  void onTrackAdded(std::function<void(const std::shared_ptr<MediaTrack>&)> handler) { trackAdded_ = std::move(handler); }
  // Stops every track.
  void stop();
  // Received sound only: silences it locally, as a muted picture element would.
  void setSoundMuted(bool muted);
  bool soundMuted() const { return soundMuted_; }

 private:
  std::string id_;
  std::vector<std::shared_ptr<MediaTrack>> tracks_;
  bool soundMuted_ = false;
  std::function<void(const std::shared_ptr<MediaTrack>&)> trackAdded_;
};

}  // namespace media
