/*
 * Decodes groups of component records into interface trees and keeps them by id. Lookups by
 * component or child go through InterfaceSet::Get, so a lookup can trigger a decode: on a miss,
 * Get fetches the files, DecodeInterface runs DecodeComponent on each non-empty one, and children
 * are linked to their containers once all files are read. A record is a plain byte sequence
 * without field tags, so the order of the reads is the format itself. List entries carry their own
 * hidden state next to a shared component reference, which is why a change of visibility has to
 * visit several lists.
 */
#include "interface/InterfaceSet.h"

#include <cstring>
#include <map>

#include "core/buffer/ByteBuffer.h"
#include "core/memory/FixedPool.h"
#include "core/text/String.h"
#include "interface/ComponentClasses.h"

namespace hlx {

namespace {

constexpr int32_t kInterfacePoolSlots = 128;
using InterfacePool = FixedPool<Interface, kInterfacePoolSlots>;

// Hook kinds in the order their records stand in the file.
constexpr uint8_t kHookRecordOrder[] = {36, 4, 6, 16, 15, 18, 19, 20, 37, 38, 39, 5, 0, 1, 2, 3, 7, 8, 9, 21, 22};
// Equals 0x7F << 11. A mask with one of these seven bits set means that three more 16-bit values
// follow the target verb in the record.
constexpr uint32_t kTargetBlockMask = 0x3F800;  // event-mask bits 11 to 17

std::string ReadRecordText(ByteBuffer& buffer) {
  String text;
  buffer.ReadGameString(text);
  return std::string(text.View());
}

// Strips spaces and tabs only. For a text of nothing but blanks, `first` runs up to `last` and the
// result is empty.
std::string TrimOption(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
  return text.substr(first, last - first);
}

// The high byte is read in a statement of its own because the operands of | have no fixed
// evaluation order. A byte 0x01 followed by the 16-bit value 0x0203 gives 0x010203, and the result
// is never negative.
int32_t ReadUInt24(ByteBuffer& buffer) {
  const int32_t high = buffer.ReadUInt8();
  return high << 16 | buffer.ReadUInt16();
}

// A count of 0 leaves the list empty, which ChangeLogHooks takes as "any id". A count of 3 needs
// 12 more bytes; with 9 left the buffer is marked failed and DecodeComponent drops the whole
// record.
void ReadTriggerList(ByteBuffer& buffer, std::vector<int32_t>& list) {
  const uint8_t count = buffer.ReadUInt8();
  if (count == 0) return;
  if (buffer.Readable() < int64_t{count} * 4) {  // checked before the list grows
    buffer.MarkFailed();
    return;
  }
  list.resize(count);
  for (uint8_t i = 0; i < count; ++i) list[i] = static_cast<int32_t>(buffer.ReadUInt32());
}

// Whether `candidate` is the component at `index` or one of its ancestors.
bool IsAncestorOrSelf(const Interface& target, const Component& candidate, uint16_t index) {
  // A parent chain without a repeat visits at most as many components as the table holds, so a
  // walk that outlasts the table is going round in a loop. If 3 names 5 as its parent and 5 names
  // 3, both links are refused and the two stay reachable through the table only.
  for (size_t steps = 0; steps <= target.components.size(); ++steps) {
    if (index >= target.components.size()) return false;
    const Component* at = target.components[index].component.get();
    if (at == nullptr) return false;
    if (at == &candidate) return true;
    if (at->parentIndex == Component::kNone16) return false;
    index = at->parentIndex;
  }
  return true;  // a loop among the ancestors
}

}  // namespace

InterfaceSet::InterfaceSet(const InterfaceDataSource* source, ComponentFactory factory)
    : source_(source), factory_(std::move(factory)) {
  interfaces_.max_load_factor(1.0f);
}

// Fields must be consumed even when their value is not kept, or all later ones would be read from
// the wrong place. The failure flag is tested at a few points only; values read in between may be
// meaningless until the test after the trigger lists decides whether the component is returned.
SharedRef<Component> DecodeComponent(ByteBuffer& buffer, InterfaceSet* set, const ComponentFactory& factory) {
  // 1-4: version, type, name, kind; the factory makes the object.
  const uint8_t versionByte = buffer.ReadUInt8();
  // Records of version -1 lack the mouse-over cursor, both parameter lists and the hook of kind
  // 39, and their flag byte says nothing about mouseOpaque. Each of these is skipped below by a
  // test on the version.
  const int32_t version = versionByte == 255 ? -1 : versionByte;
  const uint8_t typeByte = buffer.ReadUInt8();
  std::string name;
  // The top bit of the type byte announces a name and the low seven bits are the type: 0x83 is
  // type 3 with a name.
  if ((typeByte & 0x80) != 0) name = ReadRecordText(buffer);
  const uint16_t kind = buffer.ReadUInt16();
  if (buffer.Failed()) return {};
  // A type that makes no component has no known layout for its own fields,
  // so the record cannot be read past them: it fails as a whole.
  SharedRef<Component> made = factory ? factory(set, typeByte & 0x7F, kind) : SharedRef<Component>();
  if (!made) return {};
  Component& c = *made;
  c.name = std::move(name);

  // 5-12: layout and flags.
  c.baseX = static_cast<int16_t>(buffer.ReadUInt16());
  c.baseY = static_cast<int16_t>(buffer.ReadUInt16());
  // Sizes stay unsigned while the two positions before them are signed: 0xFFFF is -1 as a position
  // and 65535 as a size.
  c.baseWidth = buffer.ReadUInt16();
  c.baseHeight = buffer.ReadUInt16();
  c.widthMode = buffer.ReadUInt8();
  c.heightMode = buffer.ReadUInt8();
  c.xMode = buffer.ReadUInt8();
  c.yMode = buffer.ReadUInt8();
  // Mode 4 on either axis puts both aspect values into the record, so they are read together or
  // not at all.
  if (c.widthMode == 4 || c.heightMode == 4) {
    c.aspectWidth = buffer.ReadUInt16();
    c.aspectHeight = buffer.ReadUInt16();
  }
  c.parentIndex = buffer.ReadUInt16();
  const uint8_t flags = buffer.ReadUInt8();
  c.hidden = flags & 1;
  if (version != -1) c.mouseOpaque = (flags >> 1) & 1;

  // 13: the class's own fields.
  if (buffer.Failed() || !c.DecodeExtra(buffer, version)) return {};

  // 14-15: event mask and key bindings.
  const int32_t mask = ReadUInt24(buffer);
  auto bindings = std::make_unique<KeyBindingRecord>();
  bool anyKey = false;
  // A zero byte ends the list. Otherwise the high four bits are the slot number counted from 1,
  // and the low four are the top of a 12-bit interval: bytes 0x35 and 0x20 mean slot index 2 and
  // interval 0x520, which is 1312.
  for (uint8_t s = buffer.ReadUInt8(); s != 0 && !buffer.Failed(); s = buffer.ReadUInt8()) {
    const uint8_t t = buffer.ReadUInt8();
    const int32_t slot = (s >> 4) - 1;
    int32_t interval = (s & 0x0F) << 8 | t;
    if (interval == 0xFFF) interval = -1;
    // Both bytes are sign-extended, so 0x80 and above become negative. KeyBindings ignores keys of
    // 0 or less.
    const int32_t key = static_cast<int8_t>(buffer.ReadUInt8());
    const int32_t modifier = static_cast<int8_t>(buffer.ReadUInt8());
    // Slot numbers outside 1 to 11 name no slot: the record is rejected.
    if (slot < 0 || slot >= KeyBindingRecord::kSlotCount) return {};
    KeyBindingRecord::Slot& target = bindings->slots[slot];
    // A slot may occur more than once in the record. Its keys and modifiers grow in step, since
    // KeyBindings looks up a modifier by the index of its key, while the interval of the last
    // occurrence stays.
    target.keys.push_back(key);
    target.modifiers.push_back(modifier);
    target.repeatInterval = interval;
    anyKey = anyKey || key != 0;
  }
  // Bindings whose keys are all 0 are dropped. This matters beyond memory: a non-null keyBindings
  // makes the tree pass process a component even when its clip is empty.
  if (anyKey) {
    bindings->installed = 1;
    c.keyBindings = std::move(bindings);
  }

  // 16-19: options.
  c.opBase = ReadRecordText(buffer);
  // Two counts share the byte: 0x23 means 3 options and 2 cursor pairs.
  const uint8_t counts = buffer.ReadUInt8();
  const int32_t optionCount = counts & 0x0F;
  const int32_t cursorPairs = counts >> 4;
  if (optionCount > 0) {
    c.ops.resize(optionCount);
    for (int32_t i = 0; i < optionCount && !buffer.Failed(); ++i) c.ops[i] = TrimOption(ReadRecordText(buffer));
  }
  if (cursorPairs > 0) {
    const uint8_t first = buffer.ReadUInt8();
    const uint16_t firstValue = buffer.ReadUInt16();
    // The array reaches just up to the index given, with -1 for options without a cursor: index 2
    // with value 40 gives {-1, -1, 40}.
    c.opCursors.assign(first + 1, -1);
    c.opCursors[first] = firstValue;
    if (cursorPairs >= 2) {
      const uint8_t second = buffer.ReadUInt8();
      const uint16_t secondValue = buffer.ReadUInt16();
      // A second index beyond the array grows it rather than writing past it.
      if (second >= c.opCursors.size()) c.opCursors.resize(second + 1, -1);
      c.opCursors[second] = secondValue;
    }
  }

  // 20-24: option text, drag, target verb, target block, mouse-over cursor.
  c.eventOpText = ReadRecordText(buffer);
  c.dragDeadZone = buffer.ReadUInt8();
  c.dragDeadTime = buffer.ReadUInt8();
  c.dragMode = buffer.ReadUInt8();
  c.targetVerb = ReadRecordText(buffer);
  bool firstPresent = false;
  uint16_t firstValue = 0xFFFF;
  // The three values exist in the record only under these mask bits. A first value of 0xFFFF
  // stands for "none", the same as a missing block.
  if ((mask & kTargetBlockMask) != 0) {
    firstValue = buffer.ReadUInt16();
    c.targetValue = buffer.ReadUInt16();
    c.targetCursor = buffer.ReadUInt16();
    firstPresent = firstValue != 0xFFFF;
  }
  if (version != -1) c.mouseOverCursor = buffer.ReadUInt16();
  // With an empty mask and no first value the component keeps the event settings it was made with.
  if (mask != 0 || firstPresent) {
    c.eventMask = mask;
    c.eventParam = firstPresent ? firstValue : -1;
  }

  // 25-26: parameters, integers first.
  if (version != -1) {
    const uint8_t intCount = buffer.ReadUInt8();
    for (uint8_t i = 0; i < intCount && !buffer.Failed(); ++i) {
      ComponentParam param;
      param.key = ReadUInt24(buffer);
      param.intValue = static_cast<int32_t>(buffer.ReadUInt32());
      // A parameter cut off by the end of the record is not stored.
      if (!buffer.Failed()) c.SetParam(param);
    }
    const uint8_t stringCount = buffer.ReadUInt8();
    for (uint8_t i = 0; i < stringCount && !buffer.Failed(); ++i) {
      ComponentParam param;
      param.key = ReadUInt24(buffer);
      param.isString = true;
      // A leading byte of 0 announces the text. With any other value the parameter is stored as a
      // string with empty text, and nothing more is read for it.
      if (buffer.ReadUInt8() == 0) param.text = ReadRecordText(buffer);
      if (!buffer.Failed()) c.SetParam(param);
    }
  }

  // 27-28: hooks and trigger lists.
  auto hooks = std::make_unique<ComponentHooks>();
  bool anyHook = false;
  for (uint8_t hookKind : kHookRecordOrder) {
    if (hookKind == 39 && version == -1) continue;
    // ReadHook stands on the left of || on purpose: the other way round, the first hook found
    // would stop the remaining records from being read and shift everything after them.
    anyHook = ComponentHooks::ReadHook(hookKind, *hooks, buffer) || anyHook;
  }
  // The lists belong to hook kinds 18 to 22 in that order. They are in the record whether or not a
  // hook is, so they are read before anyHook decides if they are kept.
  for (int32_t i = 0; i < 5; ++i) ReadTriggerList(buffer, hooks->triggerLists[i]);
  if (buffer.Failed()) return {};
  if (anyHook) {
    if (c.hooks != nullptr) c.hooks->Clear();
    c.hooks = std::move(hooks);
  } else {
    hooks->Clear();
  }
  return made;
}

// Clears what the target held before, so an Interface can be filled again. Decoding a file and
// linking it are separate steps, because a parent may come later in the files than its child.
void DecodeInterface(Interface& target, InterfaceSet* set, int32_t id, uint8_t flag,
                     const std::vector<std::vector<uint8_t>>& files, const ComponentFactory& factory) {
  target.id = id;
  target.flag = flag;
  target.name.clear();
  target.components.clear();
  target.roots.clear();
  target.secondRoots.clear();
  // The table has one entry per file from the start, hidden and empty, so a file that fails leaves
  // its entry as a hole and the indices of the others do not move.
  target.components.assign(files.size(), ChildEntry{1, {}});
  // Children wait here until every file is read, so that a child whose file
  // precedes its parent's still lands in the parent's list, in file order.
  std::map<uint16_t, ChildList> byParent;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::vector<uint8_t>& file = files[i];
    if (file.empty()) continue;
    ByteBuffer buffer;
    buffer.Assign(file.data(), file.size());
    SharedRef<Component> component = DecodeComponent(buffer, set, factory);
    if (!component) continue;
    component->interfaceId = id == -1 ? Component::kNone16 : static_cast<uint16_t>(id);
    component->componentIndex = static_cast<uint16_t>(i);
    // Component names are written "interface:component": the interface
    // takes its name from the first named one.
    if (target.name.empty() && !component->name.empty()) target.name = component->name;
    // The table and the list of roots or children each get a copy of this entry. The component is
    // shared between them but the hidden byte is not.
    const ChildEntry entry{component->hidden, component};
    if (component->parentIndex == Component::kNone16) {
      target.roots.push_back(entry);
    } else {
      byParent[component->parentIndex].push_back(entry);
    }
    target.components[i] = entry;
  }
  for (auto& [parentIndex, children] : byParent) {
    // A parent index that names no decoded container drops its children.
    if (parentIndex >= target.components.size()) continue;
    Component* parent = target.components[parentIndex].component.get();
    if (parent == nullptr || !parent->IsContainer()) continue;
    // The cast rests on the IsContainer test just before it: a component that answers true there
    // must be a LayerComponent.
    auto* layer = static_cast<LayerComponent*>(parent);
    for (ChildEntry& child : children) {
      // A child that is its parent's ancestor would make the tree a loop
      // (and a reference cycle): such a link is not made.
      if (IsAncestorOrSelf(target, *child.component, parentIndex)) continue;
      layer->listA.push_back(std::move(child));
    }
  }
}

// The id alone is the key, so `flag` counts only on the call that decodes. A later call with
// another flag gets the interface with the first one.
InterfaceStatus InterfaceSet::Get(int32_t id, SharedRef<Interface>& out, uint8_t flag) {
  auto it = interfaces_.find(id);
  if (it != interfaces_.end()) {
    out = it->second;
    return InterfaceStatus::Ready;
  }
  const std::vector<std::vector<uint8_t>>* files = source_ != nullptr ? source_->InterfaceFiles(id) : nullptr;
  if (files == nullptr || files->empty()) {
    out.Reset();
    return InterfaceStatus::Failed;
  }
  SharedRef<Interface> decoded = InterfacePool::Acquire();
  if (decoded) DecodeInterface(*decoded, this, id, flag, *files, factory_);
  interfaces_[id] = decoded;
  out = decoded;
  return InterfaceStatus::Ready;
}

// The high 16 bits of a uid are the interface and the low 16 the component: 0x000A0003 is
// component 3 of interface 10. The shift is done unsigned so that a set top bit does not spread
// into the id. Ready speaks for the interface only; `out` is still empty for a hole or an index
// past the table, so callers must test it.
InterfaceStatus InterfaceSet::GetComponent(int32_t uid, SharedRef<Component>& out) {
  out.Reset();
  if (uid == -1) return InterfaceStatus::Failed;
  SharedRef<Interface> found;
  const InterfaceStatus status = Get(static_cast<int32_t>(static_cast<uint32_t>(uid) >> 16), found);
  if (found) {
    const uint32_t index = static_cast<uint32_t>(uid) & 0xFFFF;
    // An index beyond the table answers an empty reference.
    if (index < found->components.size()) out = found->components[index].component;
  }
  return status;
}

// Run-time children are found by their position in listC. Unlike GetComponent, an empty entry or
// an index past the end answers Failed here, so Ready always comes with a child.
InterfaceStatus InterfaceSet::GetChild(int32_t uid, int32_t childIndex, SharedRef<Component>& out) {
  out.Reset();
  if (uid == -1) return InterfaceStatus::Failed;
  SharedRef<Component> parent;
  const InterfaceStatus status = GetComponent(uid, parent);
  if (status == InterfaceStatus::Failed || !parent || !parent->IsContainer() || childIndex < 0) {
    return InterfaceStatus::Failed;
  }
  const auto* layer = static_cast<const LayerComponent*>(parent.get());
  if (layer->listC.size() < static_cast<size_t>(childIndex) + 1) return InterfaceStatus::Failed;
  const SharedRef<Component>& child = layer->listC[childIndex].component;
  if (!child) return InterfaceStatus::Failed;
  out = child;
  return InterfaceStatus::Ready;
}

InterfaceStatus InterfaceSet::GetComponentOrChild(int32_t uid, int32_t childIndex, SharedRef<Component>& out) {
  if (childIndex != -1) return GetChild(uid, childIndex, out);
  return GetComponent(uid, out);
}

void InterfaceSet::Unload(int32_t id) { interfaces_.erase(id); }

// The hidden byte lives in list entries, so one change has to reach each copy: for a component,
// the table plus the two root lists or its parent's listA and listB; for a run-time child, the
// container's listC and listD.
void Interface::SetComponentHidden(int32_t componentIndex, int32_t childIndex, uint8_t state) {
  if (componentIndex < 0 || static_cast<size_t>(componentIndex) >= components.size()) return;
  ChildEntry& own = components[componentIndex];
  auto markFirst = [](ChildList& list, auto matches, uint8_t value) {
    for (ChildEntry& entry : list) {
      if (entry.component && matches(*entry.component)) {
        entry.hidden = value;
        return;
      }
    }
  };
  if (childIndex == -1) {
    own.hidden = state;
    if (!own.component) return;
    const uint16_t parent = own.component->parentIndex;
    auto byIndex = [componentIndex](const Component& c) { return c.componentIndex == componentIndex; };
    if (parent == Component::kNone16) {
      markFirst(roots, byIndex, state);
      markFirst(secondRoots, byIndex, state);
    } else if (parent < components.size() && components[parent].component &&
               components[parent].component->IsContainer()) {
      auto* layer = static_cast<LayerComponent*>(components[parent].component.get());
      markFirst(layer->listA, byIndex, state);
      markFirst(layer->listB, byIndex, state);
    }
    return;
  }
  if (!own.component || !own.component->IsContainer()) return;
  auto* layer = static_cast<LayerComponent*>(own.component.get());
  auto byChild = [childIndex](const Component& c) { return c.childIndex == childIndex; };
  for (ChildList* list : {&layer->listC, &layer->listD}) {
    // Tries the position equal to the child index first, and searches the list only if another
    // child stands there. A negative index becomes a huge size_t, fails the bounds test and then
    // matches nothing in the search.
    if (static_cast<size_t>(childIndex) < list->size() && (*list)[childIndex].component &&
        (*list)[childIndex].component->childIndex == childIndex) {
      (*list)[childIndex].hidden = state;
    } else {
      markFirst(*list, byChild, state);
    }
  }
}

}  // namespace hlx
