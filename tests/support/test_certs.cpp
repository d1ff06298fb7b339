/*
 * Builds a throwaway P-256 authority and the server certificates it signs, all through one routine
 * that self-signs when given no issuer. The constructor makes the root and writes its PEM file;
 * each later issue makes a new key, signs with the root's key and writes two files.
 */
#include "support/test_certs.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace kelvari::testkit {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key make_key() { return Key(EVP_EC_gen("P-256"), &EVP_PKEY_free); }

// A certificate for `key`, signed by `issuer` (itself when null), with v3 extensions.
Cert make_cert(EVP_PKEY* key, const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key,
               const std::vector<std::pair<int, std::string>>& extensions) {
  Cert cert(X509_new(), &X509_free);
  // The version field counts from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), issuer ? 2 : 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                             -1, 0);
  // A root names itself as issuer, so its subject must be filled in before this line.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    EXPECT_NE(ext, nullptr) << "bad certificate extension " << value;
    if (!ext) continue;
    // X509_add_ext stores a copy, so the extension made here still has to be freed; -1 appends it.
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers every field set above; a later change would
  // invalidate it.
  X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256());
  return cert;
}

// Either `cert` or `key` may be null and is then left out. The key is written unencrypted, since
// no cipher is passed. A file that cannot be opened fails the test but does not stop it.
void write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    ADD_FAILURE() << "cannot write " << path;
    return;
  }
  if (cert) PEM_write_X509(f, cert);
  if (key) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

}  // namespace

TestCa::TestCa(const std::string& common_name, const std::filesystem::path& ca_file)
    : _key(make_key()), _cert(nullptr, &X509_free), _ca_file(ca_file) {
  // Signed with `_key`, so the certificate is made here, after the initialisers have run.
  _cert = make_cert(_key.get(), common_name, nullptr, nullptr,
                    {{NID_basic_constraints, "critical,CA:TRUE"}, {NID_key_usage, "critical,keyCertSign"}});
  write_pem(_ca_file, _cert.get(), nullptr);
}

TlsFiles TestCa::issue(const std::filesystem::path& dir, const std::string& stem,
                       const std::string& subject_alt_name) const {
  Key key = make_key();
  Cert cert = make_cert(key.get(), stem, _cert.get(), _key.get(),
                        {{NID_basic_constraints, "CA:FALSE"}, {NID_subject_alt_name, subject_alt_name}});
  TlsFiles files{dir / (stem + "_cert.pem"), dir / (stem + "_key.pem")};
  write_pem(files.cert, cert.get(), nullptr);
  write_pem(files.key, nullptr, key.get());
  return files;
}

}  // namespace kelvari::testkit
