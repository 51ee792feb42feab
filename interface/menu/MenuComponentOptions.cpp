// The options of an interface component and the use-on-component action.
#include "interface/Component.h"
#include "interface/InterfaceManager.h"
#include "interface/menu/MiniMenu.h"

namespace hlx {
namespace {

// Turns one interface component into mini-menu entries and carries out the use of a selected thing
// on a component. AddComponentOptions adds its entries in a fixed order, each gated by the
// component's event flags or option texts, and gives them all the same child, uid and key. When
// the use-on entry is run, UseOnComponent looks the component up again from the uid and child kept
// in that entry, runs its hook and then sends the bytes that UseOnComponentPayload lays out.
constexpr int32_t kUseOnComponentOpcode = 13;
constexpr int32_t kUseOnHook = 39;
constexpr int32_t kOptionHook = 38;

// Packs the interface id into the high 16 bits and the component index into the low 16: interface
// 2, component 5 gives 0x00020005. A component without an index has no uid and yields -1.
int32_t Uid(const Component& c) {
  if (c.componentIndex == Component::kNone16) return -1;
  const uint32_t high = c.interfaceId == Component::kNone16 ? 0xFFFFu : c.interfaceId;
  return static_cast<int32_t>(high << 16 | c.componentIndex);
}

}  // namespace

// An empty result means the option is not offered; the callers skip it.
std::string MiniMenu::GetComponentOpText(const Component& component, int32_t i) const {
  if (i < 0) return std::string();
  const int32_t flags = interfaces_ != nullptr ? interfaces_->GetComponentEventFlags(component).flags : 0;
  // Option i is governed by flag bit i + 1, since bit 0 belongs to the event option. A component
  // with no hooks at all, or with an option hook, shows its texts even when the bit is clear.
  const bool enabled = ((flags >> (i + 1)) & 1) != 0 || component.hooks == nullptr ||
                       component.hooks->Find(kOptionHook) != nullptr;
  if (!enabled || static_cast<size_t>(i) >= component.ops.size()) return std::string();
  return component.ops[static_cast<size_t>(i)];
}

void MiniMenu::AddComponentOptions(const SharedRef<Component>& ref) {
  if (!ref) return;
  const Component& c = *ref;
  const int32_t uid = Uid(c);
  const int32_t child = c.childIndex == Component::kNone16 ? -1 : c.childIndex;
  // Unsigned arithmetic lets a child of -1 wrap instead of overflowing: with uid 0x00020005 the
  // key becomes 0x00020000.
  const int32_t key = static_cast<int32_t>(static_cast<uint32_t>(child) * 5u + static_cast<uint32_t>(uid));
  const int32_t object = c.GetObject();
  const int32_t flags = interfaces_ != nullptr ? interfaces_->GetComponentEventFlags(c).flags : 0;
  // 1. Icons of the item shown.
  std::vector<int32_t> icons;
  if (object > 0) icons = ResolveOptionIcons(host_.ItemIcons(object));
  // 2. Selection mode: use the selected thing on this component.
  const MenuSelection s = host_.Selection();
  // Both sides must agree: the component accepts being a target and the selection may target
  // components.
  if (s.active && (flags & 0x400000) != 0 && (s.targetMask & 0x20) != 0) {
    bool pass = true;
    if (s.targetParam != -1) {
      const KeyValueDefinition* rule = host_.TargetRule(s.targetParam);
      if (rule != nullptr) {
        const ComponentParam* param = c.FindParam(s.targetParam);
        // A rule narrows the targets to components whose own integer parameter differs from the
        // rule's default. A missing or string parameter refuses the entry, while a missing rule
        // leaves it allowed.
        pass = param != nullptr && !param->isString && param->intValue != rule->defaultValue;
      }
    }
    if (pass) {
      AddEntryEx(s.targetVerb, s.selectedName + " -> " + c.opBase, s.cursor, FindMiniMenuAction(58), {}, object, 0,
                 child, uid, key, false, false, nullptr, false, 3, ref);
    }
  }
  auto cursorOf = [&](int32_t i) {
    return static_cast<size_t>(i) < c.opCursors.size() ? c.opCursors[static_cast<size_t>(i)] : -1;
  };
  // 3. Options 10 to 6.
  for (int32_t i = 9; i >= 5; --i) {
    const std::string text = GetComponentOpText(c, i);
    if (text.empty()) continue;
    // The entry carries the option number counted from 1, so index 9 is sent on as 10. The upper
    // five options use action 1007 and the lower five action 57.
    AddEntryEx(text, c.opBase, cursorOf(i), FindMiniMenuAction(1007), {}, object, i + 1, child, uid, key, false,
               false, &icons, false, 3, ref);
  }
  // 4. The target verb.
  const int32_t mask = (flags >> 11) & 0x7F;
  const bool blank = c.targetVerb.find_first_not_of(" \t\n\r") == std::string::npos;
  // At least one of flag bits 11 to 17 must be set, and a verb of nothing but whitespace counts as
  // absent.
  if (mask != 0 && !blank) {
    const int32_t cursor = c.targetCursor == Component::kNone16 ? -1 : c.targetCursor;
    AddEntryEx(c.targetVerb, c.opBase, cursor, FindMiniMenuAction(25), {}, object, 0, child, uid, key, false, false,
               &icons, false, 3, ref);
  }
  // 5. Options 5 to 1.
  for (int32_t i = 4; i >= 0; --i) {
    const std::string text = GetComponentOpText(c, i);
    if (text.empty()) continue;
    AddEntryEx(text, c.opBase, cursorOf(i), FindMiniMenuAction(57), {}, object, i + 1, child, uid, key, false, false,
               &icons, false, 3, ref);
  }
  // 6. The event option.
  if ((flags & 1) != 0) {
    const std::string verb = c.eventOpText.empty() ? std::string(texts_->continueWord) : c.eventOpText;
    AddEntryEx(verb, std::string(), -1, FindMiniMenuAction(30), {}, object, 0, child, uid, key, false, false, &icons,
               false, 3, ref);
  }
}

// Builds 16 bytes. The cast keeps the low eight bits, so adding 128 wraps: a selected object of
// 0x1234 becomes 12 B4. The two uids differ in byte order: 0x00020005 is written 00 05 00 02 as
// target and 00 02 00 05 as selection.
std::vector<uint8_t> MiniMenu::UseOnComponentPayload(int32_t selectedChild, int32_t selectedObject,
                                                     int32_t targetObject, int32_t targetUid, int32_t targetChild,
                                                     int32_t selectedUid) {
  const auto b = [](int32_t v) { return static_cast<uint8_t>(v); };
  const uint32_t t = static_cast<uint32_t>(targetUid);
  const uint32_t s = static_cast<uint32_t>(selectedUid);
  return {b(selectedChild + 128), b(selectedChild >> 8),
          b(selectedObject >> 8), b(selectedObject + 128),
          b(targetObject), b(targetObject >> 8),
          b(static_cast<int32_t>(t >> 8)), b(static_cast<int32_t>(t)), b(static_cast<int32_t>(t >> 24)),
          b(static_cast<int32_t>(t >> 16)),
          b(targetChild), b(targetChild >> 8),
          b(static_cast<int32_t>(s >> 24)), b(static_cast<int32_t>(s >> 16)), b(static_cast<int32_t>(s >> 8)),
          b(static_cast<int32_t>(s))};
}

void MiniMenu::UseOnComponent(const MiniMenuEntry& entry) {
  if (interfaces_ == nullptr || !interfaces_->SelectionActive()) return;
  // 1.
  SharedRef<Component> target;
  interfaces_->Set().GetComponentOrChild(entry.args[3], entry.args[2], target);
  // The component may be gone by the time the entry is chosen; then neither hook nor packet
  // follows.
  if (!target) return;
  // 2. The use-on hook, at once.
  if (target->hooks != nullptr) {
    if (const ComponentHook* hook = target->hooks->Find(kUseOnHook)) {
      SharedRef<Component> selected;
      interfaces_->Set().GetComponentOrChild(interfaces_->SelectedUid(), interfaces_->SelectedChild(), selected);
      // Without a resolvable selected component the hook is skipped, but the packet below is still
      // sent.
      if (selected) {
        HookEvent& event = interfaces_->QueueA().AppendEvent(*hook, target->TargetKey(), target);
        // Must be set before the event runs, because the scripts receive the selected component
        // through it.
        event.secondComponent = selected;
        if (HookScripts* scripts = interfaces_->Scripts()) scripts->RunHookEvent(event, kScriptLimit);
      }
    }
  }
  // 3. The packet.
  const int32_t targetChild = target->childIndex == Component::kNone16 ? 0xFFFF : target->childIndex;
  // The selection is read again here, after the hook has run. A target without a child index is
  // sent as 0xFFFF.
  host_.SendClientPacket(kUseOnComponentOpcode,
                         UseOnComponentPayload(interfaces_->SelectedChild(), interfaces_->SelectedObject(),
                                               target->GetObject(), Uid(*target), targetChild,
                                               interfaces_->SelectedUid()));
}

}  // namespace hlx
