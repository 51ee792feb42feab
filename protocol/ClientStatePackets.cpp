/*
 * Decodes the small state and control packets and hands their effect on.
 * RegisterClientStatePackets binds one handler to each opcode it names; a handler reads its fields
 * in wire order, tests the buffer for a short read, then writes GameState or calls the
 * ClientServiceHost. Fields arrive with swapped bytes or an offset of 128, which the small State
 * helpers undo. Handlers share the one ProtocolClient, and state kept there stays current even
 * with no host. The functions after the unnamed namespace serve callers beyond the handlers: tick
 * conversion, default text, tile text expiry and the deferred actions.
 */
#include "protocol/ClientStatePackets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "cache/CacheContainer.h"
#include "camera/CameraEffect.h"
#include "camera/CameraSystem.h"
#include "core/buffer/ByteBuffer.h"
#include "core/text/TextEncoding.h"
#include "net/Connection.h"
#include "net/IsaacRandom.h"
#include "net/OutgoingPacketPool.h"
#include "protocol/EnvironmentOverridePacket.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/PacketTables.h"
#include "protocol/ProtocolClient.h"
#include "protocol/ProtocolHost.h"
#include "protocol/ServerRequests.h"
#include "protocol/TilePathPacket.h"

namespace hlx {
namespace {

using StateStatus = const PacketStatus&;

constexpr int32_t kSlotGridStamp = 6;
constexpr int32_t kEchoReplyOpcode = 12;
constexpr int32_t kClearTileTextsCommand = 8;
constexpr int32_t kLeaveWithoutReloginReason = 20;
constexpr size_t kMachineIdBytes = 24;

// The three helpers undo a byte transform; unsigned subtraction wraps and the mask brings the
// result back to 0-255. Here 0 stays 0 and 1 becomes 255.
uint32_t StateNegated(uint32_t b) { return (0u - b) & 255; }
// 128 becomes 0, 78 becomes 50 and 129 wraps to 255.
uint32_t StateFrom128(uint32_t b) { return (128u - b) & 255; }
// 128 becomes 0, 130 becomes 2 and 0 wraps to 128.
uint32_t StateMinus128(uint32_t b) { return (b - 128u) & 255; }

// Null when no application is attached, so each caller tests the result before using it.
ClientServiceHost* Services(ProtocolClient& c) { return c.gameState.services; }

StateStatus MinimapMode(ProtocolClient& c, ByteBuffer& p) {
  const uint32_t v = p.ReadUInt8();
  if (p.Failed()) return PacketStatus::Failed;
  // One byte carries both arguments: 1 gives mode 1 with the flag true, 4 gives mode 1 with the
  // flag false.
  if (ClientServiceHost* host = Services(c)) host->SetMinimapMode(static_cast<int32_t>(v % 3), v <= 2);
  return PacketStatus::Handled;
}

StateStatus SlotGridSet(ProtocolClient& c, ByteBuffer& p) {
  const uint32_t group = p.ReadUInt8();
  const uint32_t slot = p.ReadUInt8();
  // The byte is taken as signed because its sign reaches the extra value below. Zero means an
  // empty slot: no further fields are read and the entry keeps its defaults, id -1 among them.
  const int8_t k = static_cast<int8_t>(p.ReadUInt8());
  SlotGridEntry entry;
  if (k != 0) {
    entry.id = p.ReadUInt16();
    entry.value1 = static_cast<int32_t>(p.ReadUInt32());
    entry.value2 = static_cast<int32_t>(p.ReadUInt32());
    entry.value3 = static_cast<int32_t>(p.ReadUInt32());
    entry.value4 = static_cast<int32_t>(p.ReadUInt32());
    // The low three bits are the kind and the bits above them the extra value: 43 gives kind 3 and
    // extra 5.
    entry.kind = k & 7;
    // The sign is extended to 32 bits first and the shift then brings in zeros, so a negative byte
    // gives a large positive number: -5 gives 536870911.
    entry.extra = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(k)) >> 3);
  }
  // One test covers both the short and the long form, and it comes before the grid is touched.
  if (p.Failed()) return PacketStatus::Failed;
  // A slot outside the grid has nowhere to go.
  if (group >= static_cast<uint32_t>(ClientValues::kSlotGroups) ||
      slot >= static_cast<uint32_t>(ClientValues::kSlotsPerGroup)) {
    return PacketStatus::Failed;
  }
  // The whole entry is replaced, so clearing a slot also wipes the values it held before.
  c.gameState.clientValues.slotGrid[group][slot] = entry;
  c.gameState.marks.Mark(kSlotGridStamp);
  return PacketStatus::Handled;
}

StateStatus Countdown(ProtocolClient& c, ByteBuffer& p) {
  const uint32_t t = p.ReadUInt16();
  if (p.Failed()) return PacketStatus::Failed;
  // The factor depends on the client state at the moment the packet is handled; a later change of
  // state does not convert the countdown again.
  const int32_t ticks = CountdownTicks(t, c.host.CurrentClientState());
  if (ClientServiceHost* host = Services(c)) host->SetCountdown(ticks);
  return PacketStatus::Handled;
}

StateStatus CameraOscillation(ProtocolClient& c, ByteBuffer& p) {
  uint32_t b[6];
  // The six bytes are collected raw first, because the fields below pick them out of wire order.
  for (uint32_t& byte : b) byte = p.ReadUInt8();
  if (p.Failed()) return PacketStatus::Failed;
  const int32_t kind = static_cast<int32_t>(StateNegated(b[1]));
  const float amplitude = static_cast<float>(StateNegated(b[3]));
  const float frequency = static_cast<float>(StateFrom128(b[0]));
  // The high byte comes plain and the low byte offset by 128: bytes 1 and 130 give 256 + 2 = 258.
  const float phase = static_cast<float>(b[4] * 256 + StateMinus128(b[5]));
  const float jitter = static_cast<float>(StateFrom128(b[2]));
  ClientServiceHost* host = Services(c);
  if (CameraSystem* cameras = host != nullptr ? host->Cameras() : nullptr) {
    auto effect = std::make_shared<JitterCameraEffect>(kind, amplitude, frequency, phase, jitter);
    auto& effects = cameras->Active().effects;
    bool replaced = false;
    // The kind doubles as the effect's id. An effect already running under it is exchanged in
    // place, keeping its position in the list; otherwise a new one is appended, so repeated
    // packets do not pile up.
    for (auto& entry : effects) {
      if (entry.id == kind) {
        entry.effect = effect;
        replaced = true;
      }
    }
    if (!replaced) effects.push_back({kind, effect});
  }
  c.gameState.properties.MarkChanged();
  return PacketStatus::Handled;
}

// Answers with the two received numbers and the average frame rate. With no descriptor, no
// connection or no packet to fill, the request still counts as handled and no reply goes out.
StateStatus EchoRequest(ProtocolClient& c, PacketDecoderSet& set, ByteBuffer& p) {
  const uint32_t a = p.ReadUInt32();
  const uint32_t b = p.ReadUInt32();
  if (p.Failed()) return PacketStatus::Failed;
  int32_t rate = 0;
  if (ClientServiceHost* host = Services(c)) rate = host->AverageFrameRate();
  // The rate has to fit one byte, so it is held to 0-255; with no host it is 0.
  rate = rate < 0 ? 0 : (rate > 255 ? 255 : rate);
  Connection& game = set.GameConnection();
  const ClientPacketDescriptor* descriptor = FindClientPacket(kEchoReplyOpcode);
  if (descriptor == nullptr || !game.IsConnected()) return PacketStatus::Handled;
  PacketHandle reply = OutgoingPacketPool::Acquire(*descriptor, game.CipherOut());
  if (!reply) return PacketStatus::Handled;
  ByteBuffer& out = reply->buffer;
  out.WriteUInt32LE(b);
  // The first number goes back with its bytes mixed: 0x11223344 is written as 22 11 44 33. The
  // order is part of the wire format.
  out.WriteUInt8(a >> 16);
  out.WriteUInt8(a >> 24);
  out.WriteUInt8(a);
  out.WriteUInt8(a >> 8);
  // The rate is sent subtracted from 128 and wrapped to a byte: 50 is sent as 78, 200 as 184.
  out.WriteUInt8((128 - rate) & 255);
  game.QueuePacket(reply);
  return PacketStatus::Handled;
}

StateStatus UidUpdate(ProtocolClient& c, ByteBuffer& p) {
  uint8_t identifier[kMachineIdBytes];
  for (uint8_t& byte : identifier) byte = p.ReadUInt8();
  const uint32_t check = p.ReadUInt32();
  if (p.Failed()) return PacketStatus::Failed;
  const uint32_t crc = static_cast<uint32_t>(ContainerCrc32(identifier, kMachineIdBytes));
  // A checksum mismatch drops the identifier but reports the packet as handled, since its payload
  // was read in full.
  if (crc != check) return PacketStatus::Handled;
  std::string hex;
  // Two hex digits and the terminating zero that snprintf writes.
  char digits[3];
  for (uint8_t byte : identifier) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    hex += digits;
  }
  if (ClientServiceHost* host = Services(c)) host->StoreMachineId(identifier, hex);
  return PacketStatus::Handled;
}

// The payload size selects the form: from three bytes on, a text and a value; below that, the
// default text of the display language, with a value if any bytes are there. An empty payload thus
// restores the default text with value -1.
StateStatus WalkOptionText(ProtocolClient& c, ByteBuffer& p, int32_t size) {
  String text;
  int32_t value = -1;
  const int32_t language = Services(c) != nullptr ? Services(c)->DisplayLanguage() : 0;
  if (size >= 3) {
    p.ReadGameString(text);
    value = p.ReadUInt16();
  } else {
    text = String(std::string_view(DefaultWalkOptionText(language)));
    if (size > 0) value = p.ReadUInt16();
  }
  if (p.Failed()) return PacketStatus::Failed;
  // 65535 is the wire's form of "no value"; inside the client that is -1.
  if (value == 65535) value = -1;
  ClientValues& values = c.gameState.clientValues;
  values.walkOptionText = text;
  values.walkOptionValue = value;
  // Set for the default text too, so from here on the mini-menu uses the stored text.
  values.walkOptionSet = true;
  if (ClientServiceHost* host = Services(c)) host->SetWalkOption(text, value);
  return PacketStatus::Handled;
}

StateStatus OpenUrlPlain(ProtocolClient& c, ByteBuffer& p, int32_t size, IsaacRandom* cipher) {
  // Without the connection's cipher the address cannot be read: nothing opens.
  if (cipher == nullptr) return PacketStatus::Handled;
  String text;
  // Each byte read takes exactly one number from the cipher, the terminator included. Drawing more
  // or fewer would shift the key for every later use of the same cipher.
  for (int32_t i = 0; i < size && p.Remaining() > 0; ++i) {
    const uint32_t b = p.ReadUInt8();
    const uint32_t k = cipher->Next() & 0xFF;
    // A byte equal to its key decodes to zero, which ends the text before the payload does.
    if (b == k) break;
    // The difference wraps within a byte: 0x10 with key 0xF0 gives index 0x20. Characters the
    // table maps to zero are left out of the text.
    const uint32_t codePoint = kGameCharsetToCodePoint[(b - k) & 0xFF];
    if (codePoint != 0) AppendUtf8CodePoint(codePoint, text);
  }
  if (c.gameState.urls != nullptr && text.View().size() > 0) c.gameState.urls->OpenServerUrl(std::string(text.View()));
  return PacketStatus::Handled;
}

// Rounds up, so a short but non-zero fade still takes a tick: at 20 ms, 50 ms gives 3 ticks and 0
// ms gives 0.
int32_t FadeTicks(uint32_t durationMs, ProtocolClient& c) {
  int32_t tickLength = Services(c) != nullptr ? Services(c)->TickLengthMs() : 20;
  // Keeps the division below from a zero or negative tick length.
  if (tickLength <= 0) tickLength = 20;
  return static_cast<int32_t>(std::ceil(static_cast<float>(durationMs) / static_cast<float>(tickLength)));
}

StateStatus AreaScaleFade(ProtocolClient& c, ByteBuffer& p) {
  uint32_t b[5];
  for (uint32_t& byte : b) byte = p.ReadUInt8();
  if (p.Failed()) return PacketStatus::Failed;
  const uint32_t duration = (b[0] << 8) | StateMinus128(b[1]);
  const uint32_t v = StateFrom128(b[2]);
  // The group id is a signed 16-bit number, so the narrowing casts matter: low byte 127 (255 after
  // the offset) and high byte 255 give -1, not 65535.
  const int32_t group = static_cast<int16_t>(static_cast<uint16_t>((b[4] << 8) | StateMinus128(b[3])));
  // The scale comes in hundredths, 50 giving 0.5, while 255 stands apart and means exactly 1.
  const float scale = v == 255 ? 1.0f : static_cast<float>(v) * 0.01f;
  if (ClientServiceHost* host = Services(c)) host->FadeAreaObjects(group, false, 0, scale, FadeTicks(duration, c));
  return PacketStatus::Handled;
}

StateStatus AreaValueFade(ProtocolClient& c, ByteBuffer& p) {
  uint32_t b[8];
  for (uint32_t& byte : b) byte = p.ReadUInt8();
  if (p.Failed()) return PacketStatus::Failed;
  // The upper half of the value arrives after the lower: bytes 33 44 11 22 (hex) give 0x11223344.
  const uint32_t value = (b[2] << 24) | (b[3] << 16) | (b[0] << 8) | b[1];
  // Low byte first and without the offset of 128 that the scale fade's group id carries.
  const int32_t group = static_cast<int16_t>(static_cast<uint16_t>((b[5] << 8) | b[4]));
  const uint32_t duration = (b[6] << 8) | StateMinus128(b[7]);
  if (ClientServiceHost* host = Services(c)) host->FadeAreaObjects(group, true, value, 0.0f, FadeTicks(duration, c));
  return PacketStatus::Handled;
}

}  // namespace

// The multiplication comes before the division so that less is lost: 3 gives 75 / 10 = 7 in the
// lobby and 90 elsewhere. The largest 16-bit input stays far below the 32-bit limit.
int32_t CountdownTicks(uint32_t value, int32_t clientState) {
  return clientState == ClientStates::kLobby ? static_cast<int32_t>(value * 25 / 10)
                                              : static_cast<int32_t>(value * 30);
}

const char* DefaultWalkOptionText(int32_t language) {
  static constexpr const char* kTexts[] = {"Walk here", "Hierhin gehen", "Atteindre", "Caminhar para cá", "", "",
                                           "Venir acá"};
  // Guards the table index at both ends; the pointer returned is to a literal, so callers neither
  // free it nor test it for null.
  if (language < 0 || language >= static_cast<int32_t>(sizeof kTexts / sizeof kTexts[0])) return "";
  return kTexts[language];
}

void ExpireTileTexts(WorldObjects& objects, uint32_t tick) {
  auto& texts = objects.tileTexts;
  // A text whose expiry equals the tick stays for that tick: expiry 100 survives tick 100 and goes
  // at 101. The remaining texts keep their order.
  texts.erase(std::remove_if(texts.begin(), texts.end(), [tick](const TileText& t) { return t.expiry < tick; }),
              texts.end());
}

bool ClientValues::RunDeferredActions() {
  // With three actions queued, an acknowledged count of 2 leaves everything as it was and 3 lets
  // them run.
  if (deferredActions.empty() || deferredAcknowledged < static_cast<int32_t>(deferredActions.size())) return false;
  std::vector<std::function<void()>> actions;
  // The list is emptied and the count reset before anything runs. An action may therefore queue
  // new ones without disturbing this loop; they wait for a go-ahead of their own.
  actions.swap(deferredActions);
  deferredAcknowledged = 0;
  for (auto& action : actions) {
    // Calling an empty std::function would throw, so such entries are skipped.
    if (action) action();
  }
  return true;
}

// The handlers keep plain pointers to the set and the client, so both must outlive the registered
// handlers.
void RegisterClientStatePackets(PacketDecoderSet& set, ProtocolClient& client) {
  ProtocolClient* c = &client;
  PacketDecoderSet* s = &set;
  set.SetHandler(0, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> StateStatus { return MinimapMode(*c, p); });
  set.SetHandler(14, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> StateStatus { return SlotGridSet(*c, p); });
  set.SetHandler(38, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> StateStatus { return Countdown(*c, p); });
  set.SetHandler(69, [c](ByteBuffer&, int32_t, IsaacRandom*) -> StateStatus {
    c->gameState.domain4.reset();
    return PacketStatus::Handled;
  });
  set.SetHandler(123, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> StateStatus { return CameraOscillation(*c, p); });
  set.SetHandler(145, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> StateStatus {
    const uint32_t v = p.ReadUInt8();
    if (p.Failed()) return PacketStatus::Failed;
    c->gameState.clientValues.miniMenuFlag = v == 255;
    c->gameState.properties.MarkChanged();
    return PacketStatus::Handled;
  });
  set.SetHandler(155, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> StateStatus {
    const uint32_t v = p.ReadUInt8();
    if (p.Failed()) return PacketStatus::Failed;
    c->gameState.clientValues.cameraControlValue = static_cast<int32_t>(StateNegated(v));
    c->gameState.properties.MarkChanged();
    return PacketStatus::Handled;
  });
  set.SetHandler(178, [c](ByteBuffer&, int32_t, IsaacRandom*) -> StateStatus {
    // The result is ignored: when the go-ahead comes too early the actions stay queued for a later
    // packet.
    c->gameState.clientValues.RunDeferredActions();
    return PacketStatus::Handled;
  });
  set.SetHandler(188, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> StateStatus {
    const int32_t n = p.ReadUInt8();
    if (p.Failed()) return PacketStatus::Failed;
    // Preview players have negative keys from -2 downwards: n = 0 is -2, n = 5 is -7.
    // DecodeComponentPlayerModelType5 builds its ids the same way.
    c->entities.previews.erase(-2 - n);
    return PacketStatus::Handled;
  });

  // Game control and client services.
  set.SetHandler(8, [c, s](ByteBuffer& p, int32_t, IsaacRandom*) -> StateStatus {
    const int32_t reason = p.ReadUInt8();
    if (p.Failed()) return PacketStatus::Failed;
    // Stored before the host is called, so whatever that call reaches already sees the new reason;
    // it is kept without a host too.
    s->disconnectReason = reason;
    if (ClientServiceHost* host = Services(*c)) host->LeaveWorld(reason, false);
    return PacketStatus::Handled;
  });
  set.SetHandler(43, [c, s](ByteBuffer& p, int32_t, IsaacRandom*) -> StateStatus {
    const int32_t reason = p.ReadUInt8();
    if (p.Failed()) return PacketStatus::Failed;
    s->disconnectReason = reason;
    // The host gets the fixed reason, while the packet's own reason stays in disconnectReason.
    if (ClientServiceHost* host = Services(*c)) host->LeaveWorld(kLeaveWithoutReloginReason, true);
    return PacketStatus::Handled;
  });
  set.SetHandler(183, [c](ByteBuffer&, int32_t, IsaacRandom*) -> StateStatus {
    if (ClientServiceHost* host = Services(*c)) host->ResetClient();
    return PacketStatus::Handled;
  });
  set.SetHandler(135, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> StateStatus {
    String text;
    p.ReadGameString(text);
    if (p.Failed()) return PacketStatus::Failed;
    c->lobbyStatus.statusText = text;
    c->lobbyStatus.values[3] = 2;
    return PacketStatus::Handled;
  });
  set.SetHandler(132, [c, s](ByteBuffer& p, int32_t, IsaacRandom*) -> StateStatus { return EchoRequest(*c, *s, p); });
  set.SetHandler(90, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> StateStatus { return UidUpdate(*c, p); });
  set.SetHandler(180, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> StateStatus {
    const int32_t command = p.ReadUInt16();
    if (p.Failed()) return PacketStatus::Failed;
    // This command clears state the protocol itself owns, so it works without a host and is not
    // passed on.
    if (command == kClearTileTextsCommand) {
      c->entities.objects.tileTexts.clear();
    } else if (ClientServiceHost* host = Services(*c)) {
      host->Diagnostic(command);
    }
    return PacketStatus::Handled;
  });
  set.SetHandler(47, [c](ByteBuffer& p, int32_t size, IsaacRandom*) -> StateStatus {
    return WalkOptionText(*c, p, size);
  });

  // The plain open-URL packet, the ignored packet and the area object fades.
  set.SetHandler(181, [c](ByteBuffer& p, int32_t size, IsaacRandom* cipher) -> StateStatus {
    return OpenUrlPlain(*c, p, size, cipher);
  });
  // Registered so that the opcode counts as handled; the payload is left unread.
  set.SetHandler(65, [](ByteBuffer&, int32_t, IsaacRandom*) -> StateStatus { return PacketStatus::Handled; });
  set.SetHandler(157, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> StateStatus { return AreaScaleFade(*c, p); });
  set.SetHandler(153, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> StateStatus { return AreaValueFade(*c, p); });
  RegisterEnvironmentOverridePacket(set, client);
  RegisterTilePathPacket(set, client);
}

}  // namespace hlx
