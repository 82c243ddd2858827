/*
 * Makes a self-signed certificate and its private key in memory with OpenSSL and returns both as
 * PEM text. A fresh P-256 key signs a certificate that names itself as issuer, marks itself a CA
 * and lists the given DNS names and IP addresses as subject alternative names. Any OpenSSL step
 * checked here that reports failure ends the call with std::runtime_error through check, and the
 * owning pointers free what was made so far.
 */
#include "devservice/certificate.hpp"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace devservice {

namespace {

// Lets unique_ptr release each OpenSSL object with its own free function, so the key, certificate
// and memory buffers are freed on every path, including when check throws.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* pointer) const { Free(pointer); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("Making the certificate failed at ") + what);
}

void addExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Passing the certificate as both issuer and subject lets the authority key identifier find the
  // subject key identifier of this same certificate.
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  check(extension != nullptr, "an extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// Copies out everything written to a memory BIO; the pointer from BIO_get_mem_data is only
// borrowed from the BIO, which frees it.
std::string drain(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

Certificate makeSelfSignedCertificate(const std::vector<std::string>& dnsNames,
                                      const std::vector<std::string>& ipAddresses) {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "the key");

  CertPtr cert(X509_new());
  check(cert != nullptr, "the certificate");
  // The version value is zero-based, so 2 means X.509 v3, the version that carries extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial) == 1, "the serial");
  // Clearing the top bit keeps the 128-bit random serial a positive DER integer.
  serial[0] &= 0x7f;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  // Valid from one hour back until 30 days ahead: 30 × 24 × 3600 = 2,592,000 seconds.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());

  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("tessary devservice"), -1,
                             -1, 0);
  // Issuer equal to subject is what makes the certificate self-signed.
  X509_set_issuer_name(cert.get(), name);

  std::string alternatives;
  for (const auto& dns : dnsNames) alternatives += (alternatives.empty() ? "" : ",") + std::string("DNS:") + dns;
  for (const auto& ip : ipAddresses) alternatives += (alternatives.empty() ? "" : ",") + std::string("IP:") + ip;
  addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  // The subject key identifier must come before the authority key identifier, whose "keyid:always"
  // copies it from this certificate.
  addExtension(cert.get(), NID_subject_key_identifier, "hash");
  addExtension(cert.get(), NID_authority_key_identifier, "keyid:always");
  addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
  addExtension(cert.get(), NID_subject_alt_name, alternatives);
  // Signing comes after every field and extension, since the signature covers them.
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing");

  BioPtr certBio(BIO_new(BIO_s_mem()));
  BioPtr keyBio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(certBio.get(), cert.get()) == 1, "writing the certificate");
  check(PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "writing the key");
  return {drain(certBio.get()), drain(keyBio.get())};
}

}  // namespace devservice
