#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/files.h"
#include "engine/core/net/http_client.h"
#include "net_test_server.h"

using namespace kelvari;
using kelvari::testkit::NetTestServer;
using kelvari::testkit::pump_until;

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key make_key() { return Key(EVP_EC_gen("P-256"), &EVP_PKEY_free); }

// A certificate for `key`, signed by `issuer` (itself when null), with v3 extensions.
Cert make_cert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
               const std::vector<std::pair<int, const char*>>& extensions) {
  Cert cert(X509_new(), &X509_free);
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), issuer ? 2 : 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256());
  return cert;
}

void write_pem(const fs::path& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  if (cert) PEM_write_X509(f, cert);
  if (key) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

// A local CA and two server certificates it signed: one for 127.0.0.1 and one
// for another name only.
class HttpTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path dir = user_data_dir();
    Key ca_key = make_key();
    Cert ca = make_cert(ca_key.get(), "Kelvari Test CA", nullptr, nullptr,
                        {{NID_basic_constraints, "critical,CA:TRUE"}, {NID_key_usage, "critical,keyCertSign"}});
    write_pem(_ca_file = dir / "ca.pem", ca.get(), nullptr);
    for (const auto& [file, san] : {std::pair{"right", "IP:127.0.0.1"}, std::pair{"wrong", "DNS:backend.invalid"}}) {
      Key key = make_key();
      Cert cert = make_cert(key.get(), "server", ca.get(), ca_key.get(),
                            {{NID_basic_constraints, "CA:FALSE"}, {NID_subject_alt_name, san}});
      write_pem(dir / (std::string(file) + "_cert.pem"), cert.get(), nullptr);
      write_pem(dir / (std::string(file) + "_key.pem"), nullptr, key.get());
    }
  }

  HttpResponse fetch_from(const char* server_cert, const std::string& ca_file) {
    const fs::path dir = user_data_dir();
    NetTestServer server(std::make_unique<httplib::SSLServer>((dir / (std::string(server_cert) + "_cert.pem")).c_str(),
                                                              (dir / (std::string(server_cert) + "_key.pem")).c_str()));
    server.routes().Get("/api/health", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\"ok\":true}", "application/json");
    });
    server.start();
    HttpClient client({.ca_file = ca_file});
    HttpRequest r;
    r.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/api/health";
    HttpTransfer t = client.start(r);
    EXPECT_TRUE(pump_until([&] { return t.done(); }));
    return t.take_response();
  }

  fs::path _ca_file;
};

TEST_F(HttpTlsTest, CertificatesAreAlwaysVerified) {
  const HttpResponse trusted = fetch_from("right", _ca_file.string());
  EXPECT_EQ(trusted.status, 200);
  EXPECT_EQ(trusted.body, "{\"ok\":true}");

  const HttpResponse unknown_ca = fetch_from("right", "");
  EXPECT_EQ(unknown_ca.result, HttpResult::CONNECTION_ERROR);
  EXPECT_EQ(unknown_ca.status, 0);
  EXPECT_FALSE(unknown_ca.error.empty());

  const HttpResponse wrong_host = fetch_from("wrong", _ca_file.string());
  EXPECT_EQ(wrong_host.result, HttpResult::CONNECTION_ERROR);
  EXPECT_EQ(wrong_host.status, 0);
}

}  // namespace
