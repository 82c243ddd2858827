/*
 * Runs the offer/answer exchange for one media connection over broker frames. The peer starts an
 * outgoing connection with start, which makes the session and has it offer. An incoming connection
 * keeps the first valid offer frame and builds its session only when answer is called. Session
 * callbacks come back through weakly held handlers into the send methods, which wrap descriptions
 * and candidates as frames for the owning Peer. Remote candidates wait in pendingCandidates_ until
 * a remote description is set. close runs its body once: it shuts the session, stops the received
 * stream, drops the connection from its Peer and fires the close handler.
 */
#include "calls/media/media_connection.hpp"

#include <boost/json.hpp>

#include "calls/media/peer.hpp"
#include "core/log/debug_log.hpp"

namespace media {

namespace json = boost::json;

namespace {
constexpr const char* kMedia = "media";
}

// Expects a payload shaped as {"sdp": {"type": ..., "sdp": ...}}. It gives nothing when the
// payload is not an object, when the "sdp" member is missing, when the sdp text is empty, or when
// the type is neither "offer" nor "answer".
std::optional<SessionDescription> descriptionFrom(const json::value& payload) {
  const auto* fields = payload.if_object();
  const auto* sdp = fields ? fields->if_contains("sdp") : nullptr;
  if (!sdp) return std::nullopt;
  SessionDescription description{textField(*sdp, "type"), textField(*sdp, "sdp")};
  if (description.sdp.empty() || (description.type != "offer" && description.type != "answer")) return std::nullopt;
  return description;
}

// The candidate member must be an object. A missing or non-integer "sdpMLineIndex" leaves the
// index at 0, so an index sent as 1.0 arrives as 0.
std::optional<IceCandidate> candidateFrom(const json::value& payload) {
  const auto* fields = payload.if_object();
  const auto* candidate = fields ? fields->if_contains("candidate") : nullptr;
  if (!candidate || !candidate->is_object()) return std::nullopt;
  IceCandidate out{textField(*candidate, "candidate"), 0, textField(*candidate, "sdpMid")};
  if (const auto* index = candidate->get_object().if_contains("sdpMLineIndex"); index && index->is_int64()) {
    out.sdpMLineIndex = static_cast<int>(index->get_int64());
  }
  return out;
}

MediaConnection::MediaConnection(std::weak_ptr<Peer> peer, RtcSessionFactory factory, Direction direction,
                                 std::string peerId, std::string connectionId, json::value metadata)
    : peer_(std::move(peer)),
      factory_(std::move(factory)),
      direction_(direction),
      peerId_(std::move(peerId)),
      connectionId_(std::move(connectionId)),
      metadata_(std::move(metadata)) {}

MediaConnection::~MediaConnection() {
  if (session_) session_->close();
}

std::unique_ptr<RtcSession> MediaConnection::makeSession() {
  // The handlers capture only a weak pointer, so the session never keeps the connection alive, and
  // callbacks that arrive after the connection is gone do nothing.
  std::weak_ptr<MediaConnection> weak = weak_from_this();
  RtcSession::Handlers handlers;
  handlers.localDescription = [weak](const SessionDescription& description) {
    if (auto self = weak.lock()) self->sendLocalDescription(description);
  };
  handlers.localCandidate = [weak](const IceCandidate& candidate) {
    if (auto self = weak.lock()) self->sendCandidate(candidate);
  };
  handlers.remoteStream = [weak](std::shared_ptr<MediaStream> stream) {
    if (auto self = weak.lock()) self->receivedStream(std::move(stream));
  };
  handlers.failed = [weak](const std::string& reason) {
    if (auto self = weak.lock()) self->failed(reason);
  };
  return factory_(std::move(handlers));
}

void MediaConnection::start(std::shared_ptr<MediaStream> stream) {
  localStream_ = std::move(stream);
  session_ = makeSession();
  session_->offer(localStream_);
}

void MediaConnection::answer(std::shared_ptr<MediaStream> stream) {
  // Answers only once and only on the dialled side, and only after an offer frame was parsed;
  // otherwise the call has no effect.
  if (closed_ || session_ || direction_ != Direction::Incoming || !offer_) return;
  localStream_ = std::move(stream);
  session_ = makeSession();
  session_->answer(localStream_, *offer_);
  // The offer was given to the session together with the answer, so the remote description is now
  // set and candidates held back can go in.
  remoteDescriptionSet();
}

void MediaConnection::handleFrame(const BrokerFrame& frame) {
  if (closed_) return;
  if (frame.type == frame::kOffer) {
    // A second offer is ignored. An offer that did not parse leaves offer_ empty, so a later offer
    // can still be taken.
    if (direction_ != Direction::Incoming || offer_) return;
    offer_ = descriptionFrom(frame.payload);
    if (!offer_) logging::debugLog(json::value("An offer without a session description for " + connectionId_));
    return;
  }
  if (frame.type == frame::kAnswer) {
    auto description = descriptionFrom(frame.payload);
    // An answer counts only on the dialling side, only once, and only when a session exists to
    // take it.
    if (direction_ != Direction::Outgoing || remoteDescribed_ || !description || !session_) return;
    session_->acceptAnswer(*description);
    remoteDescriptionSet();
    return;
  }
  if (frame.type == frame::kCandidate) {
    auto candidate = candidateFrom(frame.payload);
    if (!candidate) return;
    // Candidates that arrive before the remote description are held back and replayed by
    // remoteDescriptionSet.
    if (!remoteDescribed_) {
      pendingCandidates_.push_back(std::move(*candidate));
      return;
    }
    // remoteDescribed_ becomes true only after a session exists, so session_ is set here.
    session_->addRemoteCandidate(*candidate);
  }
}

void MediaConnection::remoteDescriptionSet() {
  remoteDescribed_ = true;
  // A moved-from vector is valid but unspecified, so it is cleared to make sure it is empty.
  auto pending = std::move(pendingCandidates_);
  pendingCandidates_.clear();
  for (const auto& candidate : pending) {
    // If the connection closes partway through the loop, no further candidates are added.
    if (closed_) return;
    session_->addRemoteCandidate(candidate);
  }
}

void MediaConnection::sendLocalDescription(const SessionDescription& description) {
  auto peer = peer_.lock();
  if (!peer || closed_) return;
  json::object payload{{"sdp", {{"type", description.type}, {"sdp", description.sdp}}},
                       {"type", kMedia},
                       {"connectionId", connectionId_}};
  // Only the offer carries the call's metadata; the answer frame has just the description, the
  // type and the connectionId.
  if (description.type == "offer") {
    payload["metadata"] = metadata_;
    peer->sendFrame(frame::kOffer, peerId_, payload);
  } else {
    peer->sendFrame(frame::kAnswer, peerId_, payload);
  }
}

void MediaConnection::sendCandidate(const IceCandidate& candidate) {
  auto peer = peer_.lock();
  if (!peer || closed_) return;
  json::object payload{
      {"candidate", {{"candidate", candidate.candidate}, {"sdpMLineIndex", candidate.sdpMLineIndex}, {"sdpMid", candidate.sdpMid}}},
      {"type", kMedia},
      {"connectionId", connectionId_}};
  peer->sendFrame(frame::kCandidate, peerId_, payload);
}

void MediaConnection::receivedStream(std::shared_ptr<MediaStream> stream) {
  // Only the first remote stream is kept and reported. The handler is copied first so that it may
  // replace itself while it runs.
  if (closed_ || remoteStream_) return;
  remoteStream_ = std::move(stream);
  auto handler = streamHandler_;
  if (handler) handler(remoteStream_);
}

void MediaConnection::failed(const std::string& reason) {
  // Logs the failure, tells the error handler and then closes. A connection that is already closed
  // reports nothing.
  if (closed_) return;
  logging::debugLog(json::value("Media connection " + connectionId_ + " failed: " + reason));
  auto handler = errorHandler_;
  if (handler) handler(reason);
  close();
}

void MediaConnection::close() {
  if (closed_) return;
  closed_ = true;
  // forget may erase the Peer's last reference to this connection; self keeps it alive until the
  // method returns.
  auto self = shared_from_this();
  if (session_) session_->close();
  if (remoteStream_) remoteStream_->stop();
  if (auto peer = peer_.lock()) peer->forget(*this);
  // The close handler is moved out so it runs at most once. The stream and error handlers are
  // dropped before it runs, so no later event reaches them.
  auto handler = std::move(closeHandler_);
  streamHandler_ = nullptr;
  errorHandler_ = nullptr;
  if (handler) handler();
}

}  // namespace media
