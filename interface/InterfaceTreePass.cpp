// The tree pass, the drag and the per-frame draw walk of InterfaceManager.
#include <algorithm>

#include "interface/ComponentClasses.h"
#include "interface/ComponentClientServices.h"
#include "interface/InterfaceManager.h"

namespace hlx {

namespace {

// The left and top edges belong to the rectangle, the right and bottom ones do not, so neighbours
// never share a point: from 10 to 20, 10.0 and 19.9 are inside and 20.0 is not. An empty rectangle
// contains nothing.
bool Inside(float px, float py, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return static_cast<float>(x1) <= px && px < static_cast<float>(x2) && static_cast<float>(y1) <= py &&
         py < static_cast<float>(y2);
}

const LayerComponent* LayerOf(const Component& component) {
  return component.IsContainer() ? static_cast<const LayerComponent*>(&component) : nullptr;
}

// The overlay anchors live only while the developer overlays are shown; a
// set without services has no overlays to hide them by.
bool OverlayAnchorSkipped(const Component& c) {
  if (c.kind != kOverlayAnchorKind) return false;
  ComponentClientServices* services = c.owner != nullptr ? c.owner->services : nullptr;
  return services != nullptr && !services->OverlaysShown();
}

}  // namespace

// Walks one list and, through recursion, all that hangs below it. The origin is the screen
// position of the list's content and the clip is what its ancestors leave visible. Entries are
// visited in the order they are drawn, so a later component lies on top and may take back what
// earlier ones queued or claimed. Most hooks are only queued here. The pass also records where the
// dragged component and its bounds are, for DragStep and Draw to use.
void InterfaceManager::ProcessComponents(const SharedRef<Interface>& walked, const ChildList& list, int32_t originX,
                                         int32_t originY, int32_t clipX1, int32_t clipY1, int32_t clipX2,
                                         int32_t clipY2, float pointerX, float pointerY, bool tickFlag,
                                         int32_t depth) {
  // The limit ends the recursion if interfaces are opened inside each other in a circle. It also
  // bounds the index into walkLists_, which uses two lists per depth.
  if (depth >= kMaxDepth) return;
  // Either may be empty when nothing is dragged or the component is gone. Entries compared with
  // them below hold a component, so an empty reference never matches.
  const SharedRef<Component> boundsComponent = dragBounds_.Lock();
  const SharedRef<Component> draggedComponent = dragged_.Lock();
  for (size_t i = 0; i < list.size(); ++i) {
    const ChildEntry entry = list[i];  // the list may change under hooks; the entry keeps its component
    // 1-2. Hidden, absent, an overlay anchor while the overlays are off, or only drawn.
    if (entry.hidden != 0 || !entry.component) continue;
    const SharedRef<Component>& ref = entry.component;
    Component& c = *ref;
    if (OverlayAnchorSkipped(c)) continue;
    if (!c.IsContainer() && ref != boundsComponent && c.hooks == nullptr && !c.HasUpdate() &&
        GetComponentEventFlags(c).flags == 0) {
      continue;
    }
    // 3-4. Rectangle and clip; a line covers one more column and row.
    const int32_t x = originX + c.x;
    const int32_t y = originY + c.y;
    const int32_t right = x + c.width + (c.type == 9 ? 1 : 0);
    const int32_t bottom = y + c.height + (c.type == 9 ? 1 : 0);
    // The component's rectangle is cut to the inherited clip. A component from x 50 to 150 within
    // a clip from 80 to 120 is left with 80 to 120, and its children can get no more than that.
    const int32_t cx1 = std::max(x, clipX1);
    const int32_t cy1 = std::max(y, clipY1);
    const int32_t cx2 = std::min(right, clipX2);
    const int32_t cy2 = std::min(bottom, clipY2);
    // 5.
    if (ref == draggedComponent) {
      // Recorded before the clip test, so the position stays current even when the dragged
      // component is wholly clipped away.
      draggedSeen_ = true;
      draggedX_ = static_cast<float>(x);
      draggedY_ = static_cast<float>(y);
    }
    // 6. An empty clip prunes the subtree unless key bindings need the pass.
    if (c.keyBindings == nullptr && !(cx1 < cx2 && cy1 < cy2)) continue;
    // 8. Pointer over.
    bool over = false;
    bool held = false;
    if (Inside(pointerX, pointerY, cx1, cy1, cx2, cy2)) {
      if (c.mouseOpaque) {
        // What lies beneath loses this tick's pointer events.
        for (HookEvent& event : queueA_.events) {
          // Parents are walked before their children, so an opaque child also silences its own
          // ancestors. Release and leave events go to queueC_, which is not touched here: a
          // component that gets covered still hears of the end of a press or hover.
          if (event.pointerFlag == 0) continue;
          event.cancelled = 1;
          if (event.component) event.component->hovered = 0;
        }
        // A drag at tick 0, or a press gesture with no time elapsed, has not aged since it was
        // armed and so belongs to something beneath this component. Older ones carry on even when
        // the pointer crosses an opaque component.
        if (DragActive() && dragTicks_ == 0) CancelDrag();
        if (!pressGesture_.component.Expired() && pressGesture_.elapsedMs == 0) {
          pressGesture_.component = WeakRef<Component>();
        }
      }
      // Clearing has to come before the component adds its own options, or those would be wiped
      // along with the ones from beneath.
      if (c.mouseOpaque && menuSink_ != nullptr && menuSink_->AcceptsOptions()) menuSink_->ClearOptions();
      if (menuSink_ != nullptr && menuSink_->AcceptsOptions() && walked && walked->flag == 0) {
        menuSink_->AddComponentOptions(ref);
      }
      // The last component under the pointer that names a cursor decides it. An opaque one without
      // a cursor sets it back to -1, so a cursor from beneath does not show through. While a
      // selection is active the cursor is left alone.
      if (!selectionActive_) {
        if (c.mouseOverCursor != Component::kNone16) {
          cursorId_ = c.mouseOverCursor;
        } else if (c.mouseOpaque) {
          cursorId_ = -1;
        }
      }
      // Set only under the pointer, so `held` means "button down and pointer here". Leaving the
      // component with the button down looks like a release to PointerHooks.
      held = input_.buttonHeld[0] != 0 || input_.buttonMask > 0;
      over = true;
    }
    // 9. Press now: the oldest queued press, when it falls inside the clip.
    bool pressedNow = false;
    const PressEvent* press = nullptr;
    // Only the front of the queue is looked at, and it is not removed here, so each component
    // whose clip contains the press sees it. `press` points into the queue, which must not change
    // while this component is being processed.
    if (!input_.pressQueue.empty()) {
      const PressEvent& oldest = input_.pressQueue.front();
      if (Inside(oldest.x, oldest.y, cx1, cy1, cx2, cy2)) {
        if (oldest.type == 0) {
          pressConsumed_ = false;
          pressedNow = true;
          press = &oldest;
        } else if (oldest.type == 2) {
          // From here until a press of type 0 arrives, no gesture is armed and DragStep starts no
          // drag.
          pressConsumed_ = true;
          pressGesture_.Reset();
          twoPointer_.Reset();
        }
      }
    }
    // 10. Key bindings.
    if (c.keyBindings != nullptr) KeyBindings(ref);
    // 11. Gesture and drag start on a press.
    if (!pressConsumed_ && !pressGesture_.Active() && !dragStarted_ && !twoPointer_.Active() &&
        (buttons_ > previousButtons_ || pressedNow)) {
      // `press` is null when only the rise in the button count led here.
      ArmGestures(ref, x, y, press, walked);
    }
    // 12. Drop target: the topmost one under the pointer wins.
    if (DragActive() && over && ref != draggedComponent) {
      // Clearing first and claiming second gives three outcomes: an opaque component that accepts
      // drops takes over, an opaque one that does not blocks those beneath, and a see-through one
      // leaves the earlier target in place.
      if (c.mouseOpaque) dropTarget_ = WeakRef<Component>();
      if ((GetComponentEventFlags(c).flags & 0x200000) != 0) dropTarget_ = WeakRef<Component>(ref);
    }
    // 13.
    if (ref == boundsComponent) {
      // The full rectangle is kept, not the clipped one, so a partly hidden container still offers
      // its whole area to the drag.
      boundsSeen_ = true;
      boundsX_ = x;
      boundsY_ = y;
      boundsWidth_ = right - x;
      boundsHeight_ = bottom - y;
    }
    // 14-16.
    c.Update(x, y, pressedNow, held, over, tickFlag);
    PointerHooks(ref, x, y, pressedNow, held, over, pointerX, pointerY, press);
    if (c.hooks != nullptr) {
      // Kind 37 has no condition: it is queued on each pass that gets this far.
      if (const ComponentHook* hook = c.hooks->Find(37)) queueB_.AppendEvent(*hook, c.TargetKey(), ref);
      ChangeLogHooks(ref);
      InputHooks(ref);
    }
    // 17. Containers: their lists, then the sub-interface opened in them.
    if (const LayerComponent* layer = LayerOf(c)) {
      // Scrolling moves the content the other way: with a scroll of 30, a child at y 100 lands 70
      // below the container's top.
      const int32_t childX = x - c.GetScrollX();
      const int32_t childY = y - c.GetScrollY();
      // Each list is walked from a copy (hooks may change it), made in a
      // list kept per depth for its room: the tree is walked every tick.
      ChildList& first = walkLists_[static_cast<size_t>(2 * depth)];
      first = layer->FirstList();
      ProcessComponents(walked, first, childX, childY, cx1, cy1, cx2, cy2, pointerX, pointerY, tickFlag, depth + 1);
      // Emptied at once so that the kept list does not hold components alive until the next tick.
      first.clear();
      ChildList& second = walkLists_[static_cast<size_t>(2 * depth + 1)];
      second = layer->SecondList();
      ProcessComponents(walked, second, childX, childY, cx1, cy1, cx2, cy2, pointerX, pointerY, tickFlag,
                        depth + 1);
      second.clear();
      // Walked last, so an opened interface lies above the container's own children, as it does in
      // DrawChildren. From here on `walked` is the opened interface, whose own flag decides about
      // menu options.
      if (SharedRef<SubInterface> sub = FindSubInterface(c.Uid())) {
        SharedRef<Interface> opened;
        set_.Get(sub->interfaceId, opened);
        if (sub->state == SubInterface::kOpen && opened) {
          // An entry that no longer wants to be open is removed in the middle of the walk; `sub`
          // holds a reference of its own, so it outlives its removal from the table.
          if (sub->KeepOpen()) {
            ProcessComponents(opened, opened->RootList(), childX, childY, cx1, cy1, cx2, cy2, pointerX, pointerY,
                              tickFlag, depth + 1);
          } else {
            RemoveSubInterface(sub, true, false);
          }
        }
      }
    }
  }
}

// The component must have hooks; callers check that. Positions are passed relative to the
// component and cut to whole numbers: pointer 130.6 over a component at 100 gives 30.
void InterfaceManager::AppendPointerHook(HookEventQueue& queue, const SharedRef<Component>& component, int32_t kind,
                                         int32_t x, int32_t y, float pointerX, float pointerY) {
  const ComponentHook* hook = component->hooks->Find(kind);
  if (hook == nullptr) return;
  queue.AppendPointerEvent(*hook, component->TargetKey(), component, static_cast<int32_t>(pointerX - x),
                           static_cast<int32_t>(pointerY - y), true);
}

// Turns pointer state into events by comparing it with the pressed and hovered bytes left by the
// previous pass. Presses, holds and hovers go to queueA_, where a component further up can cancel
// them; the closing events of kinds 2 and 6 go to queueC_. The x and y parameters are the
// component's screen position.
void InterfaceManager::PointerHooks(const SharedRef<Component>& component, int32_t x, int32_t y, bool pressedNow,
                                    bool held, bool over, float pointerX, float pointerY, const PressEvent* press) {
  Component& c = *component;
  if (c.hooks == nullptr) {
    c.hovered = over ? 1 : 0;
    c.pressed = pressedNow ? 1 : 0;
    return;
  }
  // 1. The wheel.
  if (over && wheelSteps_ != 0) {
    if (const ComponentHook* hook = c.hooks->Find(9)) {
      // The wheel travels as a position: x is 0 and y carries the steps, so no pointer coordinates
      // reach this hook.
      queueA_.AppendPointerEvent(*hook, c.TargetKey(), component, 0, wheelSteps_, true);
    }
  }
  // 2. Without mouse hooks only the bytes follow the pointer.
  if (!c.hooks->HasAnyOf(0, 16)) {
    // The conditional operator binds last, so the whole conjunction is its test.
    c.pressed = !DragActive() && (held || pressedNow) ? 1 : 0;
    c.hovered = over ? 1 : 0;
    return;
  }
  const float currentX = input_.pointerX;
  const float currentY = input_.pointerY;
  // 3-4. Press, hold and release.
  if (!DragActive()) {
    if (c.pressed == 0 && pressedNow) {
      c.pressed = 1;
      // The press reports where it happened, taken from the queue, since the pointer may have
      // moved on by now. The later events use the current position.
      AppendPointerHook(queueA_, component, 0, x, y, press != nullptr ? press->x : pointerX,
                        press != nullptr ? press->y : pointerY);
    }
    // Runs in the same pass as the press. A click already let go raises kinds 0 and 2 together,
    // while a button still down raises 0, 1 and 3.
    if (c.pressed != 0) {
      if (!held) {
        c.pressed = 0;
        AppendPointerHook(queueC_, component, 2, x, y, currentX, currentY);
      } else {
        AppendPointerHook(queueA_, component, 1, x, y, currentX, currentY);
        AppendPointerHook(queueA_, component, 3, x, y, currentX, currentY);
      }
    } else if (held && over) {
      // The button is down over a component that did not get the press, for instance after sliding
      // in from a neighbour: kind 3 is raised but kind 1 is not.
      AppendPointerHook(queueA_, component, 3, x, y, currentX, currentY);
    }
  } else if (c.pressed != 0) {
    // The start of a drag ends the press, so kind 2 comes once and no hold events follow while the
    // drag lasts.
    c.pressed = 0;
    AppendPointerHook(queueC_, component, 2, x, y, currentX, currentY);
  }
  // 5. Hover edges.
  if (c.hovered != 0) {
    if (over) {
      if (mouseOverHooksEnabled_) AppendPointerHook(queueA_, component, 5, x, y, currentX, currentY);
    } else {
      c.hovered = 0;
      AppendPointerHook(queueC_, component, 6, x, y, currentX, currentY);
    }
  } else if (over) {
    // The byte follows the pointer even while the mouse-over hooks are off. If they are switched
    // on with the pointer already here, kind 5 begins but kind 4 waits until it leaves and comes
    // back. The leave event does not depend on the switch.
    c.hovered = 1;
    if (mouseOverHooksEnabled_) {
      AppendPointerHook(queueA_, component, 4, x, y, currentX, currentY);
      AppendPointerHook(queueA_, component, 5, x, y, currentX, currentY);
    }
  }
}

// Gives each slot a timer in nextFireTick: 0 means ready, and a later tick means the slot has
// fired and is waiting to repeat. `fire` runs the slot now, `keep` leaves its timer running, and
// neither means that the key is up and the timer goes back to 0.
void InterfaceManager::KeyBindings(const SharedRef<Component>& component) {
  KeyBindingRecord& record = *component->keyBindings;
  if (keyEventsB_.empty() && input_.heldKeyCount == 0) {
    for (auto& slot : record.slots) slot.nextFireTick = 0;
    return;
  }
  const int32_t now = host_.TickCount();
  for (int32_t i = 0; i < KeyBindingRecord::kSlotCount; ++i) {
    KeyBindingRecord::Slot& slot = record.slots[i];
    bool fire = false;
    bool keep = false;
    bool decided = false;
    if (slot.eventCode >= 1 && !keyEventsB_.empty()) {
      // The first event with the slot's code settles the matter, and the slot's key list is then
      // not looked at in this pass.
      for (const InputKeyEvent& event : keyEventsB_) {
        if (event.second != slot.eventCode) continue;
        decided = true;
        fire = slot.nextFireTick <= now;
        keep = !fire;
        break;
      }
    }
    if (!decided) {
      for (size_t k = 0; k < slot.keys.size() && !fire; ++k) {
        const int32_t key = slot.keys[k];
        // The range test must come first, since the key is used as an index into keyDown.
        if (key <= 0 || key >= InterfaceInput::kKeyCount || input_.keyDown[key] == 0) continue;
        if (now < slot.nextFireTick) {
          keep = true;
          break;
        }
        // A key without a modifier of its own counts as 0, which places no condition.
        const int32_t mask = k < slot.modifiers.size() ? slot.modifiers[k] : 0;
        const uint8_t m = input_.modifiers;
        // The bits of the mask and of the held modifiers are not the same: mask 1 asks for held
        // bit 4, mask 4 for held bit 1, mask 2 for held bit 2, and mask 8 for none of the three. A
        // mask of 3 is met by held bits 6 but not by 2 alone.
        const bool matches = mask == 0 || (((mask & 8) == 0 || (m & 7) == 0) && ((mask & 2) == 0 || (m & 2) != 0) &&
                                           ((mask & 1) == 0 || (m & 4) != 0) && ((mask & 4) == 0 || (m & 1) != 0));
        if (matches) {
          fire = true;
        } else {
          keep = true;
        }
      }
    }
    if (fire) {
      // The eleventh slot selects the component itself under its opBase text. The others run an
      // option counted from 1, so slot 0 runs option 1.
      if (i == 10) {
        if (selectionActive_) RunFocusedComponentHook();
        SelectComponent(component, &component->opBase);
      } else {
        const int32_t child = component->childIndex == Component::kNone16 ? -1 : component->childIndex;
        RunComponentOption(component, component->Uid(), child, i + 1, nullptr);
      }
      // An interval of 0 means once per press: the slot then waits for a tick out of reach until
      // letting go of the key sets it back to 0.
      if (slot.repeatInterval == 0) {
        slot.nextFireTick = 0x7FFFFFFF;
      } else if (slot.nextFireTick == 0) {
        // The initial delay counts for the first repeat only. With interval 5 and delay 20, a key
        // pressed at tick 100 fires at 100, 125, 130 and so on. The decoder's interval of -1 puts
        // later repeats at now - 1, so a held key fires on each pass.
        slot.nextFireTick = slot.repeatInterval + slot.initialDelay + now;
      } else {
        slot.nextFireTick = slot.repeatInterval + now;
      }
    } else if (!keep) {
      slot.nextFireTick = 0;
    }
  }
}

namespace {

// Ring hooks: kind and the ring it watches, in the order they are raised.
struct ChangeLogRingHook {
  int32_t kind;
  // In kChangeLogStampHooks this number is a stamp slot, not a ring.
  int32_t ring;
};
constexpr ChangeLogRingHook kChangeLogRingHooks[] = {{21, 1}, {22, 2}, {23, 3}, {18, 0}, {19, 4}, {20, 5}};
// Stamp hooks: kind and its stamp slot, in the order they are raised.
constexpr ChangeLogRingHook kChangeLogStampHooks[] = {{24, 0}, {25, 1}, {26, 3}, {27, 4}, {28, 5}, {31, 6},
                                                      {30, 2}, {32, 7}, {33, 8}, {34, 9}, {42, 10}};
// Subtracted from a ring hook's kind, this gives its index in triggerLists and lastSeenCounters:
// kind 18 uses entry 0 and kind 23 entry 5.
constexpr int32_t kChangeLogFirstTriggerKind = 18;

}  // namespace

// Returns without touching the seen counters or the stamp while the log is held, so changes
// written in that time are still found by the first pass afterwards.
void InterfaceManager::ChangeLogHooks(const SharedRef<Component>& component) {
  Component& c = *component;
  if (changeLog_ == nullptr || c.hooks == nullptr || changeLog_->Held() || !c.hooks->HasAnyOf(17, 51)) return;
  ComponentHooks& hooks = *c.hooks;
  const ChangeLogView& log = *changeLog_;
  // 1. Rings: a hook fires when an id written since its last pass is in its
  // trigger list (an empty list takes every id; a ring more than 64 writes
  // ahead can no longer be searched and fires).
  for (const ChangeLogRingHook& entry : kChangeLogRingHooks) {
    const int32_t list = entry.kind - kChangeLogFirstTriggerKind;
    const uint32_t counter = log.RingCounter(entry.ring);
    uint32_t& seen = hooks.lastSeenCounters[list];
    // Without a hook of this kind the seen counter stays behind, so a hook set later is first
    // measured against that older count.
    if (seen >= counter || !hooks.Has(entry.kind)) continue;
    const std::vector<int32_t>& triggers = hooks.triggerLists[list];
    bool fire = triggers.empty() || counter - seen > static_cast<uint32_t>(ChangeLogView::kRingSize);
    // The counters only grow and the ring slot is the remainder: from 62 seen to 66 written, slots
    // 62, 63, 0 and 1 are searched. However many ids match, the hook is queued once per pass.
    for (uint32_t at = seen; !fire && at < counter; ++at) {
      const int32_t id = log.RingId(entry.ring, at % ChangeLogView::kRingSize);
      fire = std::find(triggers.begin(), triggers.end(), id) != triggers.end();
    }
    if (fire) {
      if (const ComponentHook* hook = hooks.Find(entry.kind)) queueA_.AppendEvent(*hook, c.TargetKey(), component);
    }
    seen = counter;
  }
  // 2. Stamps: a change stamped in the tick of the previous pass or later.
  for (const ChangeLogRingHook& entry : kChangeLogStampHooks) {
    // Equal stamps count as new, so a change made later in the tick of the previous pass is not
    // lost; the price is that a change may be reported twice. With 40 as the last stamp seen, a
    // slot at 40 fires and one at 39 does not.
    if (log.SlotStamp(entry.ring) < hooks.lastSeenStamp) continue;
    if (const ComponentHook* hook = hooks.Find(entry.kind)) queueA_.AppendEvent(*hook, c.TargetKey(), component);
  }
  // 3.
  hooks.lastSeenStamp = log.GlobalStamp();
}

// The component must have hooks. Each input event becomes a queue entry of its own, so a hook may
// be queued several times in one pass.
void InterfaceManager::InputHooks(const SharedRef<Component>& component) {
  Component& c = *component;
  if (!c.hooks->HasAnyOf(0, 16)) return;
  // Kind 10: both key lists merged by time; on equal stamps list A first.
  if (const ComponentHook* hook = c.hooks->Find(10)) {
    size_t a = 0;
    size_t b = 0;
    // The merge relies on each list being in time order already. Times 5 and 9 in A with 5 and 7
    // in B come out as A5, B5, B7, A9.
    while (a < keyEventsA_.size() || b < keyEventsB_.size()) {
      const bool takeB =
          a == keyEventsA_.size() || (b < keyEventsB_.size() && keyEventsB_[b].timeMs < keyEventsA_[a].timeMs);
      const InputKeyEvent& event = takeB ? keyEventsB_[b++] : keyEventsA_[a++];
      HookEvent& queued = queueA_.AppendEvent(*hook, c.TargetKey(), component);
      queued.values[2] = event.first;
      queued.values[3] = event.second;
    }
  }
  // Kind 11: codes.
  if (const ComponentHook* hook = c.hooks->Find(11)) {
    for (const InputCodeEvent& event : codeEvents_) {
      HookEvent& queued = queueA_.AppendEvent(*hook, c.TargetKey(), component);
      queued.values[5] = event.code;
      queued.values[4] = event.flag;
    }
  }
}

// --- Drag ------------------------------------------------------------------------

void InterfaceManager::BeginDrag(const SharedRef<Component>& component, int32_t grabX, int32_t grabY,
                                 const SharedRef<Interface>& owner) {
  // A running drag is never replaced. During the tree pass a component on top can still take over,
  // because ProcessComponents cancels a drag of tick 0 found beneath an opaque one.
  if (!component || DragActive()) return;
  const int32_t flags = GetComponentEventFlags(*component).flags;
  // Bits 18 to 20 tell how many parents up the bounds lie, so 0x080000 means 2. Bit 23 asks for
  // the whole screen instead. With neither of them and no dragParent the component cannot be
  // dragged.
  const int32_t depth = (flags >> 18) & 7;
  if (depth == 0 && (flags & 0x800000) == 0 && component->dragParent.Expired()) return;
  dragged_ = WeakRef<Component>(component);
  dragOwner_ = owner;
  screenBounds_ = false;
  bool screen = false;
  // FindDragBounds reads dragged_, so that has to be set before this call.
  SharedRef<Component> bounds = FindDragBounds(screen);
  if (!bounds) bounds = component->dragParent.Lock();
  dragBounds_ = WeakRef<Component>(bounds);
  // Comes after the fallback to dragParent so that screen bounds win over it.
  if (screen) {
    dragBounds_ = WeakRef<Component>();
    screenBounds_ = true;
  }
  dragTicks_ = 0;
  dragStarted_ = false;
  grabX_ = static_cast<float>(grabX);
  grabY_ = static_cast<float>(grabY);
}

// Has three answers: a container, an empty reference with screenBounds set for the whole screen,
// or an empty reference with it unset when nothing is dragged or no bounds are asked for.
SharedRef<Component> InterfaceManager::FindDragBounds(bool& screenBounds) const {
  screenBounds = false;
  const SharedRef<Component> dragged = dragged_.Lock();
  if (!dragged) return {};
  const int32_t flags = GetComponentEventFlags(*dragged).flags;
  if ((flags & 0x800000) != 0) {
    screenBounds = true;
    return {};
  }
  const int32_t depth = (flags >> 18) & 7;
  if (depth == 0) return {};
  // The parent within the interface; a root's parent is the container its
  // interface is opened into. Deeper depths walk on while the chain stays
  // inside roots of nested sub-interfaces or the same parent.
  SharedRef<Component> at = dragged;
  for (int32_t step = 0; step < depth; ++step) {
    SharedRef<Component> parent;
    if (at->parentIndex != Component::kNone16) {
      // GetComponent may decode an interface and so is not const, hence the cast in this const
      // method. Interface 10 with parent index 3 makes uid 0x000A0003.
      const_cast<InterfaceSet&>(set_).GetComponent(
          static_cast<int32_t>(static_cast<uint32_t>(at->interfaceId) << 16 | at->parentIndex), parent);
    } else {
      // The key of the map is the uid of the container that the sub-interface is opened in, which
      // makes it the parent of that interface's roots.
      for (const auto& [uid, sub] : subInterfaces_) {
        if (sub->state == SubInterface::kOpen && sub->interfaceId == at->interfaceId) {
          const_cast<InterfaceSet&>(set_).GetComponent(static_cast<int32_t>(uid), parent);
          break;
        }
      }
    }
    // A chain that ends before the wanted depth falls back to the whole screen.
    if (!parent) {
      screenBounds = true;
      return {};
    }
    if (step > 0 && !(at->parentIndex == Component::kNone16 || at->parentIndex == dragged->parentIndex)) {
      screenBounds = true;
      return {};
    }
    at = parent;
  }
  return at;
}

// Gives the top left corner on screen where the grabbed point stays under the pointer, kept inside
// the last recorded bounds. With bounds from 50 to 250 and a width of 40, pointer 260 and grab 10
// ask for 250 and get 210.
void InterfaceManager::GetDragPosition(float& x, float& y) const {
  const SharedRef<Component> dragged = dragged_.Lock();
  const float w = dragged ? static_cast<float>(dragged->width) : 0.0f;
  const float h = dragged ? static_cast<float>(dragged->height) : 0.0f;
  x = std::max(input_.pointerX - grabX_, static_cast<float>(boundsX_));
  // The far edge is applied last and wins: a component 120 wide in bounds from 0 to 100 ends up at
  // -20.
  if (x + w > static_cast<float>(boundsX_ + boundsWidth_)) x = static_cast<float>(boundsX_ + boundsWidth_) - w;
  y = std::max(input_.pointerY - grabY_, static_cast<float>(boundsY_));
  if (y + h > static_cast<float>(boundsY_ + boundsHeight_)) y = static_cast<float>(boundsY_ + boundsHeight_) - h;
}

// Also the ordinary end of a drag, called by DragStep after a drop. It lets go of dragOwner_,
// which keeps the owning interface alive during the drag.
void InterfaceManager::CancelDrag() {
  dragged_ = WeakRef<Component>();
  dragOwner_.Reset();
  dragBounds_ = WeakRef<Component>();
  screenBounds_ = false;
  dragStarted_ = false;
}

// Does one step of the drag. While the button is held it waits for the drag to start and then runs
// hook 7; once the button is up it delivers the drop and ends the drag. It relies on the positions
// that the tree pass recorded.
void InterfaceManager::DragStep() {
  float px = 0.0f;
  float py = 0.0f;
  GetDragPosition(px, py);
  int32_t rx = static_cast<int32_t>(px);
  int32_t ry = static_cast<int32_t>(py);
  // With a container as bounds, the hooks get the position inside its scrolled content: 130 on
  // screen, bounds at 100 and a scroll of 40 give 70.
  if (!screenBounds_) {
    const SharedRef<Component> bounds = dragBounds_.Lock();
    if (bounds) {
      rx = static_cast<int32_t>(px - static_cast<float>(boundsX_) + static_cast<float>(bounds->GetScrollX()));
      ry = static_cast<int32_t>(py - static_cast<float>(boundsY_) + static_cast<float>(bounds->GetScrollY()));
    } else {
      rx = ry = 0;
    }
  }
  const SharedRef<Component> dragged = dragged_.Lock();
  // A buttonMask of 2 or more counts as let go, even with a button down, so it ends the drag.
  const bool held = (input_.buttonHeld[0] != 0 || input_.buttonHeld[1] != 0 || input_.buttonHeld[2] == 1 ||
                     input_.buttonMask != 0) &&
                    input_.buttonMask <= 1;
  if (held && dragged) {
    // Both conditions have to be met: with a dead time of 5 and a dead zone of 3, the drag can
    // start from tick 6 and a move of 4 on either axis. Once started, it stays so even if the
    // component is brought back.
    if (!dragStarted_ && !pressConsumed_ && dragged->dragDeadTime < dragTicks_) {
      const int32_t dx = static_cast<int32_t>(px) - static_cast<int32_t>(draggedX_);
      const int32_t dy = static_cast<int32_t>(py) - static_cast<int32_t>(draggedY_);
      if (std::abs(dx) > dragged->dragDeadZone || std::abs(dy) > dragged->dragDeadZone) dragStarted_ = true;
    }
    if (dragStarted_) RunHookNow(dragged, 7, rx, ry);
    return;
  }
  // A press that never left the dead zone or dead time skips all of this and just ends, with no
  // hook run and nothing sent.
  if (dragged && dragStarted_) {
    if (selectionActive_) RunFocusedComponentHook();
    SharedRef<Component> target = dropTarget_.Lock();
    // Kept apart because `target` may be emptied below, while the packet still needs the component
    // that was hit.
    const SharedRef<Component> dropped = target;
    bool screen = false;
    const SharedRef<Component> bounds = FindDragBounds(screen);
    if (bounds && target) {
      // The drop target is passed only when it lies inside the bounds.
      SharedRef<Component> at = target;
      bool inside = false;
      // The climb starts at the target itself, so a drop on the bounds container counts as inside.
      // The step limit ends it if the parent indices form a loop.
      for (int32_t steps = 0; at && steps < 4096; ++steps) {
        if (at->Uid() == bounds->Uid()) {
          inside = true;
          break;
        }
        // The search stays within the target's own interface: at a root it gives up, even if that
        // interface is opened somewhere inside the bounds.
        if (at->parentIndex == Component::kNone16) break;
        SharedRef<Component> parent;
        set_.GetComponent(static_cast<int32_t>(static_cast<uint32_t>(at->interfaceId) << 16 | at->parentIndex),
                          parent);
        at = parent;
      }
      if (!inside) target.Reset();
    }
    RunHookNow(dragged, 8, rx, ry, target);
    // The server hears of every drop on a target, inside the bounds or not.
    if (dropped && (bounds || screen)) host_.SendClientPacket(kDropOpcode, DropRequestPayload(*dragged, *dropped));
  }
  CancelDrag();
}

// Builds a fixed payload of 16 bytes: dragged uid, target child, dragged child, target uid, target
// object, dragged object. The byte order differs from field to field and is part of the format, so
// nothing may be reordered. Uid 0x000A0003 is written 00 03 00 0A for the dragged component but 0A
// 00 03 00 for the target. Only the low 16 bits of an object are sent.
std::vector<uint8_t> DropRequestPayload(const Component& d, const Component& t) {
  const uint32_t du = static_cast<uint32_t>(d.Uid());
  const uint32_t tu = static_cast<uint32_t>(t.Uid());
  const uint32_t tc = t.childIndex;
  const uint32_t dc = d.childIndex;
  const uint32_t to = static_cast<uint32_t>(t.GetObject());
  const uint32_t dobj = static_cast<uint32_t>(d.GetObject());
  // Keeps the low byte, so the added 128 wraps round: child 5 becomes 0x85, and 200 + 128 becomes
  // 72.
  auto b = [](uint32_t v) { return static_cast<uint8_t>(v & 0xFF); };
  return {b(du >> 8), b(du),       b(du >> 24), b(du >> 16), b(tc + 128), b(tc >> 8), b(dc >> 8),        b(dc),
          b(tu >> 16), b(tu >> 24), b(tu),       b(tu >> 8),  b(to),       b(to >> 8), b(dobj >> 8), b(dobj + 128)};
}

// --- Drawing ---------------------------------------------------------------------

void InterfaceManager::Draw(InterfaceCanvas& canvas) {
  // The canvas gets plain pointers to this manager and the dragged component for the length of
  // this call only, so both are set back to null at the end. The local reference keeps the dragged
  // component alive meanwhile.
  if (!topLevel_ || screenWidth_ <= 0 || screenHeight_ <= 0) return;
  canvas.listDrawer = this;
  const SharedRef<Component> dragged = dragged_.Lock();
  // Stays null until the drag has really started, so a component still within its dead zone is not
  // treated as dragged.
  canvas.dragged = dragged && dragStarted_ ? dragged.get() : nullptr;
  canvas.SetClip(CanvasClip{});
  DrawComponentList(canvas, topLevel_->RootList(), 0, 0, 0, 0, screenWidth_, screenHeight_);
  canvas.listDrawer = nullptr;
  canvas.dragged = nullptr;
}

// Draws the entries in list order, later ones over earlier ones, inside the meeting of the given
// clip and the canvas's current one. The caller's clip is put back before returning.
void InterfaceManager::DrawComponentList(InterfaceCanvas& canvas, const ChildList& list, int32_t originX,
                                         int32_t originY, int32_t clipX, int32_t clipY, int32_t clipWidth,
                                         int32_t clipHeight) {
  // Kept outside the parameters because nested lists are reached through a component's own Draw,
  // which carries no depth. It counts the open calls on this thread, so the increment and
  // decrement must stay paired.
  static thread_local int32_t depth = 0;
  if (depth >= kMaxDepth) return;
  const CanvasClip saved = canvas.Clip();
  canvas.IntersectClip(clipX, clipY, clipWidth, clipHeight, false);
  const CanvasClip clip = canvas.Clip();
  if (clip.Width() > 0 && clip.Height() > 0) {
    ++depth;
    const SharedRef<Component> dragged = dragged_.Lock();
    for (size_t i = 0; i < list.size(); ++i) {
      const ChildEntry entry = list[i];
      if (entry.hidden != 0 || !entry.component) continue;
      Component& c = *entry.component;
      if (OverlayAnchorSkipped(c)) continue;
      int32_t x = originX + c.x;
      int32_t y = originY + c.y;
      // Until the pass has recorded the bounds there is nothing to keep the component inside, so
      // it is drawn in its usual place. With dragMode 3 it always stays there.
      if (entry.component == dragged && dragStarted_ && (boundsSeen_ || screenBounds_) && c.dragMode != 3) {
        float dx = 0.0f;
        float dy = 0.0f;
        GetDragPosition(dx, dy);
        x = static_cast<int32_t>(dx);
        y = static_cast<int32_t>(dy);
      }
      const int32_t w = c.GetBoundsWidth();
      const int32_t h = c.GetBoundsHeight();
      // The edges follow the same rule as in Inside: with a clip ending at 100, a component at x
      // 100 is outside and one at 99 is drawn.
      const bool outside = x >= clip.x2 || y >= clip.y2 || x + w <= clip.x1 || y + h <= clip.y1;
      if (w < 1 || h < 1 || outside) {
        // A component that is out of view or has no size gets Prepare in place of Draw.
        c.Prepare();
      } else {
        c.Draw(canvas, x, y);
      }
    }
    --depth;
  }
  canvas.SetClip(saved);
}

// Takes the same order as the tree pass: first list, second list, opened interface. The two must
// agree, so that what is seen on top is also what gets the pointer.
void InterfaceManager::DrawChildren(InterfaceCanvas& canvas, const Component& container, int32_t originX,
                                    int32_t originY, int32_t clipX, int32_t clipY, int32_t clipWidth,
                                    int32_t clipHeight) {
  const LayerComponent* layer = LayerOf(container);
  if (layer == nullptr) return;
  if (!layer->FirstList().empty()) {
    DrawComponentList(canvas, layer->FirstList(), originX, originY, clipX, clipY, clipWidth, clipHeight);
  }
  if (!layer->SecondList().empty()) {
    DrawComponentList(canvas, layer->SecondList(), originX, originY, clipX, clipY, clipWidth, clipHeight);
  }
  if (SharedRef<SubInterface> sub = FindSubInterface(container.Uid())) {
    SharedRef<Interface> opened;
    // Entries that should close are merely drawn here; removing them is left to ProcessComponents,
    // so drawing does not change the table of sub-interfaces.
    if (sub->state == SubInterface::kOpen && set_.Get(sub->interfaceId, opened) == InterfaceStatus::Ready && opened) {
      DrawComponentList(canvas, opened->RootList(), originX, originY, clipX, clipY, clipWidth, clipHeight);
    }
  }
}

}  // namespace hlx
