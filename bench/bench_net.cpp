// The per-frame cost of the HTTP client while transfers wait on the network
// (it is paid every frame on the main thread), and the one-off cost of opening
// a pass-phrase encrypted file (the session file at start-up).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/core/crypto/encrypted_file.h"
#include "engine/core/net/http_client.h"

namespace {

// A loopback port whose connections are accepted by the kernel and never
// answered, so transfers stay in flight.
class SilentPort {
 public:
  SilentPort() {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::listen(_fd, 256);
    ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
  }
  ~SilentPort() { ::close(_fd); }
  int port() const { return _port; }

 private:
  int _fd = -1;
  int _port = 0;
};

}  // namespace

static void BM_HttpPollWithTransfersInFlight(benchmark::State& state) {
  SilentPort port;
  kelvari::HttpClient client;
  std::vector<kelvari::HttpTransfer> transfers;
  for (int i = 0; i < state.range(0); ++i) {
    kelvari::HttpRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(port.port()) + "/bundles/casual_" + std::to_string(i) + ".json";
    r.timeout_sec = 0;
    r.first_byte_timeout_sec = 600;
    r.stall_timeout_sec = 600;
    transfers.push_back(client.start(r));
  }
  for (int i = 0; i < 20; ++i) client.poll();  // connections made, requests sent
  for (auto _ : state) client.poll();
  state.counters["in_flight"] = static_cast<double>(client.active_transfers());
}
BENCHMARK(BM_HttpPollWithTransfersInFlight)->Arg(1)->Arg(8)->Arg(50)->Unit(benchmark::kMicrosecond);

static void BM_OpenPassphraseEncryptedSession(benchmark::State& state) {
  const std::string session = R"({"provider":1,"user_id":"76561198000000000","token":"eyJhbGciOi..."})";
  const auto sealed = kelvari::encrypt_with_passphrase(session, std::string(64, 'a'));
  for (auto _ : state) benchmark::DoNotOptimize(kelvari::decrypt_with_passphrase(*sealed, std::string(64, 'a')));
}
BENCHMARK(BM_OpenPassphraseEncryptedSession)->Unit(benchmark::kMillisecond);
