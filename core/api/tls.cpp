#include "core/api/tls.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "core/api/request_error.hpp"

namespace api {

boost::asio::ssl::context makeClientTlsContext(const std::string& caFile) {
  boost::asio::ssl::context context(boost::asio::ssl::context::tls_client);
  context.set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2 |
                      boost::asio::ssl::context::no_sslv3 | boost::asio::ssl::context::no_tlsv1 |
                      boost::asio::ssl::context::no_tlsv1_1);
  context.set_default_verify_paths();
  if (!caFile.empty()) {
    boost::system::error_code error;
    context.load_verify_file(caFile, error);
    if (error) throw RequestError(0, nullptr, "Cannot load the trust anchor " + caFile + ": " + error.message());
  }
  context.set_verify_mode(boost::asio::ssl::verify_peer);
  return context;
}

void prepareClientSession(SSL* session, const Endpoint& endpoint) {
  X509_VERIFY_PARAM* param = SSL_get0_param(session);
  if (endpoint.isIpAddress()) {
    X509_VERIFY_PARAM_set1_ip_asc(param, endpoint.host.c_str());
    return;
  }
  SSL_set_tlsext_host_name(session, endpoint.host.c_str());
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  SSL_set1_host(session, endpoint.host.c_str());
}

}  // namespace api
