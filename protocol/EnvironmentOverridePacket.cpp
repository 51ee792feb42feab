/*
 * Decodes the packet that overrides environment settings and passes the result to the service
 * host. The flags word drives a loop that reads one wire field per set bit, and the bit number
 * selects both the member and its wire format. The result is built in a local copy, so the
 * caller's object changes only when the whole payload was there.
 */
#include "protocol/EnvironmentOverridePacket.h"

#include <memory>

#include "core/buffer/ByteBuffer.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "protocol/ProtocolReaders.h"
#include "world/update/EnvironmentOverride.h"

namespace hlx {
namespace {

constexpr int32_t kEnvironmentOverrideOpcode = 138;

// Moves the three low bytes up and sets the lowest to 255, dropping the wire's top byte:
// 0x00112233 becomes 0x112233FF.
uint32_t EnvironmentColour(ByteBuffer& p) { return (p.ReadUInt32() << 8) | 0xFF; }

void EnvironmentRgb(ByteBuffer& p, std::array<float, 3>& out) {
  const uint32_t v = p.ReadUInt32();
  out = {static_cast<float>((v >> 16) & 0xFF) / 255.0f, static_cast<float>((v >> 8) & 0xFF) / 255.0f,
         static_cast<float>(v & 0xFF) / 255.0f};
}

void EnvironmentVector(ByteBuffer& p, std::array<float, 3>& out) {
  for (float& v : out) v = p.ReadFloat();
}

void EnvironmentField(ByteBuffer& p, EnvironmentOverride& o, int32_t bit) {
  switch (bit) {
    case 0: o.colourA = EnvironmentColour(p); return;
    case 1: o.scalarA1 = p.ReadFloat(); return;
    case 2: o.scalarA2 = p.ReadFloat(); return;
    case 3: o.scalarA3 = p.ReadFloat(); return;
    case 4:
      EnvironmentVector(p, o.directionA);
      // The wire direction is stored reversed: (1, -2, 3) becomes (-1, 2, -3).
      for (float& v : o.directionA) v = -v;
      return;
    case 5: o.scalarA4 = p.ReadFloat(); return;
    case 6: o.colourB = EnvironmentColour(p); return;
    case 7: o.referenceB = p.ReadUInt16(); return;
    case 15: o.referenceD1 = p.ReadUInt16(); return;
    case 16: {
      o.referenceD2 = p.ReadUInt16();
      // Still read, since the next field starts after these bytes.
      ReadUInt64(p);  // eight bytes the client does not use
      return;
    }
    // Only exactly 1 switches it on; 2 gives 0.
    case 20: o.switchF = p.ReadUInt32() == 1 ? 1 : 0; return;
    case 21: o.valueF = static_cast<int32_t>(p.ReadUInt32()); return;
    case 27: o.switchG = p.ReadUInt32() == 1 ? 1 : 0; return;
    case 43: EnvironmentRgb(p, o.colourH1); return;
    case 44: EnvironmentRgb(p, o.colourH2); return;
    default: break;
  }
  if (bit >= 8 && bit <= 11) {
    o.scalarsB[bit - 8] = p.ReadFloat();
  } else if (bit >= 12 && bit <= 14) {
    o.scalarsC[bit - 12] = p.ReadFloat();
  } else if (bit >= 17 && bit <= 19) {
    // Each bit carries a reference and then its weight, so bit 18 fills index 1 of both arrays.
    o.referencesE[bit - 17] = p.ReadUInt16();
    o.weightsE[bit - 17] = p.ReadFloat();
  } else if (bit >= 22 && bit <= 26) {
    o.scalarsF[bit - 22] = p.ReadFloat();
  } else if (bit >= 28 && bit <= 31) {
    o.scalarsG[bit - 28] = p.ReadFloat();
  } else if (bit >= 32 && bit <= 34) {
    EnvironmentVector(p, o.vectorsG[bit - 32]);
  } else if (bit >= 35 && bit <= 42) {
    o.scalarsH[bit - 35] = p.ReadFloat();
  }
}

}  // namespace

bool DecodeEnvironmentOverride(ByteBuffer& p, EnvironmentOverride& out) {
  EnvironmentOverride o;
  const uint64_t flags = ReadUInt64(p);
  if (flags != 0) {
    o.nonEmpty = 1;
    for (int32_t bit = 0; bit < EnvironmentOverride::kFieldBits; ++bit) {
      // A clear bit has no bytes on the wire, so nothing is consumed and the member keeps its
      // default.
      if ((flags & (uint64_t{1} << bit)) == 0) continue;
      EnvironmentField(p, o, bit);
      o.present[bit] = 1;
      // GroupOf counts from 1, the array from 0.
      o.groupPresent[EnvironmentOverride::GroupOf(bit) - 1] = 1;
    }
  }
  // Present even when no flag is set.
  o.transitionDuration = p.ReadUInt16();
  // One check covers every read above, the flags word included.
  if (p.Failed()) return false;
  out = o;
  return true;
}

void RegisterEnvironmentOverridePacket(PacketDecoderSet& set, ProtocolClient& client) {
  ProtocolClient* c = &client;
  // The handler keeps the client's pointer, so the client must outlive it; services is looked up
  // per packet and may be set after registration.
  set.SetHandler(kEnvironmentOverrideOpcode, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> const PacketStatus& {
    auto record = std::make_unique<EnvironmentOverride>();
    if (!DecodeEnvironmentOverride(p, *record)) return PacketStatus::Failed;
    // Without a world the override has nowhere to go; the next one the
    // server sends replaces it anyway.
    if (ClientServiceHost* host = c->gameState.services) host->SetEnvironmentOverride(std::move(record));
    return PacketStatus::Handled;
  });
}

}  // namespace hlx
