#pragma once
// A throwaway certificate authority for TLS tests: it signs server certificates
// for loopback servers, and test clients trust it through its PEM file.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>

namespace kelvari::testkit {

struct TlsFiles {
  std::filesystem::path cert;
  std::filesystem::path key;
};

class TestCa {
 public:
  // Writes the CA's own certificate to `ca_file`.
  TestCa(const std::string& common_name, const std::filesystem::path& ca_file);

  const std::filesystem::path& ca_file() const { return _ca_file; }

  // A server certificate for `subject_alt_name` ("IP:127.0.0.1", "DNS:host"), valid
  // from an hour ago for a day, written as `<stem>_cert.pem` and `<stem>_key.pem` in `dir`.
  TlsFiles issue(const std::filesystem::path& dir, const std::string& stem, const std::string& subject_alt_name) const;

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> _key;
  std::unique_ptr<X509, decltype(&X509_free)> _cert;
  std::filesystem::path _ca_file;
};

}  // namespace kelvari::testkit
