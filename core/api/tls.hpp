#pragma once

#include <string>

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream_base.hpp>

#include "core/api/url.hpp"

namespace api {

// Client TLS settings for every HTTPS and WSS connection: the system's trust store, plus `caFile`
// as an extra trust anchor when given (development and tests). Verification is never turned off.
// The context keeps the last session each endpoint handed out, for the next connection to it.
boost::asio::ssl::context makeClientTlsContext(const std::string& caFile);

// Sets SNI (for names) and the name or address the peer's certificate must carry, and offers the
// session kept for that endpoint (host and port), if any.
void prepareClientSession(SSL* session, const Endpoint& endpoint);

}  // namespace api
