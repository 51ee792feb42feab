/*
 * Answers script reads about item containers and definitions, and turns script requests into
 * queued client packets. Container reads go to the store at each call, while definition reads
 * first pass through Loaded and fall back to neutral values. A request picks its connection first,
 * must then match its declared framing, and only after that takes a pooled packet.
 */
#include "app/init/scripts/ScriptClientHosts.h"

#include "app/client/ItemContainerStore.h"
#include "core/diag/DiagnosticSink.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/ItemDefinition.h"
#include "definitions/types/SmallDefinitions.h"
#include "net/Connection.h"
#include "net/OutgoingPacketPool.h"
#include "script/vm/Variables.h"

namespace hlx {
namespace {

constexpr uint32_t kContainerKind = 5;
constexpr uint32_t kItemKind = 10;
constexpr uint32_t kLoadedState = 4;
constexpr int32_t kNoGroup = 65535;

bool Loaded(const DefinitionManager* manager) { return manager != nullptr && manager->State() == kLoadedState; }

// Whether the payload is exactly what its size kind frames: the fixed size,
// or a length field that names the bytes after it. Anything else would have
// the server read part of it, or of the packets after it, as new packets.
bool FramedExactly(int32_t sizeKind, const uint8_t* payload, uint32_t size) {
  if (sizeKind >= 0) return size == static_cast<uint32_t>(sizeKind);
  // The size test comes first so that an empty payload is not read. A size of 4 needs a first byte
  // of 3; a lone 0 byte frames an empty body.
  if (sizeKind == -1) return size >= 1 && payload[0] == size - 1;
  // The length is big-endian and excludes its own two bytes: 1 then 4 means 260, so the size must
  // be 262.
  if (sizeKind == -2) return size >= 2 && (static_cast<uint32_t>(payload[0]) << 8 | payload[1]) == size - 2;
  return false;
}

}  // namespace

int32_t ScriptItemContainerReader::SlotCount(int32_t id, int32_t flag) {
  const ItemContainer* container = store_.Find(id, flag);
  // An existing container without slots gives 0, so -1 stands for a missing container alone.
  return container != nullptr ? static_cast<int32_t>(container->slots.size()) : -1;
}

ScriptItemSlot ScriptItemContainerReader::Slot(int32_t id, int32_t flag, int32_t slot) {
  const ItemSlot read = store_.ReadSlot(id, flag, slot);
  return ScriptItemSlot{read.objectId, read.count};
}

int32_t ScriptItemContainerReader::SlotVariable(int32_t id, int32_t flag, int32_t slot, int32_t variableId) {
  const ItemContainer* container = store_.Find(id, flag);
  // The index is checked against slotVariables itself, not against slots, and an entry within
  // range may still be null.
  if (container == nullptr || slot < 0 || static_cast<size_t>(slot) >= container->slotVariables.size()) return 0;
  ClientVariableStore* holder = container->slotVariables[static_cast<size_t>(slot)].get();
  if (holder == nullptr) return 0;
  ClientVariableDefinition definition;
  definition.id = variableId;
  return holder->Get(definition).intValue;
}

int32_t ScriptItemContainerReader::DefinitionSize(int32_t id) {
  if (!Loaded(definitions_)) return 0;
  DefinitionRef<ItemContainerDefinition> container = definitions_->LookupAs<ItemContainerDefinition>(kContainerKind, id);
  return container ? container->capacity : 0;
}

bool ScriptItemContainerReader::DefinitionEntry(int32_t id, int32_t key, int32_t& value) {
  if (!Loaded(definitions_)) return false;
  DefinitionRef<ItemContainerDefinition> container = definitions_->LookupAs<ItemContainerDefinition>(kContainerKind, id);
  // The range check must precede the narrowing to 16 bits: key 65536 would otherwise become 0 and
  // find another entry.
  if (!container || key < 0 || key > 0xFFFF) return false;
  auto it = container->valueMap.find(static_cast<uint16_t>(key));
  if (it == container->valueMap.end()) return false;
  value = it->second;
  return true;
}

int32_t ScriptItemContainerReader::ItemGroup(int32_t item) {
  if (!Loaded(definitions_)) return -1;
  DefinitionRef<ItemDefinition> definition = definitions_->LookupAs<ItemDefinition>(kItemKind, item);
  if (!definition) return -1;
  // Going through uint16_t makes a stored -1 read as 65535, which equals kNoGroup and is returned
  // as -1.
  const int32_t group = static_cast<uint16_t>(definition->value94);
  return group == kNoGroup ? -1 : group;
}

int32_t ScriptItemContainerReader::ParamDefault(int32_t param) {
  if (!Loaded(definitions_)) return 0;
  DefinitionRef<ParamDefinition> definition = definitions_->LookupKind11(param);
  return definition ? definition->defaultInt : 0;
}

bool ScriptItemContainerReader::ItemParam(int32_t item, int32_t param, int32_t& value) {
  if (!Loaded(definitions_)) return false;
  DefinitionRef<ItemDefinition> definition = definitions_->LookupAs<ItemDefinition>(kItemKind, item);
  // Each failing path leaves value as the caller had it, so the result must be tested before value
  // is used.
  if (!definition || !definition->Params()) return false;
  const ParamMap::Entry* entry = definition->Params()->Find(param);
  if (entry == nullptr) return false;
  value = TypedValueAsInt(entry->value);
  return true;
}

void ApplicationScriptRequests::SendRequest(ScriptConnection connection, int32_t number, int32_t sizeKind,
                                            const uint8_t* payload, uint32_t size) {
  Connection* target = nullptr;
  if (connection == ScriptConnection::Active && game_ && game_->IsConnected()) target = game_.get();
  // An Active request falls back to the lobby when the game connection is null or down; other
  // kinds try the lobby only. With neither connected the request is dropped without a report.
  if (target == nullptr && lobby_ && lobby_->IsConnected()) target = lobby_.get();
  if (target == nullptr) return;
  if (!FramedExactly(sizeKind, payload, size)) {
    DiagnosticReport(nullptr, __FILE__, __LINE__, "script request %d not sent: %u bytes do not match its framing",
                     number, size);
    return;
  }
  // The packet is made with the outgoing cipher of the connection that will queue it, so target
  // must be settled before this point.
  PacketHandle packet = OutgoingPacketPool::Acquire(ClientPacketDescriptor{number, sizeKind}, target->CipherOut());
  if (!packet) return;
  if (size > 0) packet->buffer.WriteBytes(payload, size);
  // A payload larger than its packet kind can carry is not sent cut short.
  if (packet->buffer.Failed()) return;
  target->QueuePacket(packet);
}

}  // namespace hlx
