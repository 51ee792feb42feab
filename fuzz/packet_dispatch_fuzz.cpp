// Feeds arbitrary bytes, as a server would send them after a login keyed both
// ciphers, through the read loop and every registered handler. Whatever the
// bytes, nothing may read or write out of bounds, no exception may escape and
// the loop must end: either the stream is consumed or the connection is dropped.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "net/IsaacRandom.h"
#include "tests/protocol/ProtocolTestSupport.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static hlx::test::LoopbackServer* server = new hlx::test::LoopbackServer;
  hlx::test::DecoderFixture f;
  f.host.state = 30;
  f.client.localPlayer = std::make_unique<hlx::LocalPlayer>(f.client.players);
  if (!server->Connect(f.game)) return 0;
  auto out = std::make_unique<hlx::IsaacRandom>();
  out->Seed(1, 2, 3, 4);
  auto in = std::make_unique<hlx::IsaacRandom>();
  in->Seed(51, 52, 53, 54);
  f.game.SetCiphers(std::move(out), std::move(in));
  server->Send(std::vector<uint8_t>(data, data + size));
  server->CloseClient();
  hlx::test::WaitAvailable(f.game, size);
  // Each round completes a packet, waits for bytes that never come, or drops the connection.
  for (size_t round = 0; round <= size + 1 && f.game.IsConnected(); ++round) {
    const uint64_t before = f.decoders.TotalCompleted();
    f.decoders.ReadPackets(f.game);
    if (f.decoders.TotalCompleted() == before && !f.decoders.retryPending) break;
  }
  Check(f.decoders.TotalCompleted() <= size);
  f.decoders.Update(true);
  return 0;
}
