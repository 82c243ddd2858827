#pragma once

#include <functional>
#include <memory>
#include <string>

#include "calls/media/media_stream.hpp"

namespace media {

struct SessionDescription {
  std::string type;  // "offer" or "answer"
  std::string sdp;
};

struct IceCandidate {
  std::string candidate;
  int sdpMLineIndex = 0;
  std::string sdpMid;
};

// The media side of one call: what is negotiated through the broker and what flows once it is.
// All calls and all handlers are on the core thread.
class RtcSession {
 public:
  struct Handlers {
    std::function<void(const SessionDescription&)> localDescription;
    std::function<void(const IceCandidate&)> localCandidate;
    // Once, when the first received track arrives; later tracks join the same stream.
    std::function<void(std::shared_ptr<MediaStream>)> remoteStream;
    std::function<void(const std::string&)> failed;
  };

  virtual ~RtcSession() = default;
  // Dialler: sends `local` and produces the offer.
  virtual void offer(std::shared_ptr<MediaStream> local) = 0;
  // Dialled side: sends `local` and produces the answer to `offer`.
  virtual void answer(std::shared_ptr<MediaStream> local, const SessionDescription& offer) = 0;
  virtual void acceptAnswer(const SessionDescription& answer) = 0;
  virtual void addRemoteCandidate(const IceCandidate& candidate) = 0;
  // Stops sending and receiving for good.
  virtual void close() = 0;
};

using RtcSessionFactory = std::function<std::unique_ptr<RtcSession>(RtcSession::Handlers)>;

}  // namespace media
