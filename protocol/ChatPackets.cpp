// Decoders of the chat lines and game messages: each reads its whole
// payload (names, identifier, icon, the Huffman-coded text or the quick-chat
// phrase) before it applies the receive rules (target present, repeated
// identifier, receive filter, ignore list) and adds one message to the chat
// history; three kinds of game message go to the developer console instead.
#include <cstdio>

#include "core/buffer/ByteBuffer.h"
#include "core/text/CharacterEncoding.h"
#include "protocol/GameState.h"
#include "protocol/HuffmanCodec.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"

namespace hlx {
namespace {

using Status = const PacketStatus&;

// Selects whose name becomes the channel text: the player group's, that of a channel chosen by
// slot, or neither.
enum class Target : uint8_t { None, Zone, Channel };
enum class Body : uint8_t { Huffman, Phrase };

// The field layout of one chat packet.
struct ChatLayout {
  int32_t opcode;
  Target target;
  // Decides which resource must be present, how the text is read, and whether the stored message
  // carries a phrase id.
  Body body;
  bool selector;       // group slot byte first
  bool namesFlag;      // names flag, name, [second name]
  bool name;           // a single name
  bool channelField;   // a channel name field
  bool uid;
  // Also switches on the receive filter, which needs the icon's row.
  bool icon;
  bool kind;
  int32_t types[2];    // kind 1 / slot 1, otherwise
  bool plain;          // added without channel text
};

// Each row lists the fields present; their order on the wire is fixed by HandleChat. Handlers keep
// pointers to these rows, so the table needs static storage.
constexpr ChatLayout kLayouts[] = {
    {147, Target::Zone, Body::Phrase, false, false, true, false, true, true, true, {23, 25}, false},
    {173, Target::Zone, Body::Huffman, false, false, true, false, true, true, true, {22, 24}, false},
    {89, Target::Channel, Body::Phrase, true, false, true, false, true, true, false, {42, 45}, false},
    {84, Target::Channel, Body::Huffman, true, false, true, false, true, true, false, {41, 44}, false},
    {26, Target::Channel, Body::Huffman, true, false, false, false, true, false, false, {43, 46}, false},
    {80, Target::None, Body::Huffman, false, true, false, false, true, true, false, {7, 3}, true},
    {94, Target::None, Body::Phrase, false, true, false, false, true, true, false, {18, 18}, true},
    {21, Target::None, Body::Huffman, false, true, false, true, true, true, false, {9, 9}, false},
    {96, Target::None, Body::Phrase, false, true, false, true, true, true, false, {20, 20}, false},
    {9, Target::None, Body::Huffman, false, false, true, false, false, false, false, {6, 6}, true},
    {110, Target::None, Body::Phrase, false, false, true, false, false, false, false, {19, 19}, true},
};

// Holds the decoded fields until the receive rules have passed; nothing reaches the history before
// that.
struct DecodedChat {
  int32_t slot = 1;
  String name;
  String second;
  String channel;
  uint32_t uid = 0;
  const ChatIcon* icon = nullptr;
  int32_t kind = 0;
  int32_t phraseId = -1;
  String text;
};

// Puts an image tag before the name: image id 8 gives "<img=8>" and then the name. Without an icon
// or an image the name is returned unchanged.
String WithIcon(const ChatIcon* icon, const StringBase& name) {
  if (icon == nullptr || icon->imageId == -1) return String(name);
  char tag[32];
  std::snprintf(tag, sizeof tag, "<img=%d>", icon->imageId);
  std::string joined = tag;
  joined.append(name.View());
  return String(std::string_view(joined));
}

// An icon row with ignoreCheck 0, such as index 2, passes every test here, the ignore list
// included. Quick-chat phrases skip the block flag and the chat filter but are still checked
// against the ignore list.
bool Filtered(ProtocolClient& client, const ChatIcon* icon, const StringBase& tested, bool quickChat) {
  GameState& state = client.gameState;
  if (icon == nullptr || icon->ignoreCheck == 0) return false;
  if (!quickChat) {
    const LocalPlayer* player = client.localPlayer.get();
    if (player != nullptr && player->blockFlag && !player->blockExemptFlag) return true;
    if (state.chatFilter) return true;
  }
  return state.social.IsIgnored(tested, state.nameMode);
}

// Decodes one line as its layout row says, then applies the rules and stores it. Handled covers
// dropped lines as well as added ones; Retry means a table or phrase is still loading.
Status HandleChat(ProtocolClient& client, const ChatLayout& layout, ByteBuffer& p) {
  GameState& state = client.gameState;
  // Without a codec or definitions at all (not wired into this client) the
  // line is consumed unshown rather than stalling the connection; a codec
  // whose table is not loaded yet, or a phrase still loading, waits. A table
  // that was refused never builds: its lines are consumed unshown too.
  if (layout.body == Body::Huffman ? state.huffman == nullptr : state.definitions == nullptr) return PacketStatus::Handled;
  // Load is tried only when the table is not ready, and this runs before the first read, so a
  // waiting line has consumed nothing of its payload.
  if (layout.body == Body::Huffman && !state.huffman->Ready() && !state.huffman->Load()) {
    return state.huffman->Refused() ? PacketStatus::Handled : PacketStatus::Retry;
  }
  DecodedChat chat;
  // Byte 1 selects slot 0, and any other value selects slot 1.
  if (layout.selector) chat.slot = p.ReadUInt8() == 1 ? 0 : 1;
  if (layout.namesFlag) {
    // Flag 1: a second name follows; otherwise the second is the first.
    const bool two = p.ReadUInt8() == 1;
    p.ReadGameString(chat.name);
    if (two) {
      p.ReadGameString(chat.second);
    } else {
      // Copying the name lets the ignore test and the second displayed name use this field whether
      // or not a second name was sent.
      chat.second = chat.name;
    }
  } else if (layout.name) {
    p.ReadGameString(chat.name);
  }
  if (layout.channelField) p.ReadGameString(chat.channel);
  if (layout.uid) {
    const uint32_t h = p.ReadUInt16();
    const uint32_t l = (static_cast<uint32_t>(p.ReadUInt8()) << 16) | (static_cast<uint32_t>(p.ReadUInt8()) << 8) | p.ReadUInt8();
    chat.uid = (h << 24) + l;
  }
  if (layout.icon) {
    const int32_t icon = p.ReadUInt8();
    chat.icon = FindChatIcon(icon);
    // Index 9 and above fail the packet, so a layout with an icon field has a non-null icon from
    // here on. The type choice for opcode 80 relies on that.
    if (chat.icon == nullptr) return PacketStatus::Failed;
  }
  if (layout.kind) chat.kind = p.ReadUInt8();
  if (p.Failed()) return PacketStatus::Failed;
  if (layout.body == Body::Huffman) {
    String raw;
    if (!state.huffman->Decompress(raw, p) || p.Failed()) return PacketStatus::Failed;
    // Only Huffman text is escaped; a phrase keeps the text BuildPhraseText produced.
    chat.text = String(std::string_view(EscapeMarkup(raw.View())));
  } else {
    chat.phraseId = p.ReadUInt16();
    if (p.Failed()) return PacketStatus::Failed;
    const PhraseLookup phrase = state.definitions->BuildPhraseText(chat.phraseId, p, chat.text);
    // Returns before the identifier is recorded, so the line is not taken for a repeat when it is
    // offered again.
    if (phrase == PhraseLookup::Pending) return PacketStatus::Retry;
    if (phrase == PhraseLookup::Unavailable) return PacketStatus::Handled;
    if (p.Failed()) return PacketStatus::Failed;
  }

  // Receive rules.
  const StringBase* channelText = nullptr;
  // Holds a copy of the group or channel name, and has to stay in scope as long as channelText
  // points to it.
  String zoneName;
  if (layout.target == Target::Zone) {
    if (!state.playerGroup) return PacketStatus::Handled;
    zoneName = state.playerGroup->name;
    channelText = &zoneName;
  } else if (layout.target == Target::Channel) {
    const GroupChannel* channel = state.groups.channels[chat.slot].get();
    if (channel == nullptr) return PacketStatus::Handled;
    zoneName = channel->name;
    channelText = &zoneName;
  } else if (layout.channelField) {
    channelText = &chat.channel;
  }
  if (layout.uid && state.uidRing.Contains(chat.uid)) return PacketStatus::Handled;
  // Where a names flag exists, the ignore list is tested against the second name, not the
  // displayed first one.
  const StringBase& tested = layout.namesFlag ? chat.second : chat.name;
  if (layout.icon && Filtered(client, chat.icon, tested, layout.body == Body::Phrase)) return PacketStatus::Handled;
  // Recorded only after the other rules have passed, so a filtered line takes up none of the
  // ring's 100 places.
  if (layout.uid) state.uidRing.Record(chat.uid);

  // The second type is the default. Opcode 173 gives 22 for kind 1 and 24 otherwise; opcode 84
  // gives 41 for slot 0 and 44 for slot 1. No row sets both kind and selector, so the two choices
  // do not compete.
  int32_t type = layout.types[1];
  if (layout.kind) type = chat.kind == 1 ? layout.types[0] : layout.types[1];
  if (layout.selector) type = chat.slot == 0 ? layout.types[0] : layout.types[1];
  // Here the icon decides: index 1 has flagA set and gives type 7, index 0 gives type 3.
  if (layout.opcode == 80) type = chat.icon->flagA != 0 ? layout.types[0] : layout.types[1];

  String empty;
  // This layout carries no names or icon. Its target is a channel, so channelText is non-null by
  // now and can be dereferenced.
  if (layout.opcode == 26) {
    state.chat.AddMessage(type, 0, empty, empty, empty, chat.text, nullptr, *channelText, -1);
    return PacketStatus::Handled;
  }
  const StringBase& secondName = layout.namesFlag ? chat.second : chat.name;
  const String nameA = WithIcon(chat.icon, chat.name);
  const String nameB = WithIcon(chat.icon, secondName);
  const int32_t phraseId = layout.body == Body::Phrase ? chat.phraseId : -1;
  // Plain phrase rows take the other branch, because AddPlainMessage would store phrase id -1;
  // their channel text is then empty.
  if (layout.plain && layout.body == Body::Huffman) {
    state.chat.AddPlainMessage(type, 0, nameA, nameB, chat.name, chat.text, chat.icon);
  } else {
    state.chat.AddMessage(type, 0, nameA, nameB, chat.name, chat.text, chat.icon, channelText ? *channelText : empty, phraseId);
  }
  return PacketStatus::Handled;
}

// Reads the whole message first, then sends it to the console or the chat history according to its
// type.
Status GameMessage(ProtocolClient& client, ByteBuffer& p) {
  GameState& state = client.gameState;
  const int32_t type = p.ReadSmart();
  const int32_t flags = static_cast<int32_t>(p.ReadUInt32());
  const int32_t nameFlags = p.ReadUInt8();
  String name;
  String second;
  // Bit 1 counts only when bit 0 is set: flags 1 copies the name into second, 3 reads both, and 2
  // reads neither.
  if ((nameFlags & 1) != 0) {
    p.ReadGameString(name);
    if ((nameFlags & 2) != 0) {
      p.ReadGameString(second);
    } else {
      second = name;
    }
  }
  String text;
  p.ReadGameString(text);
  if (p.Failed()) return PacketStatus::Failed;
  // Types 99 and 96 print with 1 and 4, and 98 replaces the input line. Without a console these
  // are consumed and do not fall through to the chat history.
  if (type == 99 || type == 96 || type == 98) {
    if (state.console == nullptr) return PacketStatus::Handled;
    if (type == 98) {
      state.console->ReplaceInputLine(text);
    } else {
      state.console->Print(type == 99 ? 1 : 4, text);
    }
    return PacketStatus::Handled;
  }
  // An empty second name means that no sender was given, so the ignore list is not consulted.
  if (!second.IsEmpty() && state.social.IsIgnored(second, state.nameMode)) return PacketStatus::Handled;
  state.chat.AddPlainMessage(type, flags, name, second, name, text, nullptr);
  return PacketStatus::Handled;
}

}  // namespace

// The handlers keep raw pointers to the client and to the table's rows, so the client has to
// outlive the decoder set.
void RegisterChatPackets(PacketDecoderSet& set, ProtocolClient& client) {
  ProtocolClient* c = &client;
  for (const ChatLayout& layout : kLayouts) {
    const ChatLayout* l = &layout;
    set.SetHandler(layout.opcode, [c, l](ByteBuffer& payload, int32_t, IsaacRandom*) -> Status {
      return HandleChat(*c, *l, payload);
    });
  }
  set.SetHandler(37, [c](ByteBuffer& payload, int32_t, IsaacRandom*) -> Status { return GameMessage(*c, payload); });
}

}  // namespace hlx
