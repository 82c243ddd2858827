#pragma once

#include <string>
#include <vector>

namespace devservice {

struct Certificate {
  std::string certificatePem;
  std::string privateKeyPem;
};

// A fresh self-signed certificate for the double's loopback hosts ("localhost" and 127.0.0.1),
// valid for 30 days. The client trusts it through --ca-file.
Certificate makeSelfSignedCertificate(const std::vector<std::string>& dnsNames = {"localhost"},
                                      const std::vector<std::string>& ipAddresses = {"127.0.0.1"});

}  // namespace devservice
