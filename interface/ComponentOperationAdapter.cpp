/*
 * Runs component operations for scripts, finding the component each one works on. OnActive takes
 * it from the selection kept in the script state, OnUid from a uid on the integer stack; both pack
 * it with its owning interface into a ComponentCall and raise a script error if there is none. The
 * manager, services and fallback lookups are file-wide state, set by the client through
 * SetScriptInterfaceManager and BindComponentOperationServices. Operations reach them through the
 * accessors, which also work before anything is bound.
 */
#include "interface/ComponentOperationAdapter.h"

#include <memory>

#include "core/diag/UnboundNotice.h"
#include "interface/ComponentPropertyRegistry.h"
#include "interface/ComponentScriptOperations.h"
#include "interface/InterfaceManager.h"

namespace hlx {

namespace {

// Main thread only, like the interpreter that calls the operations.
InterfaceManager* gManager = nullptr;
ComponentOperationServices gServices;
// Before the client binds its lookups: no sprite images, no bound channel
// member, no member group. It says why once each time the lookups are found
// unbound, so that a script run before the client is up leaves a trace.
class NoComponentLookups final : public ComponentOperationSource {
 public:
  bool ItemView(int32_t, ItemViewValues&) override {
    SayUnbound();
    return false;
  }
  bool EntityModel(int32_t, EntityModelValues&) override {
    SayUnbound();
    return false;
  }
  int32_t LocalPlayerIndex() override {
    SayUnbound();
    return 0;
  }
  bool ChatChannelMember(int32_t, std::string&) override {
    SayUnbound();
    return false;
  }
  bool FriendName(int32_t, std::string&) override {
    SayUnbound();
    return false;
  }
  // Unlike the other lookups here, this one also writes its outputs, so the caller reads 0 by 0
  // and not leftover values.
  SpriteAnswer SpriteSize(int32_t, int32_t& width, int32_t& height) override {
    SayUnbound();
    width = height = 0;
    return SpriteAnswer::NoImages;
  }
  bool BoundChannelMember(ScriptState&, int32_t, std::string&, bool&) override {
    SayUnbound();
    return false;
  }
  bool MemberGroupEntry(int32_t, int32_t, std::string&) override {
    SayUnbound();
    return false;
  }
  void Rearm() { notice_.Rearm(); }

 private:
  void SayUnbound() { notice_.Say(); }
  UnboundNotice notice_{__FILE__, __LINE__,
                        "component lookups are not bound yet: items, entity models, sprite sizes, the local "
                        "player, channel members, friends and member groups answer none"};
};
NoComponentLookups gNoLookups;

}  // namespace

void SetScriptInterfaceManager(InterfaceManager* manager) { gManager = manager; }
InterfaceManager* ScriptInterfaceManager() { return gManager; }

// The manager's set comes first; without a manager the registered set stands in. The result can be
// null, which OnUid tests for.
InterfaceSet* ScriptInterfaces() {
  if (gManager != nullptr) return &gManager->Set();
  return RegisteredScriptInterfaceSet();
}

void BindComponentOperationServices(const ComponentOperationServices& services) {
  gServices = services;
  // Rearming on a real source lets the notice speak again if the source is later unbound. Binding
  // a null source does not rearm it.
  if (services.source != nullptr) gNoLookups.Rearm();
}
const ComponentOperationServices& ComponentServices() { return gServices; }
// Looked up on each call, so a new binding takes effect at once; a reference kept across a bind
// may point to the old source.
ComponentOperationSource& ComponentLookups() { return gServices.source != nullptr ? *gServices.source : gNoLookups; }

ComponentSelection& SelectionOf(ScriptState& state) {
  // The state holds the selection through a base type. An empty slot, or one holding another type,
  // fails the cast and is replaced by a new, empty selection.
  auto* selection = dynamic_cast<ComponentSelection*>(state.componentSelection.get());
  if (selection == nullptr) {
    auto made = std::make_unique<ComponentSelection>();
    // Taken before the move, which leaves `made` null.
    selection = made.get();
    state.componentSelection = std::move(made);
  }
  return *selection;
}

// Returns a reference into the state's selection, so assigning to it changes what later operations
// act on.
ComponentBinding& ChosenBinding(ScriptState& state) {
  ComponentSelection& selection = SelectionOf(state);
  return state.UseSecondary() ? selection.secondary : selection.active;
}

ScriptStatus ComponentOperationAdapter::OnActive(ScriptContext& context, ScriptState& state,
                                                 ComponentOperation operation) {
  // Own references: the operation may change the selection while it runs.
  const ComponentBinding binding = ChosenBinding(state);
  if (!binding.component) return RaiseScriptError();
  ComponentCall call{context, state, binding.component, *binding.component, binding.owner, binding.owner.get()};
  return operation(call);
}

ScriptStatus ComponentOperationAdapter::OnUid(ScriptContext& context, ScriptState& state,
                                              ComponentOperation operation) {
  // Popped before any check, so a failed lookup has still used up the uid.
  const int32_t uid = state.PopInt();
  InterfaceSet* set = ScriptInterfaces();
  SharedRef<Component> component;
  SharedRef<Interface> owner;
  if (set != nullptr && uid != -1) {
    // An interface decoded by this lookup is marked, so that the setters
    // leave the server's records of its components alone.
    set->Get(static_cast<int32_t>(static_cast<uint32_t>(uid) >> 16), owner, 1);
    set->GetComponent(uid, component);
  }
  if (!component) return RaiseScriptError();
  ComponentCall call{context, state, component, *component, owner, owner.get()};
  const ScriptStatus status = operation(call);
  // A suspended operation gets its uid back on top of the stack, so that running the instruction
  // again finds it. Operands the operation popped itself are its own to restore.
  if (status == ScriptStatus::Suspend) state.PushInt(uid);
  return status;
}

// Ends the property record of a component, if it can have one. Returns without effect when no
// registry is bound, for a run-time child, and when the owner's flag is set; a null owner does not
// stop it.
void EndPropertyRecord(const ComponentCall& call, int32_t kind, int32_t slot) {
  const ComponentOperationServices& services = gServices;
  if (services.properties == nullptr) return;
  const Component& c = call.component;
  if (c.childIndex != Component::kNone16) return;  // a run-time child has no record
  if (call.owner != nullptr && call.owner->flag != 0) return;
  // Without a clock the time is 0.
  const uint64_t now = services.nowMs ? services.nowMs() : 0;
  int32_t key = c.Uid();
  if (slot >= 0) key |= slot * 5;
  // Kinds 4, 8 and 10 go through setters of their own, with false and zero values; the rest fetch
  // the record by kind and key and end it directly.
  switch (kind) {
    case 4:
      services.properties->SetKind4(false, key, 0, 0, 0, now);
      break;
    case 8:
      services.properties->SetKind8(false, key, 0, 0, 0, now);
      break;
    case 10:
      services.properties->SetKind10(false, key, 0, 0, 0, now);
      break;
    default:
      services.properties->End(services.properties->GetOrCreate(kind, key), now);
      break;
  }
}

}  // namespace hlx
