// Feeds arbitrary world packets to the decoders of the entity updates, the
// map area and the zone packets, one after another over one client whose
// local player has entered the world. The input is a sequence of records
// {selector byte, 16-bit big-endian length, payload}; the selector picks
// the packet. Whatever the bytes, nothing may read or write out of bounds,
// a refused packet must leave the NPC list as it was, and every NPC the
// list names must exist.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocol/EntityWorld.h"
#include "tests/protocol/WorldPacketTestSupport.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr int32_t kOpcodes[] = {7, 1, 48, 92, 106, 28, 68, 12, 63, 11, 93, 62, 29, 6, 64, 124,
                                17, 143, 54, 114, 15, 130, 23, 141, 51, 104, 122, 168, 154, 91, 136};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> kEnter = hlx::test::EnterWorldPacket();
  hlx::test::WorldFixture f;
  f.d.decoders.enteredGame = true;
  Check(f.Call(48, kEnter) == 0);
  f.World().objects.markerSprites = 4;
  size_t at = 0;
  while (at + 3 <= size) {
    const int32_t opcode = kOpcodes[data[at] % (sizeof kOpcodes / sizeof kOpcodes[0])];
    const size_t length = (size_t{data[at + 1]} << 8) | data[at + 2];
    at += 3;
    const size_t n = length < size - at ? length : size - at;
    const std::vector<uint8_t> payload(data + at, data + at + n);
    at += n;
    const int32_t counterBefore = f.npcs.updateCounter;
    const int32_t countBefore = f.npcs.localCount;
    if (opcode == 48 || opcode == 92) f.d.decoders.enteredGame = (n > 0 && (payload[0] & 1));
    const int32_t status = f.Call(opcode, payload);
    if (opcode == 7 && status == 3) {
      Check(f.npcs.updateCounter == counterBefore);
      Check(f.npcs.localCount == countBefore);
    }
    Check(f.npcs.localCount <= hlx::NpcTable::kLocalMax);
    for (int32_t i = 0; i < f.npcs.localCount; ++i) Check(static_cast<bool>(f.npcs.Find(f.npcs.local[i])));
    Check(f.World().objects.projectiles.size() <= hlx::WorldObjects::kMaxProjectiles);
    f.World().objects.locations.Apply();
  }
  return 0;
}
