/*
 * Fetches one path over HTTPS from a local server and checks that the client accepts a certificate
 * only if its CA is known and it covers the address called. SetUp writes the CA and the
 * certificates to the user data folder, and fetch_from picks one by name and runs a single
 * request.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/files.h"
#include "engine/core/net/http_client.h"
#include "net_test_server.h"
#include "support/test_certs.h"

using namespace kelvari;
using kelvari::testkit::NetTestServer;
using kelvari::testkit::pump_until;

namespace {

// A local CA and two server certificates it signed: one for 127.0.0.1 and one
// for another name only.
class HttpTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path dir = user_data_dir();
    const testkit::TestCa ca("Kelvari Test CA", dir / "ca.pem");
    _ca_file = ca.ca_file();
    ca.issue(dir, "right", "IP:127.0.0.1");
    ca.issue(dir, "wrong", "DNS:backend.invalid");
  }

  // Builds a new server and client per call, so no connection or setting carries over between
  // cases. The name selects the pair of files ending in _cert.pem and _key.pem.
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

  // The same certificate as before, but the client is not told of the test CA, so only the missing
  // trust can make it fail.
  const HttpResponse unknown_ca = fetch_from("right", "");
  EXPECT_EQ(unknown_ca.result, HttpResult::CONNECTION_ERROR);
  EXPECT_EQ(unknown_ca.status, 0);
  EXPECT_FALSE(unknown_ca.error.empty());

  // Here the CA is known, but the certificate covers only backend.invalid while the URL says
  // 127.0.0.1. Status 0 means that no HTTP answer was accepted.
  const HttpResponse wrong_host = fetch_from("wrong", _ca_file.string());
  EXPECT_EQ(wrong_host.result, HttpResult::CONNECTION_ERROR);
  EXPECT_EQ(wrong_host.status, 0);
}

}  // namespace
