// Feeds arbitrary zone packets to their decoders, one after another over
// one client whose local player has entered the world: the zone base, the
// zone batch (whose entries reach every zone operation), the zone clear and
// each zone operation on its own, the location model prefetch among them.
// The input is a sequence of records {selector byte, 16-bit big-endian
// length, payload}; the selector picks the packet. Whatever the bytes,
// nothing may read or write out of bounds, every status is one a handler
// may answer, and the world's lists stay within their bounds.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocol/EntityWorld.h"
#include "tests/protocol/WorldPacketTestSupport.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr int32_t kOpcodes[] = {28, 106, 68, 54, 64, 15, 62, 6, 143, 12, 11, 114, 63, 17, 29, 130, 93, 124, 169};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> kEnter = hlx::test::EnterWorldPacket();
  hlx::test::WorldFixture f;
  f.d.decoders.enteredGame = true;
  Check(f.Call(48, kEnter) == 0);
  size_t at = 0;
  while (at + 3 <= size) {
    const int32_t opcode = kOpcodes[data[at] % (sizeof kOpcodes / sizeof kOpcodes[0])];
    const size_t length = (size_t{data[at + 1]} << 8) | data[at + 2];
    at += 3;
    const size_t n = length < size - at ? length : size - at;
    const std::vector<uint8_t> payload(data + at, data + at + n);
    at += n;
    const int32_t status = f.Call(opcode, payload);
    Check(status == hlx::PacketStatus::Handled.code || status == hlx::PacketStatus::Retry.code ||
          status == hlx::PacketStatus::Failed.code);
    Check(f.World().objects.projectiles.size() <= hlx::WorldObjects::kMaxProjectiles);
    f.World().objects.locations.Apply();
  }
  return 0;
}
