// Entity update blocks: the readers of one NPC or player update block and of
// the player appearance record, and the rule by which an actor takes a new
// animation set.
//
// A reader takes the whole block from the packet first and answers false on
// any fault (a read past the payload, a slot or list index outside its
// table, an unknown variable type, a customisation it cannot read); only a
// block read whole yields its effects, as a list of operations on the
// actor that the packet's decoder runs once every block of the packet has
// been read. Nothing here keeps state between calls except the serial
// counters of the model customisations. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "protocol/EntityWorld.h"
#include "protocol/FieldTransformReader.h"
#include "scene/actors/Actor.h"

namespace hlx {

class ChatHistory;
class LocalPlayer;
class ProtocolHost;

using ActorOp = std::function<void(Actor&)>;

struct BlockContext {
  EntityWorld& world;
  int32_t tick = 0;
  int32_t generation = 0;
  ChatHistory* chat = nullptr;
  int32_t localPlayerIndex = -1;
  // The local player's record and the application, which keep the name an
  // appearance record gives the local player (null: not kept).
  LocalPlayer* localPlayer = nullptr;
  ProtocolHost* host = nullptr;
};

// One NPC block at the reader's position; definitionId is the NPC's
// definition as the packet leaves it before the block.
bool ReadNpcBlock(FieldTransformReader& in, const BlockContext& context, int32_t definitionId,
                  std::vector<ActorOp>& ops);
// One player block for a player index. An appearance block's operation
// reads the context and the index's record when it runs, within the
// packet's handler while the context lives.
bool ReadPlayerBlock(FieldTransformReader& in, const BlockContext& context, int32_t index,
                     std::vector<ActorOp>& ops);

// The appearance record; false when malformed.
bool DecodeAppearance(ByteBuffer& in, EntityDefinitionLookup* definitions, PlayerLook& look, std::string& name);
// The same, reading the name's text into `text` (kept room).
bool DecodeAppearance(ByteBuffer& in, EntityDefinitionLookup* definitions, PlayerLook& look, std::string& name,
                      String& text);
// The name an appearance record gives the local player becomes its name,
// kept by the application too (host null: not kept).
void KeepLocalPlayerName(LocalPlayer& local, ProtocolHost* host, const std::string& name);
// Decodes a stored or received record and applies it to a player actor,
// reading it in the room given (or in a room of its own).
bool ApplyAppearanceBytes(Actor& actor, const std::vector<uint8_t>& bytes, EntityDefinitionLookup* definitions,
                          AppearanceReadRoom& room);
bool ApplyAppearanceBytes(Actor& actor, const std::vector<uint8_t>& bytes, EntityDefinitionLookup* definitions);
// The body part of a record alone (preview players share it).
bool DecodeBody(ByteBuffer& in, EntityDefinitionLookup* definitions, PlayerLook& look);
// The pair table bytes (flags then per bit a byte and a u16); false when short.
bool DecodePairTable(const std::vector<uint8_t>& bytes, int32_t pairs[8][2]);
// A player's head icons from its pairs: pair i's byte is the sprite index of
// icon i and its 16-bit value the sprite set (-1: none). Other actors keep
// none of their own.
void ApplyHeadIconPairs(Actor& actor);

// Starts, restarts or replaces the spot effect of an actor's slot (0-4);
// an id of -1 empties the slot.
void StartSpotEffect(Actor& actor, int32_t slot, const ActorSpotEffect& request, EntityDefinitionLookup* definitions);

// A player's shown name: the title's text with its "<name>" placeholder
// (six characters) replaced by the name; the name alone without a title.
std::string TitledName(const std::string& name, const std::string& format);

// The animation rule shared by the NPC and player blocks and the NPC
// animation packet.
void PlayAnimation(Actor& actor, const int32_t ids[4], int32_t delay, int32_t tick, int32_t generation,
                   EntityDefinitionLookup* definitions);

}  // namespace hlx
