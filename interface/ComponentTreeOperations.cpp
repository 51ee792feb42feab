// The instructions that select components, query and build the component
// tree at run time, and act as if the player had used a component (its
// options, the focus, the continue packet) or list the open interfaces.
#include <string>

#include "interface/ComponentClasses.h"
#include "interface/ComponentFactory.h"
#include "interface/ComponentOperationAdapter.h"
#include "interface/InterfaceManager.h"
#include "script/vm/ScriptOpcodeTable.h"

namespace hlx {

namespace {

// Each handler pops its arguments from the script stack in reverse of the order they were pushed,
// finds its component or interface through the registered set or manager, pushes any result and
// returns a status. The binding from ChosenBinding is the state shared between instructions:
// selecting and creating a child write it, and the forms without a uid act on it. A target that
// isn't found ends in a script error in some handlers and in a neutral value or no action in
// others, so scripts may depend on which.
constexpr ScriptStatus kContinue = ScriptStatus::Continue;

// A uid holds the interface id in its upper 16 bits and the component index in its lower 16:
// 0x00050003 is component 3 of interface 5. The shift is done unsigned so that an id of 0x8000 or
// more doesn't come out negative.
int32_t InterfaceIdOf(int32_t uid) { return static_cast<int32_t>(static_cast<uint32_t>(uid) >> 16); }

LayerComponent* AsLayer(Component* c) { return c != nullptr ? dynamic_cast<LayerComponent*>(c) : nullptr; }

void PushText(ScriptState& state, std::string_view text) { state.PushString(String(text)); }

// Looks a component up; Failed without an interface set.
InterfaceStatus Lookup(int32_t uid, int32_t childIndex, SharedRef<Component>& out) {
  // Cleared before the early return, so a caller that ignores the status and tests only the
  // reference can't see a component left from earlier use.
  out.Reset();
  InterfaceSet* set = ScriptInterfaces();
  if (set == nullptr) return InterfaceStatus::Failed;
  return set->GetComponentOrChild(uid, childIndex, out);
}

// The result is null both when no set is registered and when the set supplies nothing for the id;
// callers test the reference, not a status.
SharedRef<Interface> InterfaceOf(int32_t id) {
  SharedRef<Interface> found;
  if (InterfaceSet* set = ScriptInterfaces()) set->Get(id, found);
  return found;
}

// --- Selection and tree queries ------------------------------------------------

int32_t LayerUid(const Component& c) {
  // The parent lies in the component's own interface, so its uid joins that interface id with
  // parentIndex: interface 5 and parent 3 give 5 * 65536 + 3 = 327683. A component without a
  // parent gives -1.
  return c.parentIndex == Component::kNone16
             ? -1
             : static_cast<int32_t>(static_cast<uint32_t>(c.interfaceId) << 16 | c.parentIndex);
}

ScriptStatus GetComponentLayer(ScriptContext&, ScriptState& state) {
  const ComponentBinding& binding = ChosenBinding(state);
  if (!binding.component) return RaiseScriptError();
  state.PushInt(LayerUid(*binding.component));
  return kContinue;
}

ScriptStatus GetComponentLayerByUid(ScriptContext&, ScriptState& state) {
  SharedRef<Component> component;
  // Only Ready passes, so a component whose interface is still pending raises an error here too.
  if (Lookup(state.PopInt(), -1, component) != InterfaceStatus::Ready || !component) return RaiseScriptError();
  state.PushInt(LayerUid(*component));
  return kContinue;
}

ScriptStatus GetComponentChildIndex(ScriptContext&, ScriptState& state) {
  const ComponentBinding& binding = ChosenBinding(state);
  if (!binding.component) return RaiseScriptError();
  const uint16_t child = binding.component->childIndex;
  // The stored index is unsigned 16-bit, so the none marker has to be turned into -1 or the script
  // would receive 65535.
  state.PushInt(child == Component::kNone16 ? -1 : child);
  return kContinue;
}

// Pushes 1 and rebinds when the component is found, otherwise pushes 0. A childIndex of -1 asks
// for the component itself rather than one of its children.
void Select(ScriptState& state, int32_t uid, int32_t childIndex) {
  SharedRef<Component> component;
  const InterfaceStatus status = Lookup(uid, childIndex, component);
  ComponentBinding& binding = ChosenBinding(state);
  if (status == InterfaceStatus::Ready && component) {
    // The owning interface is bound together with the component, so the two fields of the binding
    // describe the same selection.
    binding.owner = InterfaceOf(InterfaceIdOf(uid));
    binding.component = component;
    state.PushInt(1);
  } else {
    // A pending lookup keeps the previous selection; any other failure clears it, so later active
    // instructions that need a component raise an error instead of acting on the old one.
    if (status != InterfaceStatus::Pending) binding = {};
    state.PushInt(0);
  }
}

ScriptStatus SelectComponent(ScriptContext&, ScriptState& state) {
  Select(state, state.PopInt(), -1);
  return kContinue;
}

ScriptStatus SelectComponentChild(ScriptContext&, ScriptState& state) {
  const int32_t childIndex = state.PopInt();
  const int32_t uid = state.PopInt();
  // Passed on, -1 would select the parent itself. It is answered with 0 instead, and the current
  // selection stays as it was.
  if (childIndex == -1) {
    state.PushInt(0);
  } else {
    Select(state, uid, childIndex);
  }
  return kContinue;
}

ScriptStatus GetComponentServerValue(ScriptContext&, ScriptState& state) {
  SharedRef<Component> component;
  // The status is ignored because the reference alone decides. A missing component reads as 0,
  // which the script can't tell from a stored 0.
  Lookup(state.PopInt(), -1, component);
  state.PushInt(component ? component->serverValue : 0);
  return kContinue;
}

ScriptStatus GetComponentName(ScriptContext&, ScriptState& state) {
  SharedRef<Component> component;
  Lookup(state.PopInt(), -1, component);
  PushText(state, component ? std::string_view(component->name) : std::string_view());
  return kContinue;
}

ScriptStatus GetInterfaceComponentCount(ScriptContext&, ScriptState& state) {
  const SharedRef<Interface> found = InterfaceOf(state.PopInt());
  if (!found) return RaiseScriptError();
  state.PushInt(static_cast<int32_t>(found->components.size()));
  return kContinue;
}

ScriptStatus GetInterfaceName(ScriptContext&, ScriptState& state) {
  // Only the low 16 bits are used as the interface id. A component uid passed here would therefore
  // be read by its component index, not by its interface.
  const SharedRef<Interface> found = InterfaceOf(state.PopInt() & 0xFFFF);
  std::string_view name = found ? std::string_view(found->name) : std::string_view();
  // Only the part before the first colon is pushed: "panel:main" gives "panel". Without a colon,
  // find returns npos and substr keeps the whole name; an empty name stays empty.
  PushText(state, name.substr(0, name.find(':')));
  return kContinue;
}

ScriptStatus GetComponentChildCount(ScriptContext&, ScriptState& state) {
  SharedRef<Component> component;
  Lookup(state.PopInt(), -1, component);
  int32_t count = 0;
  if (const LayerComponent* layer = AsLayer(component.get())) {
    // The charge covers the whole list before the walk, an upper bound, since the loop may stop
    // early.
    state.ChargeElements(layer->listC.size());
    // Counts the unbroken run from index 0, not every child: with children at 0, 1 and 3 the
    // result is 2.
    while (static_cast<size_t>(count) < layer->listC.size() && layer->listC[count].component) {
      ++count;
    }
  }
  state.PushInt(count);
  return kContinue;
}

ScriptStatus DeleteAllComponentChildren(ScriptContext&, ScriptState& state) {
  SharedRef<Component> component;
  Lookup(state.PopInt(), -1, component);
  if (LayerComponent* layer = AsLayer(component.get())) {
    // Every child is released (and, when the last reference, destroyed).
    state.ChargeLookups(layer->listC.size() + layer->listD.size());
    // Both lists hold entries that refer to the children, so both must be emptied; clearing one
    // alone would keep them alive through the other. A child that a binding still refers to also
    // outlives this.
    layer->listC.clear();
    layer->listD.clear();
  }
  return kContinue;
}

ScriptStatus DeleteActiveChildComponent(ScriptContext&, ScriptState& state) {
  // Taken by value so that the reference to the child below stays valid through the deletion, even
  // once the lists let go of it.
  const ComponentBinding binding = ChosenBinding(state);
  // Only a child built at run time has a child index; a component without one can't be deleted
  // this way.
  if (!binding.component || binding.component->childIndex == Component::kNone16) return RaiseScriptError();
  const Component& child = *binding.component;
  SharedRef<Component> parent;
  // A created child carries its layer's component index, so looking up its uid with -1 yields the
  // layer that holds it.
  Lookup(child.Uid(), -1, parent);
  if (LayerComponent* layer = AsLayer(parent.get())) {
    // The drawing order is searched for the child.
    state.ChargeElements(layer->listD.size());
    layer->DeleteChildAt(child.childIndex);
  }
  return kContinue;
}

// Builds a child in a layer, replacing one already at that index, and makes it the chosen
// component so that the following active instructions can set it up. The early returns leave the
// previous selection in place.
ScriptStatus CreateChildComponent(ScriptContext&, ScriptState& state) {
  const int32_t childIndex = state.PopInt();
  const int32_t type = state.PopInt();
  const int32_t parentUid = state.PopInt();
  const SharedRef<Interface> owner = InterfaceOf(InterfaceIdOf(parentUid));
  // The test uses the same low byte that is later passed to CreateComponent, so 256 is refused
  // just like 0. Type 0 is the layer type required of the parent below, so layers can't be created
  // as children.
  if (!owner || (type & 0xFF) == 0) return RaiseScriptError();
  const uint32_t parentIndex = static_cast<uint32_t>(parentUid) & 0xFFFF;
  LayerComponent* parent =
      parentIndex < owner->components.size() ? AsLayer(owner->components[parentIndex].component.get()) : nullptr;
  // A parent that is absent or not a plain layer makes the instruction do nothing, without an
  // error.
  if (parent == nullptr || parent->type != 0) return kContinue;
  // Child indexes are 16-bit, 65535 meaning none.
  if (childIndex < 0 || childIndex >= Component::kNone16) return RaiseScriptError();
  state.ChargeElements(parent->listD.size());
  // The old child goes before the new one is made, so if creation then fails the index has already
  // lost its former child.
  parent->DeleteChildAt(childIndex);
  SharedRef<Component> made = CreateComponent(parent->owner, static_cast<uint8_t>(type), 0);
  if (!made) return RaiseScriptError();
  made->interfaceId = static_cast<uint16_t>(owner->id);
  // The child takes the layer's component index as its own, so its uid leads to the layer and
  // childIndex tells it from its siblings. parentIndex gets the same value, which lets the layer
  // queries answer with that layer.
  made->componentIndex = static_cast<uint16_t>(parentIndex);
  made->parentIndex = static_cast<uint16_t>(parentIndex);
  made->childIndex = static_cast<uint16_t>(childIndex);
  ChildList& children = parent->listC;
  const size_t count = children.size();
  // Reserving on the first child avoids repeated reallocation while a script adds children one by
  // one.
  if (count == 0 && children.capacity() < 50) children.reserve(50);
  const ChildEntry entry{made->hidden, made};
  // An index equal to the count appends, a smaller one overwrites: with 4 children, 4 appends and
  // 2 replaces the third.
  if (static_cast<size_t>(childIndex) == count) {
    children.push_back(entry);
    // The drawing order is extended only when it already has entries; an empty one stays empty.
    if (!parent->listD.empty()) parent->listD.push_back(entry);
  } else if (static_cast<size_t>(childIndex) < count) {
    children[childIndex] = entry;
    if (!parent->listD.empty() && static_cast<size_t>(childIndex) < parent->listD.size()) {
      parent->listD[childIndex] = entry;
    }
  }
  ComponentBinding& binding = ChosenBinding(state);
  binding.component = made;
  binding.owner = owner;
  return kContinue;
}

// --- Options, focus, continue and open interfaces --------------------------------

void Invoke(const SharedRef<Component>& component, int32_t uid, int32_t childIndex, int32_t option) {
  // Using an option needs the manager itself; with only a set registered, the component may be
  // found but nothing happens.
  InterfaceManager* manager = ScriptInterfaceManager();
  if (manager == nullptr || !component) return;
  // Static, so the pointer handed to the manager stays valid after this call returns.
  static const std::string kNoText;
  manager->RunComponentOption(component, uid, childIndex, option, &kNoText);
}

// One instance exists per fixed option number. It passes on the uid and child index exactly as the
// script gave them, and quietly does nothing if the component isn't ready.
template <int32_t Option>
ScriptStatus InvokeComponentOptionN(ScriptContext&, ScriptState& state) {
  const int32_t childIndex = state.PopInt();
  const int32_t uid = state.PopInt();
  SharedRef<Component> component;
  if (Lookup(uid, childIndex, component) == InterfaceStatus::Ready) Invoke(component, uid, childIndex, Option);
  return kContinue;
}

// The component must not be null, since it is read before Invoke makes its own check. The uid and
// child index come from the component, with -1 for one that isn't a child.
void InvokeOwn(const SharedRef<Component>& component, int32_t option) {
  const uint16_t child = component->childIndex;
  Invoke(component, component->Uid(), child == Component::kNone16 ? -1 : child, option);
}

ScriptStatus InvokeComponentOption(ScriptContext&, ScriptState& state) {
  const int32_t option = state.PopInt();
  // Options run from 1 to 10. The range is tested before the binding, so a bad option is an error
  // whatever is selected.
  if (option < 1 || option > 10) return RaiseScriptError();
  const ComponentBinding binding = ChosenBinding(state);
  if (!binding.component) return RaiseScriptError();
  InvokeOwn(binding.component, option);
  return kContinue;
}

ScriptStatus InvokeComponentOptionByUid(ScriptContext&, ScriptState& state) {
  const int32_t option = state.PopInt();
  const int32_t childIndex = state.PopInt();
  const int32_t uid = state.PopInt();
  if (option < 1 || option > 10) return RaiseScriptError();
  SharedRef<Component> component;
  // Unlike the fixed-option forms, this one raises an error when the component is missing or
  // pending.
  if (Lookup(uid, childIndex, component) != InterfaceStatus::Ready || !component) return RaiseScriptError();
  InvokeOwn(component, option);
  return kContinue;
}

ScriptStatus SetFocusedComponent(ScriptContext&, ScriptState& state) {
  const int32_t childIndex = state.PopInt();
  const int32_t uid = state.PopInt();
  SharedRef<Component> component;
  InterfaceManager* manager = ScriptInterfaceManager();
  if (manager == nullptr || Lookup(uid, childIndex, component) != InterfaceStatus::Ready || !component) {
    return kContinue;
  }
  // The hook has to run before SelectComponent, while the earlier selection is still the active
  // one.
  if (manager->SelectionActive()) manager->RunFocusedComponentHook();
  manager->SelectComponent(component, &component->opBase);
  return kContinue;
}

ScriptStatus SendComponentContinue(ScriptContext&, ScriptState& state) {
  const ComponentBinding binding = ChosenBinding(state);
  InterfaceManager* manager = ScriptInterfaceManager();
  // This comes before the binding test, so while a continue component is held the instruction is
  // ignored even with nothing selected.
  if (manager == nullptr || manager->HoldsContinueComponent()) return kContinue;
  if (!binding.component) return RaiseScriptError();
  manager->SendComponentContinue(binding.component);
  return kContinue;
}

ScriptStatus SendComponentContinueByUid(ScriptContext&, ScriptState& state) {
  SharedRef<Component> component;
  Lookup(state.PopInt(), -1, component);
  InterfaceManager* manager = ScriptInterfaceManager();
  if (manager != nullptr && component) manager->SendComponentContinue(component);
  return kContinue;
}

ScriptStatus CloseModalSubInterfaces(ScriptContext&, ScriptState&) {
  if (InterfaceManager* manager = ScriptInterfaceManager()) manager->CloseModalSubInterfaces();
  return kContinue;
}

ScriptStatus GetTopLevelInterface(ScriptContext&, ScriptState& state) {
  InterfaceManager* manager = ScriptInterfaceManager();
  state.PushInt(manager != nullptr ? manager->TopLevelId() : -1);
  return kContinue;
}

ScriptStatus GetOpenInterfaceCount(ScriptContext&, ScriptState& state) {
  InterfaceManager* manager = ScriptInterfaceManager();
  int32_t count = 0;
  if (manager != nullptr) {
    // The top level interface counts as one when present. The total must agree with the numbering
    // in GetOpenInterface, so that a script can loop from 0 to count - 1.
    count = (manager->TopLevelId() != -1 ? 1 : 0) + static_cast<int32_t>(manager->OpenSubInterfaceIds().size());
  }
  state.PushInt(count);
  return kContinue;
}

ScriptStatus GetOpenInterface(ScriptContext&, ScriptState& state) {
  int32_t n = state.PopInt();
  int32_t id = -1;
  if (InterfaceManager* manager = ScriptInterfaceManager(); manager != nullptr && n >= 0) {
    // The top level interface, when there is one, takes number 0 and shifts the sub-interfaces up
    // by one. With top level 10 and sub-interfaces 20 and 30, 0 gives 10, 1 gives 20, 2 gives 30
    // and 3 gives -1; without a top level, 0 gives 20.
    if (manager->TopLevelId() != -1) {
      if (n == 0) id = manager->TopLevelId();
      --n;
    }
    const std::vector<int32_t> open = manager->OpenSubInterfaceIds();
    if (id == -1 && n >= 0 && static_cast<size_t>(n) < open.size()) id = open[n];
  }
  state.PushInt(id);
  return kContinue;
}

// The member pointer picks which two-value array of the manager is written, so one body serves
// several instructions. The values are stored in the order the script pushed them; without a
// manager they are popped and dropped.
template <int32_t (InterfaceManager::*Pair)[2]>
ScriptStatus SetManagerPair(ScriptContext&, ScriptState& state) {
  const int32_t second = state.PopInt();
  const int32_t first = state.PopInt();
  if (InterfaceManager* manager = ScriptInterfaceManager()) {
    (manager->*Pair)[0] = first;
    (manager->*Pair)[1] = second;
  }
  return kContinue;
}

}  // namespace

// The handlers have internal linkage, so code elsewhere reaches them only through the table filled
// here; a new handler has no effect until it is added.
void RegisterComponentTreeOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetComponentLayer, &GetComponentLayer);
  table.Register(ScriptOp::GetComponentLayerByUid, &GetComponentLayerByUid);
  table.Register(ScriptOp::GetComponentChildIndex, &GetComponentChildIndex);
  table.Register(ScriptOp::SelectComponent, &SelectComponent);
  table.Register(ScriptOp::SelectComponentChild, &SelectComponentChild);
  table.Register(ScriptOp::GetComponentServerValue, &GetComponentServerValue);
  table.Register(ScriptOp::GetComponentName, &GetComponentName);
  table.Register(ScriptOp::GetInterfaceComponentCount, &GetInterfaceComponentCount);
  table.Register(ScriptOp::GetInterfaceName, &GetInterfaceName);
  table.Register(ScriptOp::GetComponentChildCount, &GetComponentChildCount);
  table.Register(ScriptOp::DeleteAllComponentChildren, &DeleteAllComponentChildren);
  table.Register(ScriptOp::DeleteActiveChildComponent, &DeleteActiveChildComponent);
  table.Register(ScriptOp::CreateChildComponent, &CreateChildComponent);
  // The template argument must match the number in the opcode's name, because a mismatch would
  // still compile and run another option.
  table.Register(ScriptOp::InvokeComponentOption1, &InvokeComponentOptionN<1>);
  table.Register(ScriptOp::InvokeComponentOption2, &InvokeComponentOptionN<2>);
  table.Register(ScriptOp::InvokeComponentOption3, &InvokeComponentOptionN<3>);
  table.Register(ScriptOp::InvokeComponentOption4, &InvokeComponentOptionN<4>);
  table.Register(ScriptOp::InvokeComponentOption5, &InvokeComponentOptionN<5>);
  table.Register(ScriptOp::InvokeComponentOption6, &InvokeComponentOptionN<6>);
  table.Register(ScriptOp::InvokeComponentOption7, &InvokeComponentOptionN<7>);
  table.Register(ScriptOp::InvokeComponentOption8, &InvokeComponentOptionN<8>);
  table.Register(ScriptOp::InvokeComponentOption9, &InvokeComponentOptionN<9>);
  table.Register(ScriptOp::InvokeComponentOption10, &InvokeComponentOptionN<10>);
  table.Register(ScriptOp::InvokeComponentOption, &InvokeComponentOption);
  table.Register(ScriptOp::InvokeComponentOptionByUid, &InvokeComponentOptionByUid);
  table.Register(ScriptOp::SetFocusedComponent, &SetFocusedComponent);
  table.Register(ScriptOp::SendComponentContinue, &SendComponentContinue);
  table.Register(ScriptOp::SendComponentContinueByUid, &SendComponentContinueByUid);
  table.Register(ScriptOp::CloseModalSubInterfaces, &CloseModalSubInterfaces);
  table.Register(ScriptOp::GetTopLevelInterface, &GetTopLevelInterface);
  table.Register(ScriptOp::GetOpenInterfaceCount, &GetOpenInterfaceCount);
  table.Register(ScriptOp::GetOpenInterface, &GetOpenInterface);
  table.Register(ScriptOp::SetInterfaceValuePair, &SetManagerPair<&InterfaceManager::interfaceValuePair>);
  table.Register(ScriptOp::SetOptionDefaultPair, &SetManagerPair<&InterfaceManager::optionDefaultPair>);
}

}  // namespace hlx
