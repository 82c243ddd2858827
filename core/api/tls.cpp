#include "core/api/tls.hpp"

#include <map>
#include <mutex>
#include <string>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "core/api/request_error.hpp"

namespace api {

namespace {

// Sessions the servers handed out, by endpoint, so that the next connection to the same server
// resumes its session instead of checking the certificate chain again: a page opens half a dozen
// connections as it starts, and a full handshake costs the core about a millisecond. A session is
// only ever stored by a connection whose handshake checked the certificate for that endpoint.
struct SessionStore {
  std::mutex mutex;
  std::map<std::string, SSL_SESSION*> sessions;

  ~SessionStore() {
    for (auto& [endpoint, session] : sessions) SSL_SESSION_free(session);
  }
};

void freeStore(void*, void* store, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<SessionStore*>(store); }
void freeEndpoint(void*, void* endpoint, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<std::string*>(endpoint); }

int storeIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, freeStore);
  return index;
}

int endpointIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, freeEndpoint);
  return index;
}

SessionStore* storeOf(SSL_CTX* context) { return static_cast<SessionStore*>(SSL_CTX_get_ex_data(context, storeIndex())); }

int keepSession(SSL* ssl, SSL_SESSION* session) {
  auto* store = storeOf(SSL_get_SSL_CTX(ssl));
  const auto* endpoint = static_cast<const std::string*>(SSL_get_ex_data(ssl, endpointIndex()));
  if (!store || !endpoint || !SSL_SESSION_is_resumable(session)) return 0;
  std::lock_guard lock(store->mutex);
  auto& kept = store->sessions[*endpoint];
  if (kept) SSL_SESSION_free(kept);
  kept = session;
  return 1;  // the store holds the reference it was given
}

}  // namespace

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
  SSL_CTX* native = context.native_handle();
  SSL_CTX_set_ex_data(native, storeIndex(), new SessionStore);
  SSL_CTX_set_session_cache_mode(native, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(native, keepSession);
  return context;
}

void prepareClientSession(SSL* session, const Endpoint& endpoint) {
  auto key = endpoint.key();
  if (auto* store = storeOf(SSL_get_SSL_CTX(session))) {
    std::lock_guard lock(store->mutex);
    auto found = store->sessions.find(key);
    if (found != store->sessions.end()) SSL_set_session(session, found->second);
  }
  SSL_set_ex_data(session, endpointIndex(), new std::string(std::move(key)));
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
