#pragma once

#include <string>

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream_base.hpp>

#include "core/api/url.hpp"

namespace api {

// Client TLS settings for every HTTPS and WSS connection: the system's trust store, plus `caFile`
// as an extra trust anchor when given (development and tests). Verification is never turned off.
boost::asio::ssl::context makeClientTlsContext(const std::string& caFile);

// Sets SNI (for names) and the name or address the peer's certificate must carry.
void prepareClientSession(SSL* session, const Endpoint& endpoint);

}  // namespace api
