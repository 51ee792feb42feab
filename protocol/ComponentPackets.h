// Decoders of the server packets that change what interface components show:
// texts, colours, numbers, flags and per-slot pairs, and the model, model
// view or item a model-showing component displays.
//
// None of them touches a component: each records a started entry in the
// game state's ComponentPropertyRegistry (kind and the component's uid, or
// slot * 5 | uid for the two slot tables), which the interface runtime
// applies at its next pass; the script operations that set the same
// properties stop the entry. Every packet counts a change in the registry.
// Without an interface host the entries wait for one (the local-player model
// packets and the item view, which need the host, change nothing).
//
// Every payload is read whole before anything acts; a payload that runs out
// is dropped whole (Failed). Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

class PacketDecoderSet;
struct ProtocolClient;

// Registry kinds the packets write.
inline constexpr int32_t kPropertyKindText = 3;
inline constexpr int32_t kPropertyKindModel = 4;
inline constexpr int32_t kPropertyKindModelValue = 5;
inline constexpr int32_t kPropertyKindColour = 6;
inline constexpr int32_t kPropertyKindHidden = 7;
inline constexpr int32_t kPropertyKindModelView = 8;
inline constexpr int32_t kPropertyKindItem = 9;
inline constexpr int32_t kPropertyKindItemView = 10;
inline constexpr int32_t kPropertyKindPosition = 11;
inline constexpr int32_t kPropertyKindScroll = 12;
inline constexpr int32_t kPropertyKindSprite = 13;
inline constexpr int32_t kPropertyKindFont = 15;
inline constexpr int32_t kPropertyKindPairA = 17;
inline constexpr int32_t kPropertyKindPairB = 18;
inline constexpr int32_t kPropertyKindSpriteFlag = 20;
inline constexpr int32_t kPropertyKindTextFlag = 21;

// The 15-bit colour of the colour packet as 0xRRGGBB, each 5-bit channel in
// the top bits of its byte.
int32_t ExpandComponentColour(uint32_t value);

void RegisterComponentPackets(PacketDecoderSet& set, ProtocolClient& client);

}  // namespace hlx
