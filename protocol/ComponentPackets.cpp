/*
 * Turns the server's component packets into entries of the ComponentPropertyRegistry. Simple
 * properties and models each have a table pairing opcodes with decode functions, and
 * RegisterComponentPackets installs one shared handler for each table's rows; the model view and
 * the item have handlers of their own. Decoding is kept apart from applying: a decoder fills a
 * plain struct, the buffer is tested for a short read, and then the registry changes. Time stamps,
 * the local player's index and item views come from the InterfacePacketHost, which may be absent.
 */
#include "protocol/ComponentPackets.h"

#include <string>

#include "core/buffer/ByteBuffer.h"
#include "core/text/String.h"
#include "interface/ComponentPropertyRegistry.h"
#include "protocol/GameState.h"
#include "protocol/InterfacePacketHost.h"
#include "protocol/MixedFieldReaders.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"

namespace hlx {
namespace {

using ComponentStatus = const PacketStatus&;

// One started registry entry as a packet describes it.
struct ComponentWrite {
  // Kind and key together select the registry entry; for most kinds the key is the component's
  // uid.
  int32_t kind = 0;
  int32_t key = 0;
  // At most 3, the size of the array below; it stays 0 for a text.
  int32_t count = 0;  // integer values used
  int32_t values[3] = {0, 0, 0};
  bool isText = false;
  std::string text;
  int32_t componentUid = -1;  // the slot kinds' component (their key holds the slot too)
};

// Without a host the time is 0, so entries can still be written.
uint64_t ComponentNowMs(ProtocolClient& client) {
  InterfacePacketHost* host = client.gameState.interfaceHost;
  return host != nullptr ? host->NowMs() : 0;
}

// Expects a fully read write, since nothing here can be undone. The entry is begun before its
// values are filled in.
void StartComponentWrite(ProtocolClient& client, const ComponentWrite& write) {
  ComponentPropertyRegistry& registry = client.gameState.properties;
  registry.MarkChanged();
  ComponentPropertyEntry& entry = registry.GetOrCreate(write.kind, write.key);
  registry.Begin(entry);
  // Assigned on every write; kinds without a slot store -1 here.
  entry.componentUid = write.componentUid;
  if (write.isText) {
    // A text takes the first value alone, and the integer loop below is skipped.
    entry.values[0] = ComponentPropertyValue::Text(write.text);
    return;
  }
  for (int32_t i = 0; i < write.count; ++i) entry.values[i] = ComponentPropertyValue::Int(write.values[i]);
}

ComponentWrite ComponentOneValue(int32_t kind, int32_t uid, int32_t value) {
  ComponentWrite w;
  w.kind = kind;
  w.key = uid;
  w.count = 1;
  w.values[0] = value;
  return w;
}

// Slot tables: one entry per (slot, component), the slot combined into the key.
ComponentWrite ComponentSlotValues(int32_t kind, int32_t slot, int32_t uid, int32_t second, int32_t third) {
  ComponentWrite w;
  w.kind = kind;
  w.key = static_cast<int32_t>(static_cast<uint32_t>(slot) * 5u | static_cast<uint32_t>(uid));
  // With the slot mixed into the key, the uid cannot be read back from it and has to travel
  // separately.
  w.componentUid = uid;
  w.count = 3;
  // The slot is stored as a value as well, so a reader of the entry need not work it out from the
  // key.
  w.values[0] = slot;
  w.values[1] = second;
  w.values[2] = third;
  return w;
}

// A property packet: decode reads the fields into a write; false only when
// the payload ran out (the caller checks the buffer too).
using ComponentDecode = ComponentWrite (*)(ByteBuffer& p);

struct ComponentPropertyPacket {
  int32_t opcode;
  ComponentDecode decode;
};

// The fields are read in wire order, uid before text. The text is copied with its explicit length,
// because the local String ends with this function.
ComponentWrite DecodeComponentText(ByteBuffer& p) {
  const int32_t uid = wire::I32Order1032(p);
  String text;
  p.ReadGameString(text);
  ComponentWrite w;
  w.kind = kPropertyKindText;
  w.key = uid;
  w.isText = true;
  w.text.assign(text.Data(), text.Length());
  return w;
}

ComponentWrite DecodeComponentModelValue(ByteBuffer& p) {
  // The value comes first on the wire and is read into a local for that reason: C++ does not fix
  // the order in which call arguments are evaluated, so a call may contain one read at most. The
  // decoders below keep to this too.
  const int32_t value = wire::I32Order2301(p);
  return ComponentOneValue(kPropertyKindModelValue, wire::I32Order2301(p), value);
}

ComponentWrite DecodeComponentColour(ByteBuffer& p) {
  const uint32_t colour = wire::U16LEPlus(p);
  // The 16-bit wire colour is widened before it is stored, so the registry holds 24-bit colours.
  return ComponentOneValue(kPropertyKindColour, wire::I32LE(p), ExpandComponentColour(colour));
}

ComponentWrite DecodeComponentHidden(ByteBuffer& p) {
  const int32_t uid = wire::I32Order1032(p);
  // Exactly 127 means hidden; every other byte gives 0.
  return ComponentOneValue(kPropertyKindHidden, uid, p.ReadUInt8() == 127 ? 1 : 0);
}

ComponentWrite DecodeComponentPosition(ByteBuffer& p) {
  // Both coordinates are signed, so 65535 on the wire becomes -1.
  const int32_t first = wire::Signed16(wire::U16BEPlus(p));
  const int32_t uid = wire::I32Order1032(p);
  const int32_t second = wire::Signed16(wire::U16LE(p));
  ComponentWrite w = ComponentOneValue(kPropertyKindPosition, uid, first);
  // The helper set up one value; the count must be raised or the second coordinate would not be
  // copied into the entry.
  w.count = 2;
  w.values[1] = second;
  return w;
}

ComponentWrite DecodeComponentScroll(ByteBuffer& p) {
  // Unlike a position, the scroll value stays unsigned, 0 to 65535.
  const int32_t value = static_cast<int32_t>(wire::U16BE(p));
  return ComponentOneValue(kPropertyKindScroll, wire::I32LE(p), value);
}

ComponentWrite DecodeComponentSprite(ByteBuffer& p) {
  const int32_t uid = wire::I32LE(p);
  return ComponentOneValue(kPropertyKindSprite, uid, wire::I32LE(p));
}

ComponentWrite DecodeComponentFont(ByteBuffer& p) {
  const int32_t value = wire::I32Order1032(p);
  return ComponentOneValue(kPropertyKindFont, wire::I32Order2301(p), value);
}

// The same four fields as the pair B packet, but in another order and with other byte encodings,
// so the two decoders cannot be shared.
ComponentWrite DecodeComponentPairA(ByteBuffer& p) {
  const int32_t slot = static_cast<int32_t>(wire::U8(p));
  const int32_t third = static_cast<int32_t>(wire::U16LE(p));
  const int32_t uid = wire::I32BE(p);
  const int32_t second = static_cast<int32_t>(wire::U16LEPlus(p));
  return ComponentSlotValues(kPropertyKindPairA, slot, uid, second, third);
}

ComponentWrite DecodeComponentPairB(ByteBuffer& p) {
  const int32_t second = static_cast<int32_t>(wire::U16LE(p));
  const int32_t third = static_cast<int32_t>(wire::U16LE(p));
  const int32_t slot = static_cast<int32_t>(wire::U8Negated(p));
  const int32_t uid = wire::I32Order1032(p);
  return ComponentSlotValues(kPropertyKindPairB, slot, uid, second, third);
}

ComponentWrite DecodeComponentSpriteFlag(ByteBuffer& p) {
  // This flag is set by 129, whereas the text flag below is set by 127.
  const int32_t flag = p.ReadUInt8() == 129 ? 1 : 0;
  return ComponentOneValue(kPropertyKindSpriteFlag, wire::I32BE(p), flag);
}

ComponentWrite DecodeComponentTextFlag(ByteBuffer& p) {
  const int32_t flag = p.ReadUInt8() == 127 ? 1 : 0;
  return ComponentOneValue(kPropertyKindTextFlag, wire::I32LE(p), flag);
}

// A further property packet needs a decoder and a row here; registration walks the table. An
// opcode belongs in one row, since each row sets the handler for its opcode.
constexpr ComponentPropertyPacket kComponentPropertyPackets[] = {
    {34, &DecodeComponentText},       {109, &DecodeComponentModelValue}, {4, &DecodeComponentColour},
    {108, &DecodeComponentHidden},    {121, &DecodeComponentPosition},   {40, &DecodeComponentScroll},
    {27, &DecodeComponentSprite},     {58, &DecodeComponentFont},        {137, &DecodeComponentPairA},
    {186, &DecodeComponentPairB},     {146, &DecodeComponentSpriteFlag}, {99, &DecodeComponentTextFlag},
};

// A model packet: what the kind-4 entry takes, or none (the local player's
// model without a local player).
struct ComponentModel {
  int32_t uid = 0;
  int32_t type = 0;
  int32_t id = 0;
  // Types 1 and 2 pass -1 and the player forms 0; the others read it from the packet or, for type
  // 7, from its last 16 bits.
  int32_t extra = 0;
  bool localPlayer = false;  // the id is the local player's index
};
using ComponentModelDecode = ComponentModel (*)(ByteBuffer& p);

struct ComponentModelPacket {
  int32_t opcode;
  ComponentModelDecode decode;
};

ComponentModel DecodeComponentModelType1(ByteBuffer& p) {
  const int32_t uid = wire::I32BE(p);
  // Several reads inside braces would be in order, as initialiser lists are evaluated left to
  // right; type 2 has the same layout and differs in the type number.
  return {uid, 1, wire::I32Order2301(p), -1, false};
}

ComponentModel DecodeComponentModelType2(ByteBuffer& p) {
  const int32_t uid = wire::I32BE(p);
  return {uid, 2, wire::I32Order2301(p), -1, false};
}

ComponentModel DecodeComponentModelType3(ByteBuffer& p) {
  const int32_t id = static_cast<int32_t>(wire::U16LEPlus(p));
  const int32_t extra = wire::I32Order1032(p);
  return {wire::I32Order1032(p), 3, id, extra, false};
}

// The id of 0 is a placeholder; HandleComponentModel puts the local player's index there before
// the registry sees it.
ComponentModel DecodeComponentLocalModelType3(ByteBuffer& p) { return {wire::I32Order2301(p), 3, 0, 0, true}; }

ComponentModel DecodeComponentModelType5(ByteBuffer& p) {
  const int32_t extra = wire::I32LE(p);
  const int32_t uid = wire::I32Order2301(p);
  return {uid, 5, static_cast<int32_t>(wire::U16BE(p)), extra, false};
}

ComponentModel DecodeComponentPlayerModelType5(ByteBuffer& p) {
  const int32_t n = static_cast<int32_t>(wire::U8Negated(p));
  // A preview player's number becomes a negative id: 0 gives -2 and 3 gives -5, which keeps it
  // apart from ordinary ids and from -1.
  return {wire::I32Order1032(p), 5, -n - 2, 0, false};
}

ComponentModel DecodeComponentLocalModelType5(ByteBuffer& p) { return {wire::I32BE(p), 5, 0, 0, true}; }

ComponentModel DecodeComponentModelType7(ByteBuffer& p) {
  const uint32_t low = wire::U16LEPlus(p);
  const uint32_t high = wire::U16BEPlus(p);
  const int32_t uid = wire::I32LE(p);
  const int32_t extra = static_cast<int32_t>(wire::U16BEPlus(p));
  // The 32-bit id comes as two halves, low half first: 0x5678 then 0x1234 make 0x12345678.
  return {uid, 7, static_cast<int32_t>(high << 16 | low), extra, false};
}

constexpr ComponentModelPacket kComponentModelPackets[] = {
    {77, &DecodeComponentModelType1},      {73, &DecodeComponentModelType2},
    {60, &DecodeComponentModelType3},      {50, &DecodeComponentLocalModelType3},
    {100, &DecodeComponentModelType5},     {142, &DecodeComponentPlayerModelType5},
    {87, &DecodeComponentLocalModelType5}, {78, &DecodeComponentModelType7},
};

ComponentStatus HandleComponentModel(ProtocolClient& client, ComponentModelDecode decode, ByteBuffer& p) {
  ComponentModel model = decode(p);
  if (p.Failed()) return PacketStatus::Failed;
  if (model.localPlayer) {
    InterfacePacketHost* host = client.gameState.interfaceHost;
    int32_t index = -1;
    // With no local player to show, the packet is dropped as handled: the old model stays and no
    // change is marked.
    if (host == nullptr || !host->LocalPlayerIndex(index)) return PacketStatus::Handled;
    model.id = index;
  }
  client.gameState.properties.SetKind4(true, model.uid, model.type, model.id, model.extra, ComponentNowMs(client));
  client.gameState.properties.MarkChanged();
  return PacketStatus::Handled;
}

ComponentStatus HandleComponentModelView(ProtocolClient& client, ByteBuffer& p) {
  // The three values arrive last first.
  const int32_t c = static_cast<int32_t>(wire::U16LEPlus(p));
  // Wire order is c, b, a; the names match the argument order of SetKind8, so swapping these reads
  // would swap the view's values.
  const int32_t b = static_cast<int32_t>(wire::U16BE(p));
  const int32_t a = static_cast<int32_t>(wire::U16BE(p));
  const int32_t uid = wire::I32Order2301(p);
  if (p.Failed()) return PacketStatus::Failed;
  client.gameState.properties.MarkChanged();
  client.gameState.properties.SetKind8(true, uid, a, b, c, ComponentNowMs(client));
  return PacketStatus::Handled;
}

ComponentStatus HandleComponentItem(ProtocolClient& client, ByteBuffer& p) {
  const uint32_t rawItem = wire::U16BEPlus(p);
  const int32_t amount = wire::I32Order2301(p);
  const int32_t uid = wire::I32Order1032(p);
  if (p.Failed()) return PacketStatus::Failed;
  // 65535 means no item and is stored as -1.
  const int32_t item = rawItem == 65535u ? -1 : static_cast<int32_t>(rawItem);
  ComponentPropertyRegistry& registry = client.gameState.properties;
  ComponentPropertyEntry& entry = registry.GetOrCreate(kPropertyKindItem, uid);
  registry.Begin(entry);
  entry.values[0] = ComponentPropertyValue::Int(item);
  entry.values[1] = ComponentPropertyValue::Int(amount);
  ItemViewValues view;
  InterfacePacketHost* host = client.gameState.interfaceHost;
  // Without a host or a view for the item, just the item entry is written, and any view or offset
  // set earlier for this component remains.
  if (host != nullptr && host->ItemView(item, view)) {
    const uint64_t now = ComponentNowMs(client);
    // The zoom is unsigned, the three angles signed 16-bit values.
    registry.SetKind8(true, uid, wire::Signed16(static_cast<uint32_t>(view.angles[0])),
                      wire::Signed16(static_cast<uint32_t>(view.angles[1])), view.zoom, now);
    // The second entry carries the rest of the view: two offsets and the third angle, under the
    // same time stamp as the first.
    registry.SetKind10(true, uid, view.offsets[0], view.offsets[1],
                       wire::Signed16(static_cast<uint32_t>(view.angles[2])), now);
  }
  client.gameState.properties.MarkChanged();
  return PacketStatus::Handled;
}

}  // namespace

int32_t ExpandComponentColour(uint32_t v) {
  // Spreads three 5-bit channels over three bytes, each in the top five bits: 0x7FFF becomes
  // 0xF8F8F8 and 0x001F becomes 0x0000F8. Bit 15 of the input is masked away.
  return static_cast<int32_t>(((v << 9) & 0xF80000u) | ((v << 6) & 0xF800u) | ((v & 0x1Fu) << 3));
}

void RegisterComponentPackets(PacketDecoderSet& set, ProtocolClient& client) {
  ProtocolClient* c = &client;
  for (const ComponentPropertyPacket& packet : kComponentPropertyPackets) {
    // The lambda holds its own copy of the function pointer, so one handler body serves every row.
    const ComponentDecode decode = packet.decode;
    set.SetHandler(packet.opcode, [c, decode](ByteBuffer& p, int32_t, IsaacRandom*) -> ComponentStatus {
      const ComponentWrite write = decode(p);
      // The test sits between decoding and writing, so a short payload leaves the registry
      // untouched.
      if (p.Failed()) return PacketStatus::Failed;
      StartComponentWrite(*c, write);
      return PacketStatus::Handled;
    });
  }
  for (const ComponentModelPacket& packet : kComponentModelPackets) {
    const ComponentModelDecode decode = packet.decode;
    set.SetHandler(packet.opcode, [c, decode](ByteBuffer& p, int32_t, IsaacRandom*) -> ComponentStatus {
      return HandleComponentModel(*c, decode, p);
    });
  }
  // This packet and the next stand outside the tables because they do not fit the one-entry
  // shapes: one writes a model view, the other up to three entries.
  set.SetHandler(32, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> ComponentStatus {
    return HandleComponentModelView(*c, p);
  });
  set.SetHandler(25, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> ComponentStatus {
    return HandleComponentItem(*c, p);
  });
}

}  // namespace hlx
