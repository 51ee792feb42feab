/*
 * Each handler reads its payload into locals, tests the buffer's failure flag, and only then acts
 * on the interface manager or the menu, both reached through the game state's interface host. The
 * targeted opens fill a TargetedOpen and end in OpenTargeted, while the plain open builds a pooled
 * request; both paths go through CheckSubInterfaceOpen first. The two child-range packets share
 * SetChildRangeValue and differ in which half of a pair they write. Answers are references to
 * shared PacketStatus objects, and code here tells them apart by address. The table at the end
 * ties each opcode to its handler.
 */
#include "protocol/SubInterfacePackets.h"

#include <string>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/text/String.h"
#include "interface/ComponentClasses.h"
#include "interface/menu/MiniMenu.h"
#include "protocol/GameState.h"
#include "protocol/MixedFieldReaders.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"

namespace hlx {
namespace {

using SubInterfaceStatus = const PacketStatus&;

// The all-ones value of a 16-bit index field; SetChildRangeValue turns it into index -1.
constexpr uint32_t kSubInterfaceNoIndex = 65535;
// Scales a tile coordinate to fine units: tile 3200 becomes 1638400. The largest 14-bit tile,
// 16383, gives 8388096, so the product fits an int32_t.
constexpr int32_t kSubInterfaceFinePerTile = 512;

// A missing host and a host without a manager both come out as null, so callers need one test.
InterfaceManager* SubInterfaceManagerOf(ProtocolClient& client) {
  InterfacePacketHost* host = client.gameState.interfaceHost;
  return host != nullptr ? host->Interfaces() : nullptr;
}

// A packed position: level in bits 28-29, then bits 14-27 and bits 0-13;
// -1 is no position (level -1, zeros).
void UnpackSubInterfacePosition(int32_t packed, int32_t& level, int32_t& high, int32_t& low) {
  // Must come before the unpacking: with all bits set, -1 would otherwise decode as level 3 at
  // 16383, 16383.
  if (packed == -1) {
    level = -1;
    high = low = 0;
    return;
  }
  // Unsigned, so the shifts bring in zeros and not the sign bit. For example 320867466 gives level
  // 1, high 3200 and low 3210. Bits 30 and 31 are masked away.
  const uint32_t v = static_cast<uint32_t>(packed);
  level = static_cast<int32_t>(v >> 28 & 3u);
  high = static_cast<int32_t>(v >> 14 & 0x3FFFu);
  low = static_cast<int32_t>(v & 0x3FFFu);
}

// The fields of one targeted open packet.
struct TargetedOpen {
  int32_t interfaceId = -1;
  int32_t parentUid = -1;
  int32_t mode = 0;
  SubInterfaceTarget target;
};

// Steps shared by every open packet once its fields are read: retry until
// the top-level interface is loaded, drop an interface that does not exist.
SubInterfaceStatus CheckSubInterfaceOpen(ProtocolClient& client, int32_t interfaceId, InterfaceManager*& manager) {
  // The manager is handed back even when null. Handled with a null manager means there is nothing
  // to open, so a caller has to test the status and the pointer.
  manager = SubInterfaceManagerOf(client);
  if (manager == nullptr) return PacketStatus::Handled;
  if (!manager->TopLevel()) return PacketStatus::Retry;
  SharedRef<Interface> opened;
  // Only a Failed lookup stops the open. The interface need not be Ready yet, unlike in
  // HandleChildValueList.
  if (manager->Set().Get(interfaceId, opened) == InterfaceStatus::Failed) return PacketStatus::Failed;
  return PacketStatus::Handled;
}

// Opens a sub-interface tied to a world target, for the four targeted packets. Its record is made
// for this one open and not drawn from the request pool; if none can be made, the packet still
// counts as Handled.
SubInterfaceStatus OpenTargeted(ProtocolClient& client, const TargetedOpen& open) {
  InterfaceManager* manager = nullptr;
  const PacketStatus& status = CheckSubInterfaceOpen(client, open.interfaceId, manager);
  // Compares addresses, not contents: the status is the very object that CheckSubInterfaceOpen
  // returned by reference.
  if (&status != &PacketStatus::Handled || manager == nullptr) return status;
  // Marked only after the check, or a packet that is offered again and again would count as a
  // change on every try.
  client.gameState.properties.MarkChanged();
  SharedRef<TargetedSubInterface> record = MakeShared<TargetedSubInterface>();
  if (!record) return PacketStatus::Handled;
  record->interfaceId = open.interfaceId;
  record->parentUid = open.parentUid;
  record->kind = open.mode;
  record->target = open.target;
  // Set before the manager gets the record: KeepOpen answers true while the host is null, so
  // without it the sub-interface would outlive its target.
  record->host = client.gameState.interfaceHost;
  manager->OpenSubInterface(SharedRef<SubInterface>(record), false);
  // The trigger starts after the open. The local reference keeps the record alive up to here,
  // whatever the manager did with its own.
  if (record->host != nullptr) {
    record->host->StartTargetTrigger(SharedRef<SubInterface>(record), record->target, record->interfaceId);
  }
  return PacketStatus::Handled;
}

// Reads whose result is dropped still move the buffer on; removing one would shift every later
// field. The byte order and offset differ from field to field, so the sequence of calls is the
// packet's layout, 25 bytes here.
SubInterfaceStatus HandleOpenOnNpc(ProtocolClient& client, ByteBuffer& p) {
  TargetedOpen open;
  p.ReadUInt32();
  open.mode = static_cast<int32_t>(wire::U8(p));
  open.interfaceId = static_cast<int32_t>(wire::U16LE(p));
  wire::I32Order2301(p);
  wire::I32LE(p);
  open.parentUid = wire::I32Order2301(p);
  open.target.kind = SubInterfaceTarget::kNpc;
  open.target.index = static_cast<int32_t>(wire::U16LEPlus(p));
  wire::I32Order2301(p);
  if (p.Failed()) return PacketStatus::Failed;
  return OpenTargeted(client, open);
}

// Also 25 bytes, but in another order and with other encodings than the NPC form, so the two field
// lists cannot be merged.
SubInterfaceStatus HandleOpenOnPlayer(ProtocolClient& client, ByteBuffer& p) {
  TargetedOpen open;
  open.interfaceId = static_cast<int32_t>(wire::U16BE(p));
  open.parentUid = wire::I32LE(p);
  open.target.kind = SubInterfaceTarget::kPlayer;
  open.target.index = static_cast<int32_t>(wire::U16LEPlus(p));
  wire::I32LE(p);
  wire::I32LE(p);
  open.mode = static_cast<int32_t>(wire::U8From128(p));
  wire::I32LE(p);
  wire::I32LE(p);
  if (p.Failed()) return PacketStatus::Failed;
  return OpenTargeted(client, open);
}

SubInterfaceStatus HandleOpenOnPosition(ProtocolClient& client, ByteBuffer& p) {
  TargetedOpen open;
  p.ReadUInt32();
  open.target.kind = SubInterfaceTarget::kPosition;
  open.target.parameter = static_cast<int32_t>(wire::U16BEPlus(p));
  wire::I32Order2301(p);
  open.mode = static_cast<int32_t>(wire::U8From128(p));
  wire::I32Order2301(p);
  open.interfaceId = static_cast<int32_t>(wire::U16LEPlus(p));
  open.parentUid = wire::I32LE(p);
  const int32_t packed = wire::I32Order2301(p);
  wire::I32Order2301(p);
  // Tested before the unpacking, so no position is built from a read that ran out.
  if (p.Failed()) return PacketStatus::Failed;
  int32_t high = 0;
  int32_t low = 0;
  UnpackSubInterfacePosition(packed, open.target.level, high, low);
  // The high part becomes x and the low part z, at the tile's origin with no half tile added. The
  // packed value -1 arrives here as level -1 with x and z 0.
  open.target.x = high * kSubInterfaceFinePerTile;
  open.target.y = 0;
  open.target.z = low * kSubInterfaceFinePerTile;
  return OpenTargeted(client, open);
}

SubInterfaceStatus HandleOpenOnLocation(ProtocolClient& client, ByteBuffer& p) {
  TargetedOpen open;
  wire::I32Order2301(p);
  open.target.kind = SubInterfaceTarget::kLocation;
  open.target.locationId = wire::I32Order2301(p);
  open.mode = static_cast<int32_t>(wire::U8Minus128(p));
  wire::I32Order1032(p);
  open.parentUid = wire::I32Order1032(p);
  wire::I32Order1032(p);
  open.interfaceId = static_cast<int32_t>(wire::U16LEPlus(p));
  wire::I32Order2301(p);
  const int32_t packed = wire::I32LE(p);
  // The placement byte: anchor mode and shape value. Its optional block of
  // values cannot follow inside this fixed-size packet.
  const uint32_t t = wire::U8Minus128(p);
  if (p.Failed()) return PacketStatus::Failed;
  // Bits 0-1 are the anchor, bits 2-6 the shape, and bit 7 is ignored: a decoded 42 gives anchor 2
  // and shape 10.
  open.target.anchor = static_cast<int32_t>(t & 3u);
  open.target.shape = static_cast<int32_t>(t >> 2 & 31u);
  // Here x and z stay in tiles; only the position target is scaled to fine units.
  UnpackSubInterfacePosition(packed, open.target.level, open.target.x, open.target.z);
  return OpenTargeted(client, open);
}

// The open without a world target. It passes the same check as the targeted ones but starts no
// target trigger.
SubInterfaceStatus HandleOpenSubInterface(ProtocolClient& client, ByteBuffer& p) {
  const int32_t interfaceId = static_cast<int32_t>(wire::U16LEPlus(p));
  p.ReadUInt32();
  const int32_t type = static_cast<int32_t>(wire::U8(p));
  const int32_t parentUid = wire::I32LE(p);
  wire::I32LE(p);
  wire::I32Order2301(p);
  wire::I32Order2301(p);
  if (p.Failed()) return PacketStatus::Failed;
  InterfaceManager* manager = nullptr;
  const PacketStatus& status = CheckSubInterfaceOpen(client, interfaceId, manager);
  if (&status != &PacketStatus::Handled || manager == nullptr) return status;
  client.gameState.properties.MarkChanged();
  SharedRef<SubInterfaceRequest> request = SubInterfaceRequestPool::Acquire();
  if (!request) return PacketStatus::Handled;
  // These fields are filled before the manager sees the request, so none of them depends on the
  // state in which Acquire hands it out.
  request->interfaceId = interfaceId;
  request->parentUid = parentUid;
  request->kind = type;
  request->fromScript = false;
  manager->OpenSubInterface(SharedRef<SubInterface>(request), false);
  return PacketStatus::Handled;
}

SubInterfaceStatus HandleMoveSubInterface(ProtocolClient& client, ByteBuffer& p) {
  const int32_t source = wire::I32LE(p);
  const int32_t target = wire::I32BE(p);
  if (p.Failed()) return PacketStatus::Failed;
  client.gameState.properties.MarkChanged();
  InterfaceManager* manager = SubInterfaceManagerOf(client);
  // Equal source and target must stop here: the sub-interface would otherwise be found as its own
  // target and removed before the move.
  if (manager == nullptr || source == target) return PacketStatus::Handled;
  // Looked up and held before the target closes, so the reference stays valid whatever that
  // removal does to the manager's entries.
  const SharedRef<SubInterface> from = manager->FindSubInterface(source);
  // The target's sub-interface closes even when nothing moves there.
  if (const SharedRef<SubInterface> to = manager->FindSubInterface(target)) manager->RemoveSubInterface(to, true, false);
  if (from) manager->MoveSubInterface(from, target);
  return PacketStatus::Handled;
}

SubInterfaceStatus HandleCloseSubInterface(ProtocolClient& client, ByteBuffer& p) {
  const int32_t parentUid = wire::I32BE(p);
  if (p.Failed()) return PacketStatus::Failed;
  client.gameState.properties.MarkChanged();
  InterfaceManager* manager = SubInterfaceManagerOf(client);
  if (manager == nullptr) return PacketStatus::Handled;
  if (const SharedRef<SubInterface> sub = manager->FindSubInterface(parentUid)) {
    manager->RemoveSubInterface(sub, true, false);
  }
  // Runs even when no sub-interface was found under the parent.
  manager->ReleaseContinueComponent();
  return PacketStatus::Handled;
}

// The event-flag pairs of a child range: index -1 is the component itself.
void SetChildRangeValue(ProtocolClient& client, int32_t uid, uint32_t first, uint32_t last, int32_t value,
                        bool setFirst) {
  client.gameState.properties.MarkChanged();
  // A real first index needs a real last one that is not below it, so 5 to 2 and 5 to 65535 are
  // both rejected. A first of 65535 passes with any last.
  if (first != kSubInterfaceNoIndex && (last == kSubInterfaceNoIndex || last < first)) return;
  InterfaceManager* manager = SubInterfaceManagerOf(client);
  if (manager == nullptr) return;
  // Signed, so the loop can start at -1: first 65535 with last 3 visits -1, 0, 1, 2 and 3, and
  // 65535 with 65535 visits only the component itself.
  const int32_t from = first == kSubInterfaceNoIndex ? -1 : static_cast<int32_t>(first);
  const int32_t to = last == kSubInterfaceNoIndex ? -1 : static_cast<int32_t>(last);
  for (int32_t index = from; index <= to; ++index) {
    ComponentEventFlags pair;
    // A stored pair of flags 0 and parameter -1 counts as absent, so it is seeded afresh like one
    // that was never set.
    const bool present = manager->FindComponentEventFlags(uid, index, pair) && !(pair.flags == 0 && pair.targetParam == -1);
    if (!present) {
      // The lookup may have filled the pair, so it goes back to its defaults before seeding.
      pair = ComponentEventFlags{};
      if (index == -1) {
        SharedRef<Component> component;
        manager->Set().GetComponent(uid, component);
        // Index -1 can only be the first step of the loop, so leaving here means nothing in the
        // range has been written.
        if (!component) return;
        // Starts from the component's own values, so that setting one half of the pair does not
        // lose the other.
        pair = {component->eventMask, component->eventParam};
      }
    }
    // Only one half changes: a pair of 6 and 20 with value 9 becomes 9 and 20, or 6 and 9.
    if (setFirst) {
      pair.flags = value;
    } else {
      pair.targetParam = value;
    }
    // The pair is a local copy; without this call the change would be lost.
    manager->SetComponentEventFlags(uid, index, pair);
  }
}

// Writes the target parameter. The value is an unsigned 16-bit field, and 65535 stays 65535 here;
// it is not turned into -1 as an index would be.
SubInterfaceStatus HandleChildRangeSecond(ProtocolClient& client, ByteBuffer& p) {
  const uint32_t first = wire::U16LE(p);
  const uint32_t last = wire::U16LE(p);
  const int32_t uid = wire::I32Order2301(p);
  const int32_t value = static_cast<int32_t>(wire::U16LE(p));
  if (p.Failed()) return PacketStatus::Failed;
  SetChildRangeValue(client, uid, first, last, value, false);
  return PacketStatus::Handled;
}

// Writes the flags, which take a full 32-bit value.
SubInterfaceStatus HandleChildRangeFirst(ProtocolClient& client, ByteBuffer& p) {
  const int32_t value = wire::I32BE(p);
  const uint32_t first = wire::U16BEPlus(p);
  const int32_t uid = wire::I32LE(p);
  const uint32_t last = wire::U16BE(p);
  if (p.Failed()) return PacketStatus::Failed;
  SetChildRangeValue(client, uid, first, last, value, true);
  return PacketStatus::Handled;
}

SubInterfaceStatus HandleChildValueList(ProtocolClient& client, ByteBuffer& p) {
  const int32_t interfaceId = static_cast<int32_t>(wire::U16BE(p));
  const uint32_t first = wire::U16BE(p);
  const uint32_t end = wire::U16BE(p);
  if (p.Failed()) return PacketStatus::Failed;
  // Never more values than the payload holds: the count is checked before
  // anything is allocated or read.
  const uint64_t count = end > first ? end - first : 0;
  // The end is exclusive: first 4 and end 7 give three 3-byte values, 9 bytes, for components 4, 5
  // and 6. An end at or below first gives a count of 0, which passes.
  if (count * 3 > p.Remaining()) return PacketStatus::Failed;
  std::vector<int32_t> values(count);
  for (uint64_t i = 0; i < count; ++i) values[i] = static_cast<int32_t>(wire::U24BE(p));
  if (p.Failed()) return PacketStatus::Failed;
  InterfaceManager* manager = SubInterfaceManagerOf(client);
  SharedRef<Interface> owner;
  // Values for an interface that is not Ready are dropped and the packet still ends as Handled, so
  // they are not applied later.
  if (manager != nullptr && count > 0 && manager->Set().Get(interfaceId, owner) == InterfaceStatus::Ready && owner) {
    for (uint64_t i = 0; i < count; ++i) {
      // Interface id in the upper 16 bits, component index in the lower: interface 10, component 4
      // is 655364. The index stays below the 16-bit end, so it cannot spill into the id, and the
      // unsigned shift is well defined for ids from 32768 up.
      const uint32_t uid = static_cast<uint32_t>(interfaceId) << 16 | (first + static_cast<uint32_t>(i));
      SharedRef<Component> component;
      manager->Set().GetComponent(static_cast<int32_t>(uid), component);
      if (component) component->serverValue = values[i];
    }
  }
  client.gameState.properties.MarkChanged();
  return PacketStatus::Handled;
}

SubInterfaceStatus HandleComponentWebImage(ProtocolClient& client, ByteBuffer& p) {
  const int32_t imageId = wire::I32LE(p);
  const int32_t uid = wire::I32Order1032(p);
  if (p.Failed()) return PacketStatus::Failed;
  client.gameState.properties.MarkChanged();
  InterfaceManager* manager = SubInterfaceManagerOf(client);
  if (manager == nullptr) return PacketStatus::Handled;
  SharedRef<Component> component;
  manager->Set().GetComponent(uid, component);
  // The type test is what makes the static_cast valid; a component of another type is left alone.
  if (component && component->type == 5) static_cast<SpriteComponent*>(component.get())->webImageId = imageId;
  return PacketStatus::Handled;
}

SubInterfaceStatus HandlePlayerOption(ProtocolClient& client, ByteBuffer& p) {
  // Only the byte 128 means true; every other value, 1 included, means false.
  const bool onTop = wire::U8(p) == 128;
  const uint32_t rawCursor = wire::U16LE(p);
  const int32_t slot = static_cast<int32_t>(wire::U8(p));
  String text;
  p.ReadGameString(text);
  if (p.Failed()) return PacketStatus::Failed;
  InterfacePacketHost* host = client.gameState.interfaceHost;
  MiniMenu* menu = host != nullptr ? host->Menu() : nullptr;
  if (menu == nullptr) return PacketStatus::Handled;
  // The text is copied by its length, and cursor 65535 becomes -1. Unlike most handlers here, this
  // one leaves the change mark alone.
  menu->SetPlayerOption(slot, std::string(text.Data(), text.Length()),
                        rawCursor == 0xFFFFu ? -1 : static_cast<int32_t>(rawCursor), onTop);
  return PacketStatus::Handled;
}

using SubInterfaceHandler = SubInterfaceStatus (*)(ProtocolClient&, ByteBuffer&);
// One row of the registration table.
struct SubInterfacePacket {
  int32_t opcode;
  SubInterfaceHandler handler;
};

// Handlers are set by opcode, so the order of the rows has no meaning, but an opcode should appear
// only once.
constexpr SubInterfacePacket kSubInterfacePackets[] = {
    {97, &HandleOpenOnNpc},         {115, &HandleOpenOnPlayer},      {118, &HandleOpenOnPosition},
    {35, &HandleOpenOnLocation},    {55, &HandleOpenSubInterface},   {56, &HandleMoveSubInterface},
    {45, &HandleCloseSubInterface}, {102, &HandleChildRangeSecond},  {42, &HandleChildRangeFirst},
    {81, &HandleChildValueList},    {22, &HandleComponentWebImage}, {39, &HandlePlayerOption},
};

}  // namespace

// The handlers keep a plain pointer to the client, so it must outlive their use in the set.
void RegisterSubInterfacePackets(PacketDecoderSet& set, ProtocolClient& client) {
  ProtocolClient* c = &client;
  for (const SubInterfacePacket& packet : kSubInterfacePackets) {
    const SubInterfaceHandler handler = packet.handler;
    // The return type is spelled out because a deduced one would drop the reference and return a
    // copy, losing the address by which statuses are compared.
    set.SetHandler(packet.opcode, [c, handler](ByteBuffer& p, int32_t, IsaacRandom*) -> SubInterfaceStatus {
      return handler(*c, p);
    });
  }
}

}  // namespace hlx
