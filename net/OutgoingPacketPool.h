// OutgoingPacket and OutgoingPacketPool: the short-lived record of one client
// packet, its pool of 16 slots and the process-wide list of spare buffers.
//
// A sender acquires a packet (its opcode byte is already written in plain),
// writes its fields into the packet's ByteBuffer and queues the handle on a
// Connection, which drops its reference once the bytes are sent. A packet
// acquired for an enciphered connection takes its cipher value when it is
// queued, not when it is built: a packet dropped unqueued then leaves the
// stream in step with the server's. The handle is a shared
// reference whose control block and packet live in one of the pool's 16
// slots; when all slots are busy the packet comes from the heap. When a
// packet dies its buffer goes to the spare list (at most 50 entries), from
// which the next packet of the same capacity takes it.
//
// Threads: the pool's slot index is guarded by the pool's own mutex; the
// spare list has its own mutex too, so packets may be built and released on
// any thread (the client builds them on the main thread).
#pragma once

#include <cstdint>
#include <memory>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

class IsaacRandom;

// A client packet's opcode and size code: 0 or more a fixed payload size,
// -1 a one-byte length follows the opcode, -2 a two-byte length.
struct ClientPacketDescriptor {
  int32_t opcode = 0;
  int32_t size = 0;
};

inline constexpr ClientPacketDescriptor kKeepAlivePacket{15, 0};
inline constexpr ClientPacketDescriptor kPingReportPacket{59, 4};

class OutgoingPacket {
 public:
  // Takes a buffer of the size class's capacity (from the spare list when
  // one is there) and writes the plain opcode byte. With a cipher the packet
  // is marked for enciphering: Connection::QueuePacket adds the connection's
  // next outgoing cipher value to the byte (Encipher).
  OutgoingPacket(const ClientPacketDescriptor& descriptor, IsaacRandom* cipher);
  ~OutgoingPacket();
  OutgoingPacket(const OutgoingPacket&) = delete;
  OutgoingPacket& operator=(const OutgoingPacket&) = delete;

  // -1 → 260, -2 → 10000, below 19 → 20, below 99 → 98, else 260.
  static uint64_t CapacityFor(int32_t sizeCode);

  int32_t opcode = 0;
  int32_t sizeCode = 0;
  ByteBuffer buffer;
  int32_t sendLength = 0;  // set when queued: the bytes to send
  bool encipher = false;   // the opcode byte takes a cipher value when queued

  // Byte 0 becomes opcode + cipher.Next() (mod 256), once; later calls and
  // packets not marked for enciphering are left as they are.
  void Encipher(IsaacRandom& cipher);
};

using PacketHandle = std::shared_ptr<OutgoingPacket>;

class OutgoingPacketPool {
 public:
  static constexpr int32_t kSlotCount = 16;
  static constexpr uint64_t kSlotBytes = 256;  // control block and packet

  // A packet from a free slot, or from the heap when all 16 are busy; null
  // only when the heap allocation fails.
  static PacketHandle Acquire(const ClientPacketDescriptor& descriptor, IsaacRandom* cipher);

  // Slots in use now, and whether a packet lives in one of the slots.
  static int32_t SlotsInUse();
  static bool IsPooled(const OutgoingPacket* packet);
};

// The same acquisition over a second pool of 16 slots with its own mutex,
// for the packets of the login exchange (which pass no cipher).
class LoginPacketPool {
 public:
  static PacketHandle Acquire(const ClientPacketDescriptor& descriptor, IsaacRandom* cipher);
  static int32_t SlotsInUse();
  static bool IsPooled(const OutgoingPacket* packet);
};

// The spare buffers kept for reuse, process-wide.
class SpareBufferList {
 public:
  static constexpr int32_t kMaxEntries = 50;

  // Moves the buffer into the list when there is room, else frees it.
  static void Release(ByteBuffer& buffer);
  // Takes a buffer of exactly this capacity; false when none is kept.
  static bool Take(uint64_t capacity, ByteBuffer& out);
  static int32_t Count();
  static void Clear();
};

}  // namespace hlx
