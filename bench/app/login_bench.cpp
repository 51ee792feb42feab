// Sign-in speed (ticks one per millisecond): from "start login" to client
// state 30 as the running client's login screen signs in (ClientSignIn),
// against the local web host (token service) and login peer (lobby and the
// game world it assigns), split into the token phase (until the play token
// is in hand), the lobby login (until state 20) and the world login (until
// state 30); and host-name resolution
// through the world list's resolver (8 threads) against one thread calling
// getaddrinfo in turn.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/login/ClientSignIn.h"
#include "app/login/OAuthTokens.h"
#include "bench/common/BenchTable.h"
#include "net/HostResolver.h"
#include "tests/app/LoginFixture.h"

namespace hlx {
namespace {

using login_test::Fixture;
using Clock = std::chrono::steady_clock;

const bool kCurlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Ticks until the predicate holds or the attempt ended; false on a deadline.
template <class Done>
bool TickUntil(Fixture& f, Done done) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!done() && Clock::now() < deadline) {
    OAuthTokens::Instance().Update();
    f.controller.UpdateStage();
    if (f.controller.stage == 0 && !done()) return false;
    // One tick per millisecond: the stage time-outs count ticks, so a
    // spinning loop would time out a waiting stage at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

void BM_SignInPhases(benchmark::State& state) {
  test::TestPeer web;
  test::TestPeer peer;
  const std::string key = std::string(HLX_SOURCE_DIR) + "/tools/keys/test_login.key";
  if (!kCurlReady || !web.Start("webhost/webhost.py", {}) ||
      !peer.Start("loginpeer/loginpeer.py", {"--login-key", key, "--a", "lobby", "--b", "world", "--token",
                                              "play-token", "--world", "127.0.0.1:b:b:1"})) {
    state.SkipWithError("the local peers did not start");
    return;
  }
  OAuthTokens::Instance().Configure("http://127.0.0.1:" + std::to_string(web.Port("http_port")), "secret", false);
  OAuthTokens::Instance().accessToken = "launcher-access";
  OAuthTokens::Instance().refreshToken = "launcher-refresh";
  double token = 0, lobby = 0, world = 0;
  int iteration = 0;
  for (auto _ : state) {
    ++iteration;
    Fixture f(peer);
    const uint16_t lobbyPort = static_cast<uint16_t>(peer.Port("port_a"));
    f.lobbyAddress = {"127.0.0.1", lobbyPort, lobbyPort, false};
    ClientSignIn signIn(f.controller, f.host, ClientSignIn::Options{});
    const auto start = Clock::now();
    signIn.UpdateLoginScreen(0);
    const bool tokenDone = TickUntil(f, [&] { return f.controller.stage == LoginController::kLoginBlock; });
    const auto tokenEnd = Clock::now();
    const bool lobbyDone = tokenDone && TickUntil(f, [&] { return f.host.state == ClientState::kLobby; });
    const auto lobbyEnd = Clock::now();
    if (lobbyDone) signIn.UpdateLoginScreen(0);  // the world the lobby assigned
    const bool worldDone = lobbyDone && TickUntil(f, [&] { return f.host.state == ClientState::kInGame; });
    const auto worldEnd = Clock::now();
    if (!worldDone) {
      const std::string phase = !tokenDone ? "token" : (!lobbyDone ? "lobby" : "world");
      const std::string message = "the sign-in did not reach the game (" + phase + " phase, lobby reply " +
                                  std::to_string(f.controller.lobbyResult) + ", world reply " +
                                  std::to_string(f.controller.worldResult) + ", iteration " + std::to_string(iteration) +
                                  ", stage " + std::to_string(f.controller.stage) + ")";
      state.SkipWithError(message.c_str());
      return;
    }
    token += Ms(tokenEnd - start);
    lobby += Ms(lobbyEnd - tokenEnd);
    world += Ms(worldEnd - lobbyEnd);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["token_ms"] = token / n;
  state.counters["lobby_ms"] = lobby / n;
  state.counters["world_ms"] = world / n;
  hlx::bench::RecordFigure("sign-in: token phase (ms)", token / n, "(info)", true);
  hlx::bench::RecordFigure("sign-in: lobby login (ms)", lobby / n, "(info)", true);
  hlx::bench::RecordFigure("sign-in: world login (ms)", world / n, "(info)", true);
}
BENCHMARK(BM_SignInPhases)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

constexpr int kHostKeys = 256;

std::vector<std::string> HostKeys() {
  std::vector<std::string> keys;
  for (int i = 1; i <= kHostKeys; ++i) keys.push_back("localhost:" + std::to_string(i));
  return keys;
}

void BM_HostResolverEightThreads(benchmark::State& state) {
  const std::vector<std::string> keys = HostKeys();
  for (auto _ : state) {
    std::shared_ptr<HostResolver> resolver = HostResolver::Create();
    size_t resolved = 0;
    std::vector<bool> done(keys.size(), false);
    while (resolved < keys.size()) {
      for (size_t i = 0; i < keys.size(); ++i) {
        HostRecord record;
        if (!done[i] && resolver->Lookup(keys[i], record)) {
          done[i] = true;
          ++resolved;
        }
      }
      std::this_thread::yield();
    }
    resolver->Stop();
  }
  state.SetItemsProcessed(state.iterations() * kHostKeys);
}
BENCHMARK(BM_HostResolverEightThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostResolutionOneThread(benchmark::State& state) {
  const std::vector<std::string> keys = HostKeys();
  for (auto _ : state) {
    for (const std::string& key : keys) {
      std::vector<IpAddress> addresses;
      std::vector<uint16_t> ports;
      benchmark::DoNotOptimize(HostResolver::Resolve(key, addresses, ports));
    }
  }
  state.SetItemsProcessed(state.iterations() * kHostKeys);
}
BENCHMARK(BM_HostResolutionOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

const bool kCompared = bench::Compare({"host resolution: 8 resolver threads vs one getaddrinfo loop",
                                       "BM_HostResolverEightThreads/real_time",
                                       "BM_HostResolutionOneThread/real_time", 0.0});

}  // namespace
}  // namespace hlx
