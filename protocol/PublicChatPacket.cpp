// Decoder of public chat: a player near the local player says something. It
// finds the speaker, decodes the text (Huffman-coded free text, escaped so
// that it can never become markup, or a quick-chat phrase), applies the
// ignore list and the public-chat rule, shows the text over the player and
// adds one line to the chat history.
//
// What the packet needs may arrive later than the packet (the codec's
// tables, the speaker, a phrase definition): it then answers Retry before
// anything changes. A payload that runs out or a compressed text that does
// not decode is dropped whole. Main thread only.
#include <string>

#include "core/buffer/ByteBuffer.h"
#include "core/text/CharacterEncoding.h"
#include "protocol/ChatHistory.h"
#include "protocol/EntityBlocks.h"
#include "protocol/GameState.h"
#include "protocol/HuffmanCodec.h"
#include "protocol/InterfacePacketHost.h"
#include "protocol/LocalPlayer.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "protocol/PublicChatPacket.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"

namespace hlx {
namespace {

using PublicChatStatus = const PacketStatus&;

constexpr int32_t kPublicChatPhraseType = 17;
constexpr int32_t kPublicChatOverheadSeconds = 3;

std::string TrimPublicChatText(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
  return std::string(text.substr(first, last - first));
}

// The local player's public chat is not blocked and the chat filter is off.
bool PublicChatAllowed(const ProtocolClient& client) {
  const LocalPlayer* player = client.localPlayer.get();
  if (player == nullptr) return false;
  return (!player->blockFlag || player->blockExemptFlag) && !client.gameState.chatFilter;
}

PublicChatStatus HandlePublicChat(ProtocolClient& client, ByteBuffer& p) {
  GameState& state = client.gameState;
  // Not wired into this client (no codec or no player table): consumed
  // unshown instead of stalling the connection.
  if (state.huffman == nullptr || client.entities.players == nullptr) return PacketStatus::Handled;
  if (!state.huffman->Ready() && !state.huffman->Load()) {
    return state.huffman->Refused() ? PacketStatus::Handled : PacketStatus::Retry;
  }
  const int32_t index = p.ReadUInt16();
  const uint32_t effects = p.ReadUInt16();
  const ChatIcon* kind = FindChatIcon(p.ReadUInt8());
  if (p.Failed() || index >= PlayerActorTable::kSlots || kind == nullptr) return PacketStatus::Failed;
  const SharedRef<PlayerActor>& speaker = client.entities.players->Find(index);
  if (!speaker) return PacketStatus::Retry;

  const bool phrase = (effects & 0x8000u) != 0;
  int32_t phraseId = -1;
  uint32_t effectValue = effects;
  String text;
  if (phrase) {
    phraseId = p.ReadUInt16();
    if (p.Failed()) return PacketStatus::Failed;
    if (state.definitions == nullptr) return PacketStatus::Handled;
    const PhraseLookup lookup = state.definitions->BuildPhraseText(phraseId, p, text);
    if (lookup == PhraseLookup::Pending) return PacketStatus::Retry;
    if (lookup == PhraseLookup::Unavailable) return PacketStatus::Handled;
    if (p.Failed()) return PacketStatus::Failed;
    effectValue = effects & 0x7FFFu;
  } else {
    String raw;
    if (!state.huffman->Decompress(raw, p) || p.Failed()) return PacketStatus::Failed;
    // The server's text never becomes markup.
    text = String(std::string_view(EscapeMarkup(raw.View())));
  }

  const std::string& shownName = speaker->name;
  if (shownName.empty()) return PacketStatus::Handled;
  const String name(shownName.data(), shownName.size());
  if (kind->ignoreCheck != 0) {
    if (!phrase && !PublicChatAllowed(client)) return PacketStatus::Handled;
    if (state.social.IsIgnored(name, state.nameMode)) return PacketStatus::Handled;
  }

  const std::string trimmed = TrimPublicChatText(text.View());
  InterfacePacketHost* host = state.interfaceHost;
  const uint64_t nowMs = host != nullptr ? host->NowMs() : 0;
  const int32_t colour = static_cast<int32_t>(effectValue >> 8);
  const int32_t effect = static_cast<int32_t>(effectValue & 0xFFu);
  speaker->SetOverheadText(trimmed, colour, effect, nowMs, kPublicChatOverheadSeconds);
  speaker->updates.overheadText = trimmed;
  speaker->updates.sayCount++;

  const int32_t type = phrase ? kPublicChatPhraseType : (kind->flagA != 0 ? 1 : 2);
  std::string prefix;
  if (kind->imageId != -1) prefix = "<img=" + std::to_string(kind->imageId) + ">";
  const std::string titled = prefix + TitledName(shownName, speaker->updates.look.nameFormat);
  const std::string tagged = prefix + shownName;
  const String displayName(titled.data(), titled.size());
  const String taggedName(tagged.data(), tagged.size());
  const String body(trimmed.data(), trimmed.size());
  const String noChannel;
  state.chat.AddMessage(type, 0, displayName, taggedName, name, body, kind, noChannel, phraseId);
  return PacketStatus::Handled;
}

}  // namespace

void RegisterPublicChatPacket(PacketDecoderSet& set, ProtocolClient& client) {
  ProtocolClient* c = &client;
  set.SetHandler(kPublicChatOpcode, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> PublicChatStatus {
    return HandlePublicChat(*c, p);
  });
}

}  // namespace hlx
