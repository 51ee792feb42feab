// Interface support operations: the size of the component kept with the
// top-level interface, script sub-interfaces (kind 3) attached to a
// component, component texture references, and option key lists.
#include <cstdint>
#include <vector>

#include "core/containers/SharedRef.h"
#include "interface/ComponentOperationAdapter.h"
#include "interface/InterfaceManager.h"
#include "interface/KeyBindingRecord.h"
#include "ops/ClientStateOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// An option key call carries five key and modifier pairs, ten ints in all, below which lies the
// slot number.
constexpr int32_t kOptionKeyPairs = 5;
// Bit 18, set in the texture key when the script's flag is 1. For values below 0x40000 it keeps
// the flagged and unflagged forms apart: value 5 gives key 5 or key 0x40005.
constexpr int64_t kTextureKeyFlagBit = 0x40000;

// Pushes width and then height on every path, so a script can pop two ints whatever the host
// answers.
ScriptStatus GetTopLevelComponentSize(ScriptContext&, ScriptState& state) {
  int32_t width = -1;
  int32_t height = -1;
  InterfaceSupportHost* host = BoundClientStateHosts().interfaceSupport;
  // Both are set back to -1 because a host that reports failure may already have written one of
  // them.
  if (host == nullptr || !host->TopLevelComponentSize(width, height)) width = height = -1;
  state.PushInt(width);
  state.PushInt(height);
  return ScriptStatus::Continue;
}

// Both ints are popped before the manager is looked up, so the script's stack ends the same with
// or without a manager.
ScriptStatus AttachSubInterfaceKind3(ScriptContext&, ScriptState& state) {
  const int32_t hostUid = state.PopInt();
  const int32_t interfaceId = state.PopInt();
  InterfaceManager* manager = ScriptInterfaceManager();
  if (manager == nullptr) return ScriptStatus::Continue;
  SharedRef<SubInterface> record = MakeShared<SubInterface>();
  record->interfaceId = interfaceId;
  record->parentUid = hostUid;
  record->kind = SubInterface::kScript;
  manager->OpenSubInterface(record, true);
  return ScriptStatus::Continue;
}

// Pops run backwards from the push order uid, value, flag. The reference is recorded under the
// component's key first; use counting and the texture request follow only when that succeeds.
ScriptStatus AddComponentTextureReference(ScriptContext&, ScriptState& state) {
  const int32_t flag = state.PopInt();
  const int32_t value = state.PopInt();
  const int32_t uid = state.PopInt();
  // The map is keyed by the component's own uid; a uid that names no
  // component keys as the empty component does (-1).
  int32_t key = -1;
  if (InterfaceSet* interfaces = ScriptInterfaces()) {
    SharedRef<Component> component;
    if (interfaces->GetComponent(uid, component) == InterfaceStatus::Ready && component) key = component->Uid();
  }
  // The value is widened to 64 bits before the flag bit is merged in. A flag other than 1 leaves
  // the value as it is.
  const int64_t texture = flag == 1 ? (int64_t{value} | kTextureKeyFlagBit) : int64_t{value};
  const ClientStateHosts& hosts = BoundClientStateHosts();
  // The component's references are searched for the texture first.
  if (hosts.textureReferences != nullptr) {
    // The charge uses the length of the list before Add, so it covers the entries already there
    // and not the new one.
    if (const std::vector<int64_t>* keys = hosts.textureReferences->Keys(key)) state.ChargeElements(keys->size());
  }
  // When Add answers false the operation ends here, so the texture is neither counted nor
  // requested for that call.
  if (hosts.textureReferences == nullptr || !hosts.textureReferences->Add(key, texture)) {
    return ScriptStatus::Continue;
  }
  if (hosts.interfaceSupport != nullptr) {
    hosts.interfaceSupport->CountTextureUse(texture);
    hosts.interfaceSupport->RequestTexture(texture);
  }
  return ScriptStatus::Continue;
}

// Slot `slot` of the component's bindings gets the lists; bindings are
// created only for a non-empty key list.
void SetOptionKeySlot(Component& component, int32_t slot, const std::vector<int32_t>& keys,
                      const std::vector<int32_t>& modifiers) {
  // Clearing a slot on a component without bindings changes nothing, so no record is allocated for
  // it.
  if (component.keyBindings == nullptr) {
    if (keys.empty()) return;
    component.keyBindings = std::make_unique<KeyBindingRecord>();
  }
  KeyBindingRecord& bindings = *component.keyBindings;
  bindings.slots[slot].keys = keys;
  bindings.slots[slot].modifiers = modifiers;
  // A non-empty list settles the flag at once. Only an emptied slot needs the scan below, which
  // looks for another slot that still has keys.
  if (!keys.empty()) {
    bindings.hasKeyLists = true;
    return;
  }
  // The slot was overwritten before this scan, so its own old keys can't keep the flag on.
  bindings.hasKeyLists = false;
  for (const KeyBindingRecord::Slot& other : bindings.slots) {
    if (!other.keys.empty()) bindings.hasKeyLists = true;
  }
}

// Accepts slots 1 to 10 with one comparison: slot 0 becomes -1, which wraps to a huge unsigned
// number and fails, and slot 11 becomes 10 and fails too.
bool OptionKeySlotValid(int32_t slot) { return static_cast<uint32_t>(slot - 1) <= 9u; }

ScriptStatus SetComponentOptionKeysOp(ComponentCall& call) {
  int32_t pairs[kOptionKeyPairs * 2];
  // Filled from the back, since the last int pushed is the first popped; pairs[0] is then the
  // first key pushed.
  for (int32_t i = kOptionKeyPairs * 2 - 1; i >= 0; --i) pairs[i] = call.state.PopInt();
  // Pairs in push order: key, modifiers; those before the first negative key.
  int32_t used = 0;
  while (used < kOptionKeyPairs && pairs[used * 2] >= 0) ++used;
  std::vector<int32_t> keys;
  std::vector<int32_t> modifiers;
  // The lists are built last pair first. Pushed pairs (65, 0), (66, 2), (-1, 0) give used = 2,
  // keys {66, 65} and modifiers {2, 0}. Both lists grow together, so an index means the same pair
  // in each.
  for (int32_t i = used - 1; i >= 0; --i) {
    keys.push_back(pairs[i * 2]);
    modifiers.push_back(pairs[i * 2 + 1]);
  }
  const int32_t slot = call.state.PopInt();
  // Scripts count slots from 1 and the record from 0, hence the slot - 1 below. A negative first
  // key gives empty lists, which clears the slot.
  if (!OptionKeySlotValid(slot)) return RaiseScriptError();
  SetOptionKeySlot(call.component, slot - 1, keys, modifiers);
  return ScriptStatus::Continue;
}

// Sets a single pair taken straight from the stack. The key list has one entry whatever the key
// is, so this form never empties a slot.
ScriptStatus SetComponentOptionKeysByUidOp(ComponentCall& call) {
  const int32_t modifiers = call.state.PopInt();
  const int32_t key = call.state.PopInt();
  const int32_t slot = call.state.PopInt();
  if (!OptionKeySlotValid(slot)) return RaiseScriptError();
  SetOptionKeySlot(call.component, slot - 1, {key}, {modifiers});
  return ScriptStatus::Continue;
}

}  // namespace

// The two option key operations take a ComponentCall, so they are registered through adapters; the
// others match the plain operation signature.
void RegisterInterfaceSupportOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetTopLevelComponentSize, GetTopLevelComponentSize);
  table.Register(ScriptOp::AttachSubInterfaceKind3, AttachSubInterfaceKind3);
  table.Register(ScriptOp::AddComponentTextureReference, AddComponentTextureReference);
  table.Register(ScriptOp::SetComponentOptionKeys, ActiveForm<SetComponentOptionKeysOp>);
  table.Register(ScriptOp::SetComponentOptionKeysByUid, UidForm<SetComponentOptionKeysByUidOp>);
}

}  // namespace hlx
