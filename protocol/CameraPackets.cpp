/*
 * Turns each payload into one call on the camera system or one stored record.
 * RegisterCameraPackets binds a handler per opcode, and the handlers share a context with the
 * client and the host's callbacks. A handler with a payload reads it, checks the buffer once,
 * undoes the byte offsets and only then acts; positions are added to the map base current at that
 * moment. Move, look and server mode return Retry while the camera is absent or declines, whereas
 * the angle and reset packets are consumed either way. The target packet touches no camera: it
 * goes to the game properties and the host's optional record.
 */
#include "protocol/CameraPackets.h"

#include <memory>

#include "camera/CameraSystem.h"
#include "core/buffer/ByteBuffer.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"

namespace hlx {
namespace {

constexpr int32_t kTargetOpcode = 95;
constexpr int32_t kMoveOpcode = 66;
constexpr int32_t kLookOpcode = 5;
constexpr int32_t kAnglesOpcode = 117;
constexpr int32_t kResetOpcode = 61;
constexpr int32_t kResetFlagOpcode = 111;
constexpr int32_t kServerModeOpcode = 49;
constexpr int32_t kTileUnits = 512;
constexpr int32_t kTileCentre = 256;

// These helpers undo the offset a byte was sent with, wrapping within 0 to 255: byte 129 gives 1
// here, byte 118 gives 10 in From128, and byte 255 gives 1 in Negated.
int32_t Minus128(uint32_t b) { return static_cast<int32_t>((b - 128) & 255); }
int32_t From128(uint32_t b) { return static_cast<int32_t>((128 - b) & 255); }
int32_t Negated(uint32_t b) { return static_cast<int32_t>((0u - b) & 255); }
// Takes the wrapped result as signed: byte 127 gives 1, while byte 129 wraps to 255 and becomes
// -1.
int32_t SignedFrom128(uint32_t b) { return static_cast<int8_t>(static_cast<uint8_t>(From128(b))); }

// Sum and product run in 64 bits and are narrowed at the end. Offset 10 on base 3200 with centre
// 256 gives 3210 * 512 + 256 = 1643776.
int32_t Fine(int32_t offset, int32_t base, int32_t centre) {
  return static_cast<int32_t>((int64_t{offset} + base) * kTileUnits + centre);
}

// Handlers hold this through a shared pointer, so it lives as long as the last of them; the client
// is only referenced and has to outlive them.
struct CameraPacketContext {
  ProtocolClient& client;
  CameraPacketHost host;
  CameraSystem* Cameras() const { return host.cameras ? host.cameras() : nullptr; }
  void CountChange() { client.gameState.properties.MarkChanged(); }
};

}  // namespace

void RegisterCameraPackets(PacketDecoderSet& set, ProtocolClient& client, CameraPacketHost host) {
  // Has to come before the context is built: the getter is copied here, and the next statement
  // moves the host away.
  RegisterCameraControlPacket(set, host.cameras, client.entities, &client.gameState.marks);
  auto context = std::make_shared<CameraPacketContext>(CameraPacketContext{client, std::move(host)});

  set.SetHandler(kTargetOpcode, [context](ByteBuffer& p, int32_t, IsaacRandom*) -> const PacketStatus& {
    const uint32_t axByte = p.ReadUInt8();
    const uint32_t byByte = p.ReadUInt8();
    const uint32_t modeByte = p.ReadUInt8();
    const uint32_t ayByte = p.ReadUInt8();
    const uint32_t b0 = p.ReadUInt8(), b1 = p.ReadUInt8(), b2 = p.ReadUInt8(), b3 = p.ReadUInt8();
    const uint32_t bxByte = p.ReadUInt8();
    const uint32_t last = p.ReadUInt8();
    if (p.Failed()) return PacketStatus::Failed;
    // The tiles are offsets from the base of the map area the region
    // packets set.
    const int32_t baseX = context->client.entities.mapBaseX;
    const int32_t baseY = context->client.entities.mapBaseY;
    CameraTargetRecord r;
    r.set = true;
    // 255 is a marker, not an offset: both values become -1 and ayByte is ignored. Other offsets
    // use centre 0, which gives the tile's corner and not its middle.
    if (axByte == 255) {
      r.ax = r.ay = -1;
    } else {
      r.ax = Fine(static_cast<int32_t>(axByte), baseX, 0);
      r.ay = Fine(Minus128(ayByte), baseY, 0);
    }
    r.bx = Minus128(bxByte);
    r.by = Minus128(byByte);
    // Byte 129 decodes to mode -1 below. In that mode the two values stay plain numbers from 0 to
    // 255; in the others they become fine positions.
    if (modeByte != 129) {
      r.by = Fine(r.by, baseY, 0);
      r.bx = Fine(r.bx, baseX, 0);
    }
    r.mode = SignedFrom128(modeByte);
    // The four bytes arrive with their halves swapped: 33 44 11 22 (hex) gives 0x11223344.
    r.value = static_cast<int32_t>((b2 << 24) | (b3 << 16) | (b0 << 8) | b1);
    r.last = static_cast<int32_t>(last);
    context->client.gameState.properties.SetKind14(true, r.ax, r.ay, r.mode, r.value, r.bx, r.by, r.last, 0);
    if (context->host.target != nullptr) *context->host.target = r;
    return PacketStatus::Handled;
  });

  set.SetHandler(kMoveOpcode, [context](ByteBuffer& p, int32_t, IsaacRandom*) -> const PacketStatus& {
    const uint32_t x = p.ReadUInt8();
    const uint32_t y = p.ReadUInt8();
    const uint32_t pByte = p.ReadUInt8();
    const uint32_t height = p.ReadUInt16();
    const uint32_t q = p.ReadUInt8();
    if (p.Failed()) return PacketStatus::Failed;
    CameraSystem* cameras = context->Cameras();
    if (cameras == nullptr) return PacketStatus::Retry;
    const EntityWorld& world = context->client.entities;
    const bool acted = cameras->MoveTo(Fine(From128(x), world.mapBaseX, kTileCentre),
                                       Fine(From128(y), world.mapBaseY, kTileCentre), static_cast<int32_t>(height * 4),
                                       From128(pByte), Minus128(q));
    // A refused move counts no change, so the change is counted once, when a later attempt
    // succeeds.
    if (!acted) return PacketStatus::Retry;
    context->CountChange();
    return PacketStatus::Handled;
  });

  set.SetHandler(kLookOpcode, [context](ByteBuffer& p, int32_t, IsaacRandom*) -> const PacketStatus& {
    const uint32_t q = p.ReadUInt8();
    const uint32_t y = p.ReadUInt8();
    const uint32_t x = p.ReadUInt8();
    const uint32_t lo = p.ReadUInt8();
    const uint32_t hi = p.ReadUInt8();
    const uint32_t pByte = p.ReadUInt8();
    if (p.Failed()) return PacketStatus::Failed;
    CameraSystem* cameras = context->Cameras();
    if (cameras == nullptr) return PacketStatus::Retry;
    // Low byte first, then scaled by 4: lo 16 and hi 1 make 272, hence height 1088.
    const int32_t height = static_cast<int32_t>((lo | (hi << 8)) * 4);
    const EntityWorld& world = context->client.entities;
    const bool acted = cameras->LookAt(Fine(From128(x), world.mapBaseX, kTileCentre),
                                       Fine(Negated(y), world.mapBaseY, kTileCentre), height,
                                       static_cast<int32_t>(pByte), From128(q), 1);
    if (!acted) return PacketStatus::Retry;
    context->CountChange();
    return PacketStatus::Handled;
  });

  set.SetHandler(kAnglesOpcode, [context](ByteBuffer& p, int32_t, IsaacRandom*) -> const PacketStatus& {
    const uint32_t lo = p.ReadUInt8();
    const uint32_t hi = p.ReadUInt8();
    const uint32_t pitch = p.ReadUInt16();
    if (p.Failed()) return PacketStatus::Failed;
    // Only the low byte carries the 128 offset: lo 0 and hi 2 give 128 + 512 = 640.
    const int32_t yaw = static_cast<int32_t>((((lo - 128) & 255) | (hi << 8)) & 0xFFFF);
    if (CameraSystem* cameras = context->Cameras()) cameras->SetAngles(static_cast<int32_t>(pitch), yaw);
    context->CountChange();
    return PacketStatus::Handled;
  });

  set.SetHandler(kResetOpcode, [context](ByteBuffer&, int32_t, IsaacRandom*) -> const PacketStatus& {
    // An unset callback counts as false.
    const bool flag = context->host.resetFlag && context->host.resetFlag();
    if (CameraSystem* cameras = context->Cameras()) cameras->Reset(flag);
    context->CountChange();
    return PacketStatus::Handled;
  });

  set.SetHandler(kResetFlagOpcode, [context](ByteBuffer& p, int32_t, IsaacRandom*) -> const PacketStatus& {
    const uint32_t flag = p.ReadUInt8();
    if (p.Failed()) return PacketStatus::Failed;
    if (CameraSystem* cameras = context->Cameras()) cameras->Reset(flag == 1);
    return PacketStatus::Handled;
  });

  set.SetHandler(kServerModeOpcode, [context](ByteBuffer&, int32_t, IsaacRandom*) -> const PacketStatus& {
    CameraSystem* cameras = context->Cameras();
    if (cameras == nullptr || !cameras->EnterServerMode()) return PacketStatus::Retry;
    context->CountChange();
    return PacketStatus::Handled;
  });
}

}  // namespace hlx
