// ComponentOperationAdapter: how a component instruction finds the component
// it acts on, and the services the component instructions reach.
//
// Most component instructions exist twice: once for the state's selected
// component (the active form; the secondary selection when the
// instruction's operand is 1) and once for a component named by a uid
// popped first (the uid form). Both forms run one ComponentOperation, a
// plain function; ActiveForm<Op> and UidForm<Op> are the two opcode
// operations built from it. A missing component (uid -1, an interface or
// index that does not exist, an empty selection) ends the script with an
// error report: no operation reads or writes through it. A uid-form
// operation that suspends gets its uid pushed back, so the instruction sees
// the same stack when it runs again.
//
// The selection lives in the state (ComponentSelection, attached on first
// use, emptied when the state is reset) and holds shared references, so a
// selected component stays alive while selected. The services are
// registered once by their owners (the interface manager registers itself;
// the application the property registry, clock and client lookups) and are
// not owned; without one the instructions that need it answer their
// neutral values. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/containers/SharedRef.h"
#include "interface/Component.h"
#include "interface/InterfaceSet.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptState.h"
#include "script/vm/ScriptStatus.h"

namespace hlx {

class ComponentPropertyRegistry;
class InterfaceManager;
class ScriptOpcodeTable;

struct ComponentBinding {
  SharedRef<Component> component;
  SharedRef<Interface> owner;
};

class ComponentSelection final : public ScriptStateAttachment {
 public:
  void Clear() override {
    active = {};
    secondary = {};
  }
  ComponentBinding active;
  ComponentBinding secondary;
};

// The state's selection, attached on first use.
ComponentSelection& SelectionOf(ScriptState& state);
// The pair the current instruction addresses (secondary for operand 1).
ComponentBinding& ChosenBinding(ScriptState& state);

// What an item definition gives a component that shows it.
struct ItemViewValues {
  int32_t zoom = 0;
  int32_t angles[3] = {0, 0, 0};
  int32_t offsets[3] = {0, 0, 0};
};

// What an entity definition gives a model customisation.
struct EntityModelValues {
  std::vector<int32_t> firstModels, secondModels;
  std::vector<uint16_t> recolourReplacements, retextureReplacements;
  std::vector<int32_t> recolourIndexMap, retextureIndexMap;
};

// The client lookups the component instructions need, answered by the
// subsystems that own them. Before the client binds its lookups the
// instructions see "none" (the empty definition, not loaded, no list).
class ComponentOperationSource {
 public:
  virtual ~ComponentOperationSource() = default;
  // False while the definitions are not ready or the item has none.
  virtual bool ItemView(int32_t item, ItemViewValues& out) = 0;
  virtual bool EntityModel(int32_t definition, EntityModelValues& out) = 0;
  // The parameter's defaults (0 and "" when there is no definition).
  virtual void ParamDefaults(int32_t param, int32_t& intDefault, std::string& stringDefault) {
    intDefault = 0;
    stringDefault.clear();
  }
  // The sprite image's size. Loading while the image is not ready (or has
  // no pixels yet); NoImages while the client has no sprite images at all,
  // which the instructions answer with their neutral size 0 x 0.
  enum class SpriteAnswer : uint8_t { Ready, Loading, NoImages };
  virtual SpriteAnswer SpriteSize(int32_t sprite, int32_t& width, int32_t& height) = 0;
  // The local player's index in the player list.
  virtual int32_t LocalPlayerIndex() = 0;
  // Member `index` of the state's bound channel; false without one or out
  // of range. `firstGroupChannel`: the channel is the first group channel.
  virtual bool BoundChannelMember(ScriptState& state, int32_t index, std::string& name, bool& firstGroupChannel) = 0;
  // which = 1: member `index` of the member group, else its text `index`.
  virtual bool MemberGroupEntry(int32_t which, int32_t index, std::string& text) = 0;
  virtual bool ChatChannelMember(int32_t index, std::string& name) = 0;
  // Only while the friends list is loaded.
  virtual bool FriendName(int32_t index, std::string& name) = 0;
};

struct ComponentOperationServices {
  ComponentPropertyRegistry* properties = nullptr;
  std::function<uint64_t()> nowMs;  // the clock the registry's delays count in
  ComponentOperationSource* source = nullptr;
};

// Called by the interface manager (null detaches).
void SetScriptInterfaceManager(InterfaceManager* manager);
InterfaceManager* ScriptInterfaceManager();
// The set lookups go to: the manager's, else the one registered alone.
InterfaceSet* ScriptInterfaces();
void BindComponentOperationServices(const ComponentOperationServices& services);
const ComponentOperationServices& ComponentServices();
// The source; a default one (all "none") when none is bound.
ComponentOperationSource& ComponentLookups();

// One call of a component operation.
struct ComponentCall {
  ScriptContext& context;
  ScriptState& state;
  const SharedRef<Component>& reference;
  Component& component;
  const SharedRef<Interface>& ownerReference;  // may be empty
  Interface* owner;                            // the same, may be null
};
using ComponentOperation = ScriptStatus (*)(ComponentCall& call);

class ComponentOperationAdapter {
 public:
  static ScriptStatus OnActive(ScriptContext& context, ScriptState& state, ComponentOperation operation);
  static ScriptStatus OnUid(ScriptContext& context, ScriptState& state, ComponentOperation operation);
};

template <ComponentOperation Op>
ScriptStatus ActiveForm(ScriptContext& context, ScriptState& state) {
  return ComponentOperationAdapter::OnActive(context, state, Op);
}
template <ComponentOperation Op>
ScriptStatus UidForm(ScriptContext& context, ScriptState& state) {
  return ComponentOperationAdapter::OnUid(context, state, Op);
}

// Ends the server's record of a property the script just set, for an
// interface's own component whose interface was not decoded by a uid
// lookup. Kinds 17 and 18 pass the slot (key uid | slot * 5).
void EndPropertyRecord(const ComponentCall& call, int32_t kind, int32_t slot = -1);

// The operations of each group, registered by RegisterComponentScriptOperations.
void RegisterComponentHookOperations(ScriptOpcodeTable& table);
void RegisterComponentTreeOperations(ScriptOpcodeTable& table);

}  // namespace hlx
