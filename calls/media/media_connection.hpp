#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "calls/media/broker_frame.hpp"
#include "calls/media/media_stream.hpp"
#include "calls/media/rtc_session.hpp"

namespace media {

class Peer;

// One media connection with another peer, made by dialling it or raised by its offer. Core thread.
class MediaConnection : public std::enable_shared_from_this<MediaConnection> {
 public:
  enum class Direction { Outgoing, Incoming };

  MediaConnection(std::weak_ptr<Peer> peer, RtcSessionFactory factory, Direction direction, std::string peerId,
                  std::string connectionId, boost::json::value metadata);
  ~MediaConnection();
  MediaConnection(const MediaConnection&) = delete;
  MediaConnection& operator=(const MediaConnection&) = delete;

  Direction direction() const { return direction_; }
  const std::string& peer() const { return peerId_; }
  const std::string& connectionId() const { return connectionId_; }
  const boost::json::value& metadata() const { return metadata_; }
  bool closed() const { return closed_; }
  const std::shared_ptr<MediaStream>& localStream() const { return localStream_; }
  const std::shared_ptr<MediaStream>& remoteStream() const { return remoteStream_; }

  // Dialled side: sends `stream` back and lets the media flow. Once; later calls do nothing.
  void answer(std::shared_ptr<MediaStream> stream);
  // Ends the media of this connection and stops what it received; the own stream stays as it is.
  void close();

  void onStream(std::function<void(std::shared_ptr<MediaStream>)> handler) { streamHandler_ = std::move(handler); }
  void onClose(std::function<void()> handler) { closeHandler_ = std::move(handler); }
  void onError(std::function<void(const std::string&)> handler) { errorHandler_ = std::move(handler); }

  // For the peer.
  void start(std::shared_ptr<MediaStream> stream);
  void handleFrame(const BrokerFrame& frame);

 private:
  std::unique_ptr<RtcSession> makeSession();
  void remoteDescriptionSet();
  void sendLocalDescription(const SessionDescription& description);
  void sendCandidate(const IceCandidate& candidate);
  void receivedStream(std::shared_ptr<MediaStream> stream);
  void failed(const std::string& reason);

  std::weak_ptr<Peer> peer_;
  RtcSessionFactory factory_;
  Direction direction_;
  std::string peerId_;
  std::string connectionId_;
  boost::json::value metadata_;
  std::unique_ptr<RtcSession> session_;
  std::shared_ptr<MediaStream> localStream_;
  std::shared_ptr<MediaStream> remoteStream_;
  std::optional<SessionDescription> offer_;
  bool remoteDescribed_ = false;
  bool closed_ = false;
  // Candidates that came before the description they belong to.
  std::vector<IceCandidate> pendingCandidates_;
  std::function<void(std::shared_ptr<MediaStream>)> streamHandler_;
  std::function<void()> closeHandler_;
  std::function<void(const std::string&)> errorHandler_;
};

// "offer"/"answer" descriptions as the frames carry them.
std::optional<SessionDescription> descriptionFrom(const boost::json::value& payload);
std::optional<IceCandidate> candidateFrom(const boost::json::value& payload);

}  // namespace media
