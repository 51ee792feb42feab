/*
 * Drives the interface tree: Tick loads and lays out the top-level interface, gathers input, walks
 * the components, drains the hook queues and then advances drags and gestures. Layout and
 * selection put their hooks into queue A, which the tick runs after the walk, while load hooks and
 * notices run at once. Open sub-interfaces are kept in a map by the uid of the component that
 * holds them, and layout, notices and closing all follow that map from a container to its content.
 * Closing marks records and collects their uids first; the outermost caller erases them from the
 * map afterwards.
 */
#include "interface/InterfaceManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/state/ClientStates.h"
#include "core/text/CharacterEncoding.h"
#include "interface/ComponentClasses.h"
#include "interface/ComponentOperationAdapter.h"
#include "interface/ComponentScriptOperations.h"

namespace hlx {

namespace {

// The row is the message number chosen in OnStateChange, the column the display language.
constexpr const char* kStatusTexts[3][7] = {
    {"Please wait - attempting to reestablish.",
     "Bitte warte - es wird versucht, die Verbindung wiederherzustellen.",
     "Veuillez patienter - tentative de r\xC3\xA9tablissement.", "Tentando reestabelecer conex\xC3\xA3o. Aguarde.", "", "",
     "Estamos intentando restablecer la conexi\xC3\xB3n. Por favor, espera."},
    {"Please wait...", "Bitte warte...", "Veuillez attendre", "Aguarde...", "", "", "Por favor, espera..."},
    {"Loading - please wait.", "Ladevorgang - bitte warte.", "Chargement en cours. Veuillez patienter.",
     "Carregando. Aguarde.", "", "", "Cargando. Por favor, espera."},
};

// The cast relies on IsContainer being true just for layers; callers use the null result as their
// test for a component without children.
const LayerComponent* AsLayer(const Component& component) {
  return component.IsContainer() ? static_cast<const LayerComponent*>(&component) : nullptr;
}


}  // namespace

InterfaceManager::InterfaceManager(InterfaceManagerHost& host, const InterfaceDataSource* source,
                                   ComponentFactory factory, HookScripts* scripts)
    : host_(host), set_(source, std::move(factory)), scripts_(scripts) {
  codeEvents_.resize(16);
  walkLists_.resize(static_cast<size_t>(2 * kMaxDepth));
  queueA_.Reserve(16);
  queueB_.Reserve(192);
  queueC_.Reserve(16);
  subInterfaces_.max_load_factor(1.0f);
  eventFlags_.max_load_factor(1.0f);
  // Scripts are optional, so each use of scripts_ has to test for null; without them the layout
  // and input still work.
  if (scripts_ != nullptr) scripts_->SetInterfaceSet(&set_);
  SetScriptInterfaceSet(&set_);
  SetScriptInterfaceManager(this);
}

InterfaceManager::~InterfaceManager() {
  if (scripts_ != nullptr) scripts_->SetInterfaceSet(nullptr);
  SetScriptInterfaceSet(nullptr);
  // The manager pointer is cleared only if it still names this object, so destroying an older
  // manager does not unhook a newer one.
  if (ScriptInterfaceManager() == this) SetScriptInterfaceManager(nullptr);
}

// --- Tick --------------------------------------------------------------------

void InterfaceManager::Tick(bool tickFlag) {
  // 2. The top-level interface loads once its data is ready.
  if (!topLevel_) {
    const InterfaceDataSource* source = set_.Source();
    // Input is gathered even with nothing to show, so the rings are emptied each tick and old keys
    // do not reach the interface that loads later.
    if (source == nullptr || !source->Ready() || topLevelId_ == -1) {
      GatherInput();
      return;
    }
    SharedRef<Interface> loaded;
    const InterfaceStatus status = set_.Get(topLevelId_, loaded);
    if (status == InterfaceStatus::Ready) {
      host_.ShowGameWindow();
      screenWidth_ = host_.ScreenWidth();
      screenHeight_ = host_.ScreenHeight();
      topLevel_ = loaded;
      if (topLevel_) {
        // The first layout runs before the load hooks, so those scripts already find computed
        // sizes and positions.
        LayoutComponents(topLevel_->RootList(), screenWidth_, screenHeight_, true);
        if (scripts_ != nullptr) scripts_->RunLoadHooks(topLevelId_);
      }
    } else if (status == InterfaceStatus::Failed) {
      host_.ShowGameWindow();
      // Dropping the id stops the failed load from being tried again each tick; a new
      // SetTopLevelInterface call is needed to go on. A load that is neither ready nor failed
      // keeps the id and is asked for again next tick.
      topLevelId_ = -1;
    }
    if (!topLevel_) {
      GatherInput();
      return;
    }
    layoutDone_ = true;
  }
  // 3. A new screen size (or the window's notice) lays the tree out again.
  const int32_t width = host_.ScreenWidth();
  const int32_t height = host_.ScreenHeight();
  if (width != screenWidth_ || height != screenHeight_ || layoutDirty_) {
    screenWidth_ = width;
    screenHeight_ = height;
    // layoutDirty_ must stay set during this call, because ComputeSize reads it to queue resize
    // hooks even for components whose size did not change.
    LayoutComponents(topLevel_->RootList(), width, height, true);
    layoutDirty_ = false;
  }
  // 4-5.
  if (!selectionActive_) cursorId_ = -1;
  GatherInput();
  // 6. Logging in to a world: nothing more.
  if (host_.ClientState() == ClientStates::kLoggingIn) return;
  // 7. The tree pass, at the oldest queued press when there is one.
  float pointerX = input_.pointerX;
  float pointerY = input_.pointerY;
  // One press is handled per tick. The walk uses the position stored with it, since the pointer
  // may have moved on since then, and later presses wait in the queue.
  if (!input_.pressQueue.empty()) {
    pointerX = input_.pressQueue.front().x;
    pointerY = input_.pressQueue.front().y;
  }
  if (DragActive() && screenBounds_) {
    boundsX_ = boundsY_ = 0;
    boundsWidth_ = screenWidth_;
    boundsHeight_ = screenHeight_;
  }
  dropTarget_ = WeakRef<Component>();
  draggedSeen_ = false;
  // With the screen as bounds there is no bounding component for the walk to meet, so this starts
  // out true; otherwise the drag below depends on the walk having found one.
  boundsSeen_ = screenBounds_;
  // A second reference keeps the interface alive during the walk, even if something called from it
  // resets topLevel_.
  const SharedRef<Interface> walked = topLevel_;
  ProcessComponents(walked, walked->RootList(), 0, 0, 0, 0, screenWidth_, screenHeight_, pointerX, pointerY,
                    tickFlag);
  // The press the pass looked at has been delivered.
  if (!input_.pressQueue.empty()) input_.pressQueue.pop_front();
  // 8. Queues B, C, then A, each until empty.
  while (!queueB_.Empty()) DrainHookQueue(queueB_);
  while (!queueC_.Empty()) DrainHookQueue(queueC_);
  while (!queueA_.Empty()) DrainHookQueue(queueA_);
  // 9. Buttons.
  previousButtons_ = buttons_;
  buttons_ = input_.buttonMask;
  // 10. A drag goes on while its component and bounds are met by the pass.
  if (DragActive()) {
    ++dragTicks_;
    if (!draggedSeen_ || !boundsSeen_) {
      // The counter was just raised, so it is 1 on a drag's first tick: a component or bounds not
      // met by that walk is tolerated once, and from the second tick on it cancels the drag.
      if (dragTicks_ > 1) CancelDrag();
    } else if (pressGesture_.Active() || twoPointer_.Active()) {
      CancelDrag();
    } else {
      DragStep();
    }
  }
  // 11. The gestures' timed update and step.
  const int64_t now = host_.NowMs();
  // The first tick, and a clock that stepped back, count as no time passed, so gestures never get
  // a negative duration.
  const int64_t elapsed = lastGestureMs_ < 0 || now < lastGestureMs_ ? 0 : now - lastGestureMs_;
  lastGestureMs_ = now;
  UpdatePressGesture(elapsed);
  StepTwoPointerGesture();
  // 12. Everything released.
  if (buttons_ == 0) {
    // Clearing happens on the tick where the mask goes from pressed to zero; a consumed press
    // therefore stays consumed for as long as a button is down.
    if (previousButtons_ > 0) pressConsumed_ = false;
    if (input_.buttonHeld[0] == 0 && input_.buttonHeld[1] == 0 && input_.buttonHeld[2] == 0) {
      // A fling continues after the release, so its state must outlive the buttons; other press
      // gestures end here.
      if (!pressGesture_.fling) pressGesture_.Reset();
      twoPointer_.Reset();
      CancelDrag();
    }
  }
  // 13. The overlays' markers follow their NPCs.
  host_.EntityMarkerPass();
}

void InterfaceManager::GatherInput() {
  // 1. Whole wheel steps, negated; the fraction stays for the next tick.
  double whole = 0.0;
  const double fraction = std::modf(static_cast<double>(input_.wheelDelta), &whole);
  input_.wheelDelta = static_cast<float>(fraction);
  // A wheel total of 2.75 gives -2 steps and leaves 0.75; -1.5 gives 1 step and leaves -0.5, as
  // modf truncates towards zero and keeps the sign.
  wheelSteps_ = -static_cast<int32_t>(whole);
  // 2-3. The key rings.
  auto drain = [](auto& ring, std::vector<InputKeyEvent>& out) {
    // The previous tick's events are discarded first, so each list holds just what arrived since
    // the last gathering.
    out.clear();
    while (ring.readIndex != ring.writeIndex) {
      out.push_back(ring.entries[ring.readIndex]);
      ring.readIndex = ring.readIndex + 1 == ring.kSize ? 0 : ring.readIndex + 1;
    }
  };
  drain(input_.keyRingA, keyEventsA_);
  drain(input_.keyRingB, keyEventsB_);
  // 4. Codes, dropped while input is suppressed.
  codeEvents_.clear();
  auto& codes = input_.codeRing;
  while (codes.readIndex != codes.writeIndex) {
    // The read index advances either way: suppressed codes are consumed, not held back until
    // suppression ends.
    if (input_.inputSuppressed == 0) codeEvents_.push_back(codes.entries[codes.readIndex]);
    codes.readIndex = codes.readIndex + 1 == codes.kSize ? 0 : codes.readIndex + 1;
  }
}

void InterfaceManager::OnStateChange(int32_t oldState, int32_t newState) {
  const InterfaceDataSource* source = set_.Source();
  int32_t first = -1;
  int32_t second = -1;
  // Without a data source or a start configuration the login and lobby states still close
  // everything, but no new top-level interface is set.
  const bool configured = source != nullptr && source->StartConfiguration(first, second);
  int32_t message = -1;
  switch (newState) {
    case ClientStates::kLoginScreen:
    case ClientStates::kLobby:
      CloseAll();
      if (configured) SetTopLevelInterface(newState == ClientStates::kLoginScreen ? first : second);
      break;
    case ClientStates::kInGame:
      // Coming back from a lost connection keeps the open interfaces; entering the game from any
      // other state starts with none.
      if (oldState != ClientStates::kConnectionLost) CloseAll();
      break;
    case ClientStates::kConnectionLost: message = 0; break;
    case ClientStates::kChangingWorld: message = 1; break;
    case ClientStates::kLoggingIn: message = 2; break;
    default: break;
  }
  if (message >= 0) {
    const int32_t level = host_.StatusMessageLevel();
    // A message already standing at levels 0 to 9 is left in place; level -1 or anything above 9
    // is replaced.
    if (level == -1 || level > 9) {
      const int32_t language = host_.DisplayLanguage();
      // A language outside 0 to 6 falls back to the first column.
      host_.SetStatusMessage(10, kStatusTexts[message][language >= 0 && language < 7 ? language : 0]);
    }
  }
  if ((oldState == ClientStates::kConnectionLost || oldState == ClientStates::kChangingWorld ||
       oldState == ClientStates::kLoggingIn) &&
      host_.StatusMessageLevel() == 10) {
    // The level test limits this to messages at the level used above, so one standing at another
    // level survives the state change.
    host_.SetStatusMessage(-1, std::string());
  }
  // A selection does not outlast a state change; its end hook is queued and runs in a later drain
  // of queue A.
  if (selectionActive_) RunFocusedComponentHook();
}

void InterfaceManager::SetTopLevelInterface(int32_t id) {
  // Nothing is loaded here. The next tick sees the empty topLevel_ and asks for the new id,
  // repeating until it is ready or fails.
  topLevelId_ = id;
  topLevel_.Reset();
  layoutDone_ = false;
}

// --- Layout ------------------------------------------------------------------

namespace {

// Sizes, positions and aspects come from interface files and scripts, any
// 32-bit value: the layout works in 64 bits and keeps the nearest 32-bit
// length, where 32-bit sums and products would overflow.
int32_t SaturatedLength(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

void InterfaceManager::ComputeSize(Component& c, int32_t parentWidth, int32_t parentHeight, bool notify,
                                   const SharedRef<Component>& reference) {
  // The old size is kept because the resize hook below is queued on a difference between it and
  // the final size, after aspect and margins are applied.
  const int32_t oldWidth = c.width;
  const int32_t oldHeight = c.height;
  // Mode 0 is a fixed length, mode 1 the parent less a margin, mode 2 a share of the parent in
  // 1/16384: base 8192 in a parent of 765 gives 382. Other modes, among them the aspect mode 4,
  // keep the current length at this stage.
  auto axis = [](uint8_t mode, int64_t base, int64_t parent, int32_t current) {
    switch (mode) {
      case 0: return SaturatedLength(base);
      case 1: return SaturatedLength(parent - base);
      case 2: return SaturatedLength((parent * base) >> 14);
      default: return current;
    }
  };
  c.width = axis(c.widthMode, c.baseWidth, parentWidth, c.width);
  c.height = axis(c.heightMode, c.baseHeight, parentHeight, c.height);
  // A zero aspect would divide by zero: such a size keeps its value.
  if (c.widthMode == 4 && c.aspectHeight != 0) {
    // Height has to be settled before this: 300 high with aspect 16 to 9 gives a width of 533. If
    // both axes use mode 4, the height below is then derived from this new width.
    c.width = SaturatedLength(int64_t{c.height} * c.aspectWidth / c.aspectHeight);
  }
  if (c.heightMode == 4 && c.aspectWidth != 0) {
    c.height = SaturatedLength(int64_t{c.aspectHeight} * c.width / c.aspectWidth);
  }
  if (c.extendToWindowEdges != 0) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    host_.ViewMargins(left, top, right, bottom);
    c.width = SaturatedLength(int64_t{c.width} - left - right);
    c.height = SaturatedLength(int64_t{c.height} - top - bottom);
  }
  if (notify && c.hooks != nullptr && (layoutDirty_ || c.width != oldWidth || c.height != oldHeight)) {
    // The hook is queued rather than run, so no script can change the child lists while the layout
    // is iterating over them.
    if (const ComponentHook* hook = c.hooks->Find(43)) queueA_.AppendEvent(*hook, c.TargetKey(), reference);
  }
}

// ComputeSize must have run first, because the centred and far-edge modes use the component's own
// width and height.
void InterfaceManager::ComputePosition(Component& c, int32_t parentWidth, int32_t parentHeight) const {
  auto axis = [](uint8_t mode, int64_t base, int64_t parent, int64_t own, int32_t current) {
    // Bases in modes 3 to 5 are shares of the parent in 1/16384. For a parent of 800 and an own
    // size of 200, base 10 gives 310 in mode 1 (centred) and 590 in mode 2 (from the far edge),
    // while base 4096 gives 200, 500 and 400 in modes 3, 4 and 5.
    const int64_t scaled = (parent * base) >> 14;
    switch (mode) {
      case 0: return SaturatedLength(base);
      case 1: return SaturatedLength((parent - own) / 2 + base);
      case 2: return SaturatedLength(parent - own - base);
      case 3: return SaturatedLength(scaled);
      case 4: return SaturatedLength((parent - own) / 2 + scaled);
      case 5: return SaturatedLength(parent - own - scaled);
      default: return current;
    }
  };
  c.x = axis(c.xMode, c.baseX, parentWidth, c.width, c.x);
  c.y = axis(c.yMode, c.baseY, parentHeight, c.height, c.y);
  if (c.extendToWindowEdges != 0) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    host_.ViewMargins(left, top, right, bottom);
    c.x = SaturatedLength(int64_t{c.x} + left);
    c.y = SaturatedLength(int64_t{c.y} + top);
  }
}

void InterfaceManager::LayoutContainer(Component& c, bool notify) {
  const auto* layer = AsLayer(c);
  if (layer == nullptr) return;
  // Children of a scrolling layer are laid out against its scroll size; zero on an axis means it
  // does not scroll there and the layer's own size counts.
  const int32_t contentWidth = layer->scrollWidth != 0 ? layer->scrollWidth : c.width;
  const int32_t contentHeight = layer->scrollHeight != 0 ? layer->scrollHeight : c.height;
  LayoutComponents(layer->FirstList(), contentWidth, contentHeight, notify);
  LayoutComponents(layer->SecondList(), contentWidth, contentHeight, notify);
  if (SharedRef<SubInterface> sub = FindSubInterface(c.Uid())) {
    SharedRef<Interface> opened;
    // The top-level interface is not laid out a second time inside one of its own containers,
    // which would overwrite its screen-sized layout with the container's.
    if (set_.Get(sub->interfaceId, opened) == InterfaceStatus::Ready && opened && opened != topLevel_) {
      LayoutComponents(opened->RootList(), contentWidth, contentHeight, notify);
    }
  }
}

void InterfaceManager::LayoutComponents(const ChildList& list, int32_t parentWidth, int32_t parentHeight,
                                        bool notify) {
  // The counter is shared by the nested calls that come back through LayoutContainer. It bounds
  // the recursion when containers or opened interfaces lead back to each other; anything deeper is
  // left as it was.
  static thread_local int32_t depth = 0;
  if (depth >= kMaxDepth) return;
  ++depth;
  for (const ChildEntry& entry : list) {
    if (!entry.component) continue;
    // UpdateComponentGeometry reads the difference of this running count to report how much work a
    // call caused.
    ++laidOut_;
    Component& c = *entry.component;
    ComputeSize(c, parentWidth, parentHeight, notify, entry.component);
    ComputePosition(c, parentWidth, parentHeight);
    if (c.IsContainer()) LayoutContainer(c, notify);
  }
  --depth;
}

SharedRef<Component> InterfaceManager::GetComponentContainer(const Component& c, bool decodeFlag) {
  SharedRef<Component> container;
  // A component with a parent inside its own interface finds it by uid, interface id in the upper
  // 16 bits and component index in the lower: interface 548, parent 3 is 35913731.
  if (c.parentIndex != Component::kNone16) {
    set_.GetComponent(static_cast<int32_t>(static_cast<uint32_t>(c.interfaceId) << 16 | c.parentIndex), container);
    return container;
  }
  if (decodeFlag) return container;
  // A root component has no parent index, so its container is the one its interface was opened in.
  // The map is keyed by that container, not by the interface opened, hence the search through the
  // values.
  for (const auto& [uid, sub] : subInterfaces_) {
    if (sub->state != SubInterface::kClosed && sub->interfaceId == c.interfaceId) {
      set_.GetComponent(static_cast<int32_t>(uid), container);
      break;
    }
  }
  return container;
}

// Lays out one component and what it contains again, returning the number of components visited,
// itself included.
uint64_t InterfaceManager::UpdateComponentGeometry(Component& c, bool decodeFlag) {
  const uint64_t before = laidOut_;
  ++laidOut_;
  const SharedRef<Component> container = GetComponentContainer(c, decodeFlag);
  // No container found means a root of the top-level interface, or decodeFlag set on a root
  // component; both are measured against the screen.
  const int32_t width = container ? container->width : host_.ScreenWidth();
  const int32_t height = container ? container->height : host_.ScreenHeight();
  // Notification is off here and for the children, so a recalculation queues no resize hooks.
  ComputeSize(c, width, height, false, {});
  ComputePosition(c, width, height);
  if (c.IsContainer()) LayoutContainer(c, false);
  return laidOut_ - before;
}

void InterfaceManager::SendComponentContinue(const SharedRef<Component>& component) {
  // One continue may be outstanding at a time. Further requests are ignored until a sub-interface
  // opens, the modal ones are closed or everything is closed.
  if (continueComponent_ || !component) return;
  continueComponent_ = component;
  const Component& c = *component;
  const uint16_t interfaceId = c.componentIndex == Component::kNone16 ? 0xFFFF : c.interfaceId;
  // All three 16-bit values go out low byte first: component index 0x0102 is sent as 02 01.
  const std::vector<uint8_t> payload = {static_cast<uint8_t>(c.componentIndex), static_cast<uint8_t>(c.componentIndex >> 8),
                                        static_cast<uint8_t>(interfaceId), static_cast<uint8_t>(interfaceId >> 8),
                                        static_cast<uint8_t>(c.childIndex), static_cast<uint8_t>(c.childIndex >> 8)};
  host_.SendClientPacket(kContinueOpcode, payload);
}

std::vector<int32_t> InterfaceManager::OpenSubInterfaceIds() const {
  std::vector<std::pair<uint32_t, int32_t>> open;
  for (const auto& [uid, sub] : subInterfaces_) {
    if (sub->state != SubInterface::kClosed) open.emplace_back(uid, sub->interfaceId);
  }
  // The hash map has no fixed order; sorting by parent uid makes the result the same for the same
  // set of open interfaces.
  std::sort(open.begin(), open.end());
  std::vector<int32_t> ids;
  for (const auto& entry : open) ids.push_back(entry.second);
  return ids;
}

// --- Hook queues ---------------------------------------------------------------

void InterfaceManager::DrainHookQueue(HookEventQueue& queue) {
  // The events are moved out before any runs, so hooks may append to the same queue while this
  // loop is going; Tick repeats the drain until nothing new arrives.
  std::vector<HookEvent> taken;
  queue.TakeAll(taken);
  for (const HookEvent& event : taken) {
    if (event.cancelled) continue;
    if (event.component && event.component->childIndex != Component::kNone16) {
      // A run-time child is run only while its parent still holds it.
      SharedRef<Component> parent;
      set_.GetComponent(event.component->Uid(), parent);
      const LayerComponent* layer = parent ? AsLayer(*parent) : nullptr;
      // The slot is compared by identity, since a script may have deleted the child, or put
      // another one at the same index, after the event was queued.
      const size_t index = event.component->childIndex;
      if (layer == nullptr || index >= layer->listC.size() ||
          layer->listC[index].component.get() != event.component.get()) {
        continue;
      }
    }
    if (scripts_ != nullptr) scripts_->RunHookEvent(event, kHookLimit);
  }
  queue.Recycle(taken);
}

// Runs a hook at once instead of through a queue, so its effects are visible when the call
// returns. A component without that hook, or a manager without scripts, does nothing.
void InterfaceManager::RunHookNow(const SharedRef<Component>& component, int32_t kind, int32_t x, int32_t y,
                                  const SharedRef<Component>& second) {
  if (!component || component->hooks == nullptr || scripts_ == nullptr) return;
  const ComponentHook* hook = component->hooks->Find(kind);
  if (hook == nullptr) return;
  HookEvent event;
  BuildHookEvent(event, *hook, component->TargetKey(), component, x, y, true);
  event.secondComponent = second;
  scripts_->RunHookEvent(event, kHookLimit);
}

// --- Event flags, selection, options -----------------------------------------

ComponentEventFlags InterfaceManager::GetComponentEventFlags(const Component& c) const {
  const uint32_t uid = static_cast<uint32_t>(c.Uid());
  // Flags set on a component that is not a run-time child are stored under child index -1, which
  // is 0xFFFFFFFF as a key.
  const uint32_t child = c.childIndex == Component::kNone16 ? 0xFFFFFFFFu : c.childIndex;
  auto outer = eventFlags_.find(uid);
  if (outer != eventFlags_.end()) {
    auto inner = outer->second.find(child);
    // Flags set at run time replace the component's own mask completely, even when they are zero;
    // the two are not merged.
    if (inner != outer->second.end()) return inner->second;
  }
  if (c.eventMask != 0 || c.eventParam != -1) return {c.eventMask, c.eventParam};
  return {};
}

void InterfaceManager::SetComponentEventFlags(int32_t uid, int32_t childIndex, ComponentEventFlags flags) {
  eventFlags_[static_cast<uint32_t>(uid)][static_cast<uint32_t>(childIndex)] = flags;
}

// Reports just what was set at run time, and leaves out untouched if there is nothing; unlike
// GetComponentEventFlags it does not fall back to the component's own mask.
bool InterfaceManager::FindComponentEventFlags(int32_t uid, int32_t childIndex, ComponentEventFlags& out) const {
  auto outer = eventFlags_.find(static_cast<uint32_t>(uid));
  if (outer == eventFlags_.end()) return false;
  auto inner = outer->second.find(static_cast<uint32_t>(childIndex));
  if (inner == outer->second.end()) return false;
  out = inner->second;
  return true;
}

void InterfaceManager::DropComponentEventFlags(int32_t interfaceId) {
  for (auto it = eventFlags_.begin(); it != eventFlags_.end();) {
    // The upper half of the key is the interface id, so this removes the flags of all its
    // components and their children. erase returns the following entry, which keeps the iteration
    // valid.
    it = static_cast<int32_t>(it->first >> 16) == interfaceId ? eventFlags_.erase(it) : std::next(it);
  }
}

// Makes the component the active selection and caches what later steps need from it, so these
// values do not follow changes made to the component afterwards. Its hook 15 is queued, not run
// here.
void InterfaceManager::SelectComponent(const SharedRef<Component>& component, const std::string* name) {
  if (!component) return;
  Component& c = *component;
  if (c.hooks != nullptr) {
    if (const ComponentHook* hook = c.hooks->Find(15)) queueA_.AppendEvent(*hook, c.TargetKey(), component);
  }
  const ComponentEventFlags flags = GetComponentEventFlags(c);
  selectionActive_ = true;
  selectedUid_ = c.Uid();
  selectedChild_ = c.childIndex == Component::kNone16 ? -1 : c.childIndex;
  // The target mask is bits 11 to 17 of the flags: 0x1800 gives 3.
  targetMask_ = (flags.flags >> 11) & 0x7F;
  targetParam_ = flags.targetParam;
  selectedObject_ = c.GetObject();
  targetValue_ = c.targetValue == Component::kNone16 ? -1 : c.targetValue;
  // A blank verb, or a mask without any target, ends up as the text "null", so targetVerb_ is not
  // empty after a selection.
  targetVerb_ = targetMask_ == 0 || c.targetVerb.find_first_not_of(" \t\n\r") == std::string::npos ? std::string()
                                                                                                  : c.targetVerb;
  if (targetVerb_.empty()) targetVerb_ = "null";
  // Without a name the one from the previous selection stays.
  if (name != nullptr) selectedName_ = *name;
  // Tick resets the cursor just while nothing is selected, so this one holds until the selection
  // ends.
  cursorId_ = c.targetCursor == Component::kNone16 ? -1 : c.targetCursor;
}

void InterfaceManager::RunFocusedComponentHook() {
  SharedRef<Component> selected;
  // The component is looked up again by uid and child index because it may be gone by now; the
  // selection is ended below in either case.
  set_.GetComponentOrChild(selectedUid_, selectedChild_, selected);
  if (selected && selected->hooks != nullptr) {
    if (const ComponentHook* hook = selected->hooks->Find(16)) {
      queueA_.AppendEvent(*hook, selected->TargetKey(), selected);
    }
  }
  selectedObject_ = -1;
  cursorId_ = -1;
  selectionActive_ = false;
}

// Runs the component's option hook first, whatever the option number, and then sends the option to
// the server if the flags, the client state and the number allow it.
void InterfaceManager::RunComponentOption(const SharedRef<Component>& component, int32_t uid, int32_t childIndex,
                                          int32_t option, const std::string* text) {
  if (!component) return;
  Component& c = *component;
  if (c.hooks != nullptr && scripts_ != nullptr) {
    if (const ComponentHook* hook = c.hooks->Find(38)) {
      HookEvent event;
      BuildHookEvent(event, *hook, c.TargetKey(), component, 0, 0, false);
      event.opNumber = option;
      if (text != nullptr) event.text = *text;
      scripts_->RunHookEvent(event, kHookLimit);
    }
  }
  // The range test must come before the shift. Option n needs bit n of the flags, so option 3
  // needs the bit of value 8.
  if (option < 1 || option > 31 || ((GetComponentEventFlags(c).flags >> option) & 1) == 0) return;
  const int32_t state = host_.ClientState();
  if (state != ClientStates::kLobby && state != ClientStates::kLoginScreenWithLobby && state != ClientStates::kInGame) {
    return;
  }
  // Options 11 to 31 have no packet; the hook above is all they cause.
  if (option > 10) return;
  if (!c.runtimeText.empty()) {
    // The target name's form: kind, name, uid, child index and option.
    std::vector<uint8_t> payload = {static_cast<uint8_t>(128 - c.targetKind)};
    uint64_t position = 0;
    while (position < c.runtimeText.size()) {
      // The decode call is what moves position forward; a character may take several bytes of the
      // text but adds one byte to the payload.
      const uint32_t codePoint = DecodeUtf8Char(c.runtimeText.data(), position, c.runtimeText.size());
      // Code points above 0xFFFF are replaced before the cast, which would otherwise cut them down
      // to an unrelated character.
      payload.push_back(CodePointToGameChar(static_cast<uint16_t>(codePoint > 0xFFFF ? '?' : codePoint)));
    }
    const uint32_t u = static_cast<uint32_t>(uid);
    // A zero byte ends the text, then uid and child index follow high byte first; option 3 goes
    // out as 125.
    payload.insert(payload.end(), {0, static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16),
                                   static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u),
                                   static_cast<uint8_t>(childIndex >> 8), static_cast<uint8_t>(childIndex),
                                   static_cast<uint8_t>(128 - option)});
    host_.SendClientPacket(kTargetOptionOpcode, payload);
    return;
  }
  // Indexed by option - 1, so option 1 uses 102 and option 10 uses 81; the earlier range tests
  // keep the index inside the table.
  static constexpr int32_t kOptionOpcodes[10] = {102, 114, 75, 50, 55, 52, 20, 46, 26, 81};
  const int32_t object = c.GetObject();
  const uint32_t u = static_cast<uint32_t>(uid);
  // The byte order differs per field and has to stay as it is: uid 0x02240003 is written as 00 03
  // 02 24, and the low bytes of object and child index have 128 added, wrapping at 256.
  std::vector<uint8_t> payload = {static_cast<uint8_t>(object >> 8), static_cast<uint8_t>((object & 0xFF) + 128),
                                  static_cast<uint8_t>((childIndex & 0xFF) + 128), static_cast<uint8_t>(childIndex >> 8),
                                  static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u),
                                  static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16)};
  host_.SendClientPacket(kOptionOpcodes[option - 1], payload);
}

// --- Sub-interfaces ------------------------------------------------------------

SharedRef<SubInterface> InterfaceManager::FindSubInterface(int32_t parentUid) const {
  auto it = subInterfaces_.find(static_cast<uint32_t>(parentUid));
  // A closed record can remain in the map until its closer erases it, so it is treated as absent.
  if (it == subInterfaces_.end() || it->second->state == SubInterface::kClosed) return {};
  return it->second;
}

void InterfaceManager::OpenSubInterface(const SharedRef<SubInterface>& record, bool byScript) {
  if (!record) return;
  const uint32_t key = static_cast<uint32_t>(record->parentUid);
  auto existing = subInterfaces_.find(key);
  if (existing != subInterfaces_.end()) {
    std::vector<int32_t> closed;
    // The extra reference keeps the old record alive while its map entry is erased.
    const SharedRef<SubInterface> old = existing->second;
    // Opening the same interface again in the same place does not unload it, so the loaded copy
    // can be used for the new record.
    CloseSubInterface(old, old->interfaceId != record->interfaceId, byScript, closed);
    for (int32_t uid : closed) subInterfaces_.erase(static_cast<uint32_t>(uid));
  }
  subInterfaces_[key] = record;
  SharedRef<Interface> opened;
  SharedRef<Component> parent;
  set_.Get(record->interfaceId, opened);
  set_.GetComponent(record->parentUid, parent);
  if (opened && parent) LayoutComponents(opened->RootList(), parent->width, parent->height, byScript);
  RestartModelAnimations(record->interfaceId);
  continueComponent_.Reset();  // the next page of a dialogue can be continued again
  record->state = SubInterface::kOpen;
  // An opening by script runs no load hooks and sends no notice here, but its layout above does
  // queue resize hooks.
  if (!byScript) {
    if (scripts_ != nullptr) scripts_->RunLoadHooks(record->interfaceId);
    if (topLevel_) NotifyInterfaceComponents(topLevelId_, 41);
  }
}

void InterfaceManager::RestartModelAnimations(int32_t id) {
  SharedRef<Interface> loaded;
  if (set_.Get(id, loaded) != InterfaceStatus::Ready || !loaded) return;
  for (const ChildEntry& entry : loaded->components) {
    Component* c = entry.component.get();
    // The type test guards the cast below, which is unchecked.
    if (c == nullptr || c->type != 6) continue;
    auto* model = static_cast<ModelComponent*>(c);
    if (model->animationId == -1) continue;
    // Models without an animation were skipped above, so just the animated ones are marked.
    model->modelDirty = true;
    model->animationDirty = false;
  }
}

void InterfaceManager::MoveSubInterface(const SharedRef<SubInterface>& record, int32_t parentUid) {
  if (!record) return;
  auto it = subInterfaces_.find(static_cast<uint32_t>(record->parentUid));
  // The entry is erased only if it is still this record; another one opened at the old place
  // meanwhile stays.
  if (it != subInterfaces_.end() && it->second.get() == record.get()) subInterfaces_.erase(it);
  record->parentUid = parentUid;
  subInterfaces_[static_cast<uint32_t>(parentUid)] = record;
  if (topLevelId_ != -1) NotifyInterfaceComponents(topLevelId_, 41);
}

// Marks the record closed and adds its parent uid to closed, but leaves the map entry alone; the
// caller must erase the collected uids once the whole chain is done.
void InterfaceManager::CloseSubInterface(const SharedRef<SubInterface>& record, bool unload, bool silent,
                                         std::vector<int32_t>& closed) {
  if (!record) return;
  // Recording the uid before descending also ends the recursion if sub-interfaces are nested in a
  // circle.
  closed.push_back(record->parentUid);
  record->state = SubInterface::kClosed;
  if (unload) set_.Unload(record->interfaceId);
  DropComponentEventFlags(record->interfaceId);
  // The state is already closed at this point, so the notice does not descend into the interface
  // being closed.
  if (!silent && topLevelId_ != -1) NotifyInterfaceComponents(topLevelId_, 41);
  // Script-opened sub-interfaces nested in the closed one close with it.
  std::vector<SharedRef<SubInterface>> nested;
  for (const auto& [uid, sub] : subInterfaces_) {
    if (std::find(closed.begin(), closed.end(), static_cast<int32_t>(uid)) != closed.end()) continue;
    // The upper half of a parent uid names the interface that holds the container: 0x02240003 lies
    // in interface 0x0224. The matches are copied out first, because closing them can run hooks
    // that change the map.
    if (sub->kind == SubInterface::kScript && static_cast<int32_t>(uid >> 16) == record->interfaceId) {
      nested.push_back(sub);
    }
  }
  for (const SharedRef<SubInterface>& sub : nested) {
    // Checked again, since closing an earlier sibling may already have closed this one.
    if (std::find(closed.begin(), closed.end(), sub->parentUid) == closed.end()) {
      CloseSubInterface(sub, true, silent, closed);
    }
  }
}

void InterfaceManager::RemoveSubInterface(const SharedRef<SubInterface>& record, bool unload, bool silent) {
  std::vector<int32_t> closed;
  CloseSubInterface(record, unload, silent, closed);
  for (int32_t uid : closed) subInterfaces_.erase(static_cast<uint32_t>(uid));
}

void InterfaceManager::CloseModalSubInterfaces() {
  // The packet goes out even when no modal sub-interface is open.
  host_.SendClientPacket(kCloseModalOpcode, {});
  continueComponent_.Reset();
  std::vector<SharedRef<SubInterface>> modal;
  for (const auto& [uid, sub] : subInterfaces_) {
    if (sub->kind == SubInterface::kModal) modal.push_back(sub);
  }
  std::vector<int32_t> closed;
  // Closed silently: no notice 41 is run for these or for what is nested in them.
  for (const SharedRef<SubInterface>& sub : modal) CloseSubInterface(sub, true, true, closed);
  for (int32_t uid : closed) subInterfaces_.erase(static_cast<uint32_t>(uid));
}

void InterfaceManager::CloseAll() {
  if (topLevelId_ != -1) {
    set_.Unload(topLevelId_);
    // The id is cleared before the sub-interfaces are closed, so their notices, which need a
    // top-level id, are skipped for an interface that has just been unloaded.
    topLevelId_ = -1;
    topLevel_.Reset();
    layoutDone_ = false;
  }
  std::vector<SharedRef<SubInterface>> all;
  for (const auto& [uid, sub] : subInterfaces_) all.push_back(sub);
  std::vector<int32_t> closed;
  for (const SharedRef<SubInterface>& sub : all) {
    // The list was copied up front, and closing one record may have closed others in it as nested.
    if (sub->state != SubInterface::kClosed) CloseSubInterface(sub, true, false, closed);
  }
  continueComponent_.Reset();
  for (int32_t uid : closed) subInterfaces_.erase(static_cast<uint32_t>(uid));
}

bool InterfaceManager::NotifyInterfaceComponents(int32_t interfaceId, int32_t kind) {
  SharedRef<Interface> found;
  if (set_.Get(interfaceId, found) != InterfaceStatus::Ready || !found) return false;
  // A copy is walked, because a hook may add or remove components and so invalidate iterators into
  // the interface's own table. The copied references also keep the components alive.
  const ChildList table = found->components;
  NotifyComponents(table, kind, 0);
  return true;
}

// Runs the hook of the given kind at once on each component, after those of its children and of
// the sub-interface opened in it. The depth limit ends the descent when opened interfaces contain
// each other.
void InterfaceManager::NotifyComponents(const ChildList& list, int32_t kind, int32_t depth) {
  if (depth >= kMaxDepth) return;
  for (const ChildEntry& entry : list) {
    if (!entry.component) continue;
    Component& c = *entry.component;
    if (const LayerComponent* layer = AsLayer(c)) {
      // Copied for the same reason as the component table: the hooks run below may change the
      // layer's lists.
      const ChildList children = layer->listD.empty() ? layer->listC : layer->listD;
      NotifyComponents(children, kind, depth + 1);
      if (SharedRef<SubInterface> sub = FindSubInterface(c.Uid())) {
        SharedRef<Interface> opened;
        if (set_.Get(sub->interfaceId, opened) == InterfaceStatus::Ready && opened) {
          const ChildList table = opened->components;
          NotifyComponents(table, kind, depth + 1);
        }
      }
    }
    if (c.hooks == nullptr || c.hooks->Find(kind) == nullptr) continue;
    // An earlier hook in this pass may have removed the child while the copied list still holds
    // it; for kind 41 it is then passed over.
    if (kind == 41 && c.childIndex != Component::kNone16) {
      SharedRef<Component> parent;
      set_.GetComponent(c.Uid(), parent);
      const LayerComponent* layer = parent ? AsLayer(*parent) : nullptr;
      if (layer == nullptr || c.childIndex >= layer->listC.size() ||
          layer->listC[c.childIndex].component.get() != &c) {
        continue;
      }
    }
    HookEvent event;
    BuildHookEvent(event, *c.hooks->Find(kind), c.TargetKey(), entry.component, 0, 0, false);
    if (scripts_ != nullptr) scripts_->RunHookEvent(event, kHookLimit);
  }
}

}  // namespace hlx
