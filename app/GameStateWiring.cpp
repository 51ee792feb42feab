/*
 * Joins the packet-side game state to the application's own stores of item containers, script
 * variables and skill levels. The container adapter finds its container by id and flag on each
 * call, and the variable adapter converts between script values and store values through
 * definitions it builds on first use. GameStateWiring owns these adapters and puts their addresses
 * into a GameState, so it must outlive the connection or be disconnected first.
 */
#include "app/GameStateWiring.h"

#include <memory>
#include <string>
#include <utility>

#include "app/client/ClientVariableStore.h"
#include "app/client/ItemContainerStore.h"
#include "app/tick/TickRecords.h"
#include "core/text/String.h"

namespace hlx {

bool ApplicationItemContainers::Exists(int32_t id, int32_t flag) { return store.Find(id, flag) != nullptr; }

void ApplicationItemContainers::Reset(int32_t id, int32_t flag) { store.Reset(id, flag); }

bool ApplicationItemContainers::Remove(int32_t id, int32_t flag) { return store.Remove(id, flag); }

// A container that does not exist and one without slots both answer 0; Exists tells them apart.
uint32_t ApplicationItemContainers::SlotCount(int32_t id, int32_t flag) {
  const ItemContainer* container = store.Find(id, flag);
  return container != nullptr ? static_cast<uint32_t>(container->slots.size()) : 0;
}

// May be lower than SlotCount, because Grow extends the variable slots only when asked to.
uint32_t ApplicationItemContainers::VariableSlotCount(int32_t id, int32_t flag) {
  const ItemContainer* container = store.Find(id, flag);
  return container != nullptr ? static_cast<uint32_t>(container->slotVariables.size()) : 0;
}

// Takes a length, not an index, and never shrinks: with 5 slots, a length of 8 gives 8 and a
// length of 3 leaves 5. A missing container is not created here.
void ApplicationItemContainers::Grow(int32_t id, int32_t flag, uint32_t length, bool variables) {
  ItemContainer* container = store.Find(id, flag);
  if (container == nullptr) return;
  if (length >= container->slots.size()) container->slots.resize(length);
  if (variables && length >= container->slotVariables.size()) container->slotVariables.resize(length);
}

// A slot past the end is dropped rather than added, so Grow has to make room before the slots are
// filled.
void ApplicationItemContainers::SetSlot(int32_t id, int32_t flag, uint32_t slot, int32_t item, int32_t amount) {
  ItemContainer* container = store.Find(id, flag);
  if (container == nullptr || slot >= container->slots.size()) return;
  container->slots[slot] = ItemSlot{item, amount};
}

// Frees the slot's whole variable store; the next SetSlotVariable on that slot makes a new one.
void ApplicationItemContainers::ClearSlotVariables(int32_t id, int32_t flag, uint32_t slot) {
  ItemContainer* container = store.Find(id, flag);
  if (container == nullptr || slot >= container->slotVariables.size()) return;
  container->slotVariables[slot].reset();
}

void ApplicationItemContainers::SetSlotVariable(int32_t id, int32_t flag, uint32_t slot, int32_t key, int32_t value) {
  ItemContainer* container = store.Find(id, flag);
  if (container == nullptr || slot >= container->slotVariables.size()) return;
  auto& variables = container->slotVariables[slot];
  // A slot gets its store with its first variable, so slots without variables cost just an empty
  // pointer.
  if (!variables) variables = std::make_unique<ClientVariableStore>();
  // Only the id is known here; the definition's other fields keep their defaults.
  ClientVariableDefinition definition;
  definition.id = key;
  variables->Set(definition, VariableValue::Int(value));
}

namespace {

VariableType TypeOf(ScriptValueType type) {
  switch (type) {
    case ScriptValueType::Int: return VariableType::Int;
    case ScriptValueType::Long: return VariableType::Long;
    case ScriptValueType::String: return VariableType::Text;
    // A script value that is no int, long or string is kept as a coordinate.
    case ScriptValueType::Other: return VariableType::Coordinate;
  }
  return VariableType::Int;
}

// The store's value of a script value, typed as the variable is.
VariableValue ToStoreValue(const TypedValue& value, VariableType type) {
  VariableValue out;
  // The variable's type decides, not the value's. Where the two do not fit, the field keeps its
  // default: a number given to a text variable stores empty text.
  out.type = type;
  switch (type) {
    case VariableType::Int: out.intValue = TypedValueAsInt(value); break;
    case VariableType::Long:
      if (const int64_t* l = value.Get<int64_t>()) {
        out.longValue = *l;
      } else {
        // A value not held as 64 bits is read as an int and widened.
        out.longValue = TypedValueAsInt(value);
      }
      break;
    case VariableType::Text:
      if (const String* s = value.GetString()) out.text = std::string(s->View());
      break;
    case VariableType::Coordinate:
      if (const ValuePoint* p = value.Get<ValuePoint>()) {
        // The point's w travels in intValue and x, y, z in the coordinate array; ToScriptValue
        // puts them back in the same order, so the two must change together.
        out.intValue = p->w;
        out.coordinate[0] = p->x;
        out.coordinate[1] = p->y;
        out.coordinate[2] = p->z;
      }
      break;
  }
  return out;
}

void ToScriptValue(const VariableValue& value, TypedValue& out) {
  switch (value.type) {
    case VariableType::Int: out.SetInt(value.intValue); break;
    case VariableType::Long: out.SetInt64(value.longValue); break;
    case VariableType::Text: out.SetString(String(std::string_view(value.text))); break;
    case VariableType::Coordinate:
      out.SetPoint(ValuePoint{value.intValue, value.coordinate[0], value.coordinate[1], value.coordinate[2]});
      break;
  }
}

}  // namespace

ClientVariableStorage::ClientVariableStorage(ClientVariableStore& store, bool player, VariableLifetimeLookup lifetimeOf)
    : store_(store), player_(player), lifetimeOf_(std::move(lifetimeOf)) {}

ClientVariableStorage::~ClientVariableStorage() = default;

// Builds the definition once per variable id and then reuses it, so the type, default value and
// lifetime seen at first use stay in force. Each is held by pointer, which keeps its address fixed
// while definitions_ grows.
const ClientVariableDefinition& ClientVariableStorage::DefinitionOf(const ScriptVariable& variable) {
  std::unique_ptr<ClientVariableDefinition>& kept = definitions_[variable.id];
  if (!kept) {
    kept = std::make_unique<ClientVariableDefinition>();
    kept->id = variable.id;
    kept->defaultValue = ToStoreValue(variable.defaultValue, TypeOf(variable.type));
    // Without a lookup the lifetime is 0, which ends as Transient like every number other than 1
    // and 2.
    const int32_t lifetime = lifetimeOf_ ? lifetimeOf_(variable.id) : 0;
    kept->lifetime = lifetime == 1   ? VariableLifetime::Persisted
                     : lifetime == 2 ? VariableLifetime::Transmitted
                                     : VariableLifetime::Transient;
  }
  return *kept;
}

// The result refers to read_, which the next GetValue on this storage overwrites. A caller that
// needs two values at once must copy the first.
const TypedValue& ClientVariableStorage::GetValue(const ScriptVariable& variable) {
  ToScriptValue(store_.Get(DefinitionOf(variable)), read_);
  return read_;
}

void ClientVariableStorage::SetValue(const ScriptVariable& variable, const TypedValue& value) {
  const ClientVariableDefinition& definition = DefinitionOf(variable);
  // Converted to the type in the kept definition, so a variable does not change type with what is
  // written to it.
  store_.Set(definition, ToStoreValue(value, definition.defaultValue.type));
}

// Client variables keep their values.
void ApplicationVariables::ClearPlayerVariables() { player_.Store().ClearValues(); }

void ApplicationStatTable::SkillUpdated(int32_t id, const SkillState& skill, bool tenths) {
  // Updates for a missing table or an id outside it are dropped; the sign is tested before the
  // cast, which would turn -1 into a huge index.
  if (!table || id < 0 || static_cast<size_t>(id) >= table->size()) return;
  StatRecord& record = (*table)[static_cast<size_t>(id)];
  record.tenths = tenths ? 1 : 0;
  record.experience = static_cast<int32_t>(skill.experience);  // capped at 2000000000 by the packet
  record.level = skill.level;
  record.currentLevel = skill.levelByte;
}

GameStateWiring::GameStateWiring(ItemContainerStore& containerStore, ClientVariableStore& playerStore,
                                 ClientVariableStore& clientStore, VariableLifetimeLookup playerLifetime,
                                 VariableLifetimeLookup clientLifetime)
    : containers(containerStore),
      playerVariables(playerStore, true, std::move(playerLifetime)),
      clientVariables(clientStore, false, std::move(clientLifetime)) {}

void GameStateWiring::Connect(GameState& state, GameDefinitions* definitions, HuffmanCodec* huffman) {
  // Remembered so that Disconnect can tell whether the state still holds the pointers given here.
  definitions_ = definitions;
  huffman_ = huffman;
  state.containers = &containers;
  state.variables = &variables;
  state.definitions = definitions;
  state.huffman = huffman;
}

// Clears only the pointers that are still this wiring's own, so a state since connected to
// something else keeps its new ones. The comparisons need definitions_ and huffman_, which are
// therefore reset after them.
void GameStateWiring::Disconnect(GameState& state) {
  if (state.containers == &containers) state.containers = nullptr;
  if (state.variables == &variables) state.variables = nullptr;
  if (state.definitions == definitions_) state.definitions = nullptr;
  if (state.huffman == huffman_) state.huffman = nullptr;
  definitions_ = nullptr;
  huffman_ = nullptr;
  if (stats_ && state.skillTarget == stats_.get()) state.skillTarget = nullptr;
}

void GameStateWiring::ConnectStats(GameState& state, const std::unique_ptr<std::vector<StatRecord>>& table) {
  // A second call destroys the earlier adapter, so the state must be pointed at the new one
  // straight away.
  stats_ = std::make_unique<ApplicationStatTable>(table);
  state.skillTarget = stats_.get();
}

}  // namespace hlx
