// InterfaceManager: the owner of everything the client knows about
// interfaces at run time -- the interface set, the top-level interface and
// the sub-interfaces opened into containers, the per-component event flags
// the server grants, selection mode, the drag and two-pointer gesture state,
// the input gathered for this tick and the three hook-event queues (A, B, C).
//
// Tick, once per 20 ms game tick: loads and lays out the top-level interface
// when its id is set and the data is ready, re-lays it out when the virtual
// screen size changes, gathers input, walks the component tree (the tree
// pass: rectangles, clips, half-open hit tests, pointer hooks, key bindings,
// every-tick and input hooks, drags, drop targets), drains queues B, C then
// A through the hook scripts and finishes drags. Draw, once per frame, walks
// the same trees through an InterfaceCanvas at the positions the pass left.
//
// Bounds: the walks stop at a nesting depth of kMaxDepth (a sub-interface
// opened into itself would otherwise never end); input rings and queues are
// bounded. Ownership: the manager owns the set, tables, queues and input
// lists; it holds shared references to interfaces and sub-interface records
// and weak references to dragged and gesture components. The host and the
// hook scripts are not owned. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/containers/SharedRef.h"
#include "interface/ChangeLogView.h"
#include "interface/HookEvent.h"
#include "interface/HookScripts.h"
#include "interface/InterfaceCanvas.h"
#include "interface/PointerGestures.h"
#include "interface/InterfaceInput.h"
#include "interface/InterfaceSet.h"

namespace hlx {

// What the manager needs of the application.
class InterfaceManagerHost {
 public:
  virtual ~InterfaceManagerHost() = default;
  virtual int32_t ClientState() const = 0;
  virtual int32_t TickCount() const = 0;
  // The virtual screen size the top-level interface fills.
  virtual int32_t ScreenWidth() const = 0;
  virtual int32_t ScreenHeight() const = 0;
  // The entity overlays' marker pass over the NPCs, once per tick that ran
  // the tree pass.
  virtual void EntityMarkerPass() = 0;
  // The top-level interface loaded (or failed): 20 ms ticks, window shown.
  virtual void ShowGameWindow() = 0;
  // A client packet to the game connection; false when none is connected.
  virtual bool SendClientPacket(int32_t opcode, const std::vector<uint8_t>& payload) = 0;
  // The display language id (0 to 6) the status texts are chosen in.
  virtual int32_t DisplayLanguage() const = 0;
  // The loading message slot the reconnect and world-login texts go to: the
  // level (priority code) of the message shown, -1 when none; a level of -1
  // takes the shown message away.
  virtual int32_t StatusMessageLevel() const = 0;
  virtual void SetStatusMessage(int32_t level, const std::string& text) = 0;
  // Milliseconds of a steady clock, for the gestures' timed update.
  virtual int64_t NowMs() const;
  // The view's margins inside the window in virtual-screen units, which a
  // component laid out to the window's edges covers too.
  virtual void ViewMargins(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const = 0;
};

// The right-click menu as the tree pass feeds it: the component under the
// pointer adds its options while the menu takes them (closed, or shown by
// scripts); a mouse-opaque component first clears what lies beneath.
class InterfaceMenuSink {
 public:
  virtual ~InterfaceMenuSink() = default;
  virtual bool AcceptsOptions() const = 0;
  virtual void ClearOptions() = 0;
  virtual void AddComponentOptions(const SharedRef<Component>& component) = 0;
};

struct ComponentEventFlags {
  int32_t flags = 0;
  int32_t targetParam = -1;
};

// A sub-interface opened into a container of another interface.
struct SubInterface {
  enum State : int32_t { kOpen = 0, kCreated = 1, kClosed = 2 };
  enum Kind : int32_t { kModal = 0, kScript = 3 };
  int32_t state = kCreated;
  int32_t interfaceId = -1;
  int32_t parentUid = -1;
  int32_t kind = kModal;
  virtual ~SubInterface() = default;
  // Whether the sub-interface stays open this tick. A plain one follows no
  // target, so it stays until it is closed; a targeted one asks its target.
  virtual bool KeepOpen() { return true; }
};

// The drop request's 16 bytes for component d dropped on t.
std::vector<uint8_t> DropRequestPayload(const Component& d, const Component& t);

class InterfaceManager final : public ComponentListDrawer {
 public:
  static constexpr int32_t kMaxDepth = 32;
  static constexpr int32_t kCloseModalOpcode = 123;
  static constexpr int32_t kDropOpcode = 21;
  static constexpr int32_t kContinueOpcode = 110;
  static constexpr int32_t kTargetOptionOpcode = 17;  // variable size
  static constexpr int32_t kHookLimit = 500000;

  InterfaceManager(InterfaceManagerHost& host, const InterfaceDataSource* source, ComponentFactory factory,
                   HookScripts* scripts);
  ~InterfaceManager() override;
  InterfaceManager(const InterfaceManager&) = delete;
  InterfaceManager& operator=(const InterfaceManager&) = delete;

  void Tick(bool tickFlag);
  void OnStateChange(int32_t oldState, int32_t newState);
  void GatherInput();
  void LayoutComponents(const ChildList& list, int32_t parentWidth, int32_t parentHeight, bool notify);
  void ProcessComponents(const SharedRef<Interface>& walked, const ChildList& list, int32_t originX, int32_t originY,
                         int32_t clipX1, int32_t clipY1, int32_t clipX2, int32_t clipY2, float pointerX,
                         float pointerY, bool tickFlag, int32_t depth = 0);
  void DrainHookQueue(HookEventQueue& queue);

  // The top-level interface: set by the client state or the server.
  void SetTopLevelInterface(int32_t id);
  int32_t TopLevelId() const { return topLevelId_; }
  const SharedRef<Interface>& TopLevel() const { return topLevel_; }
  bool LayoutDone() const { return layoutDone_; }
  void SetLayoutDirty() { layoutDirty_ = true; }

  // Per-frame draw of the top-level tree.
  void Draw(InterfaceCanvas& canvas);
  void DrawComponentList(InterfaceCanvas& canvas, const ChildList& list, int32_t originX, int32_t originY,
                         int32_t clipX, int32_t clipY, int32_t clipWidth, int32_t clipHeight);
  void DrawChildren(InterfaceCanvas& canvas, const Component& container, int32_t originX, int32_t originY,
                    int32_t clipX, int32_t clipY, int32_t clipWidth, int32_t clipHeight) override;

  // Sub-interfaces.
  void OpenSubInterface(const SharedRef<SubInterface>& record, bool byScript);
  void CloseSubInterface(const SharedRef<SubInterface>& record, bool unload, bool silent,
                         std::vector<int32_t>& closed);
  void RemoveSubInterface(const SharedRef<SubInterface>& record, bool unload, bool silent);
  void CloseModalSubInterfaces();
  void CloseAll();
  SharedRef<SubInterface> FindSubInterface(int32_t parentUid) const;
  // Re-keys an open sub-interface under another parent component and raises
  // event 41 on the top-level interface; a sub-interface open at the new
  // parent must be closed first.
  void MoveSubInterface(const SharedRef<SubInterface>& record, int32_t parentUid);
  // The model components of the ready interface `id` that play an
  // animation start it again from its beginning with their next model (an
  // interface shown anew, as the top level or opened into a component).
  void RestartModelAnimations(int32_t id);
  bool NotifyInterfaceComponents(int32_t interfaceId, int32_t kind);

  // Event flags, selection, options and drag.
  ComponentEventFlags GetComponentEventFlags(const Component& component) const;
  void SetComponentEventFlags(int32_t uid, int32_t childIndex, ComponentEventFlags flags);
  // The flags granted to (uid, child index) themselves; false when none are.
  bool FindComponentEventFlags(int32_t uid, int32_t childIndex, ComponentEventFlags& out) const;
  void DropComponentEventFlags(int32_t interfaceId);
  void SelectComponent(const SharedRef<Component>& component, const std::string* name);
  void RunFocusedComponentHook();
  void RunComponentOption(const SharedRef<Component>& component, int32_t uid, int32_t childIndex, int32_t option,
                          const std::string* text);
  void BeginDrag(const SharedRef<Component>& component, int32_t grabX, int32_t grabY,
                 const SharedRef<Interface>& owner);
  void CancelDrag();
  void GetDragPosition(float& x, float& y) const;
  bool DragActive() const { return !dragged_.Expired(); }

  // Pointer gestures: drag-scroll with inertia and two pointers.
  void UpdatePressGesture(int64_t elapsedMs);
  void RaisePressGestureHooks(int32_t stepX, int32_t stepY);
  void StepTwoPointerGesture();
  void OnTwoPointerInput(const TwoPointerEvent& event);
  const PressGesture& PressGestureState() const { return pressGesture_; }
  const TwoPointerGesture& TwoPointerState() const { return twoPointer_; }
  bool DragStarted() const { return dragStarted_; }

  // Script-driven layout: the container whose size a component is laid out
  // against (none: the screen), one component laid out again at once (and
  // its children when it is a layer, with no size-change hooks), and a
  // layer's children. Both answer how many components they laid out, so
  // that a script is charged for the tree it moved.
  SharedRef<Component> GetComponentContainer(const Component& component, bool decodeFlag);
  uint64_t UpdateComponentGeometry(Component& component, bool decodeFlag);
  uint64_t LayoutChildren(Component& component) {
    const uint64_t before = laidOut_;
    LayoutContainer(component, false);
    return laidOut_ - before;
  }
  // The continue packet for a component, unless one is already held: the
  // component stays held until the server answers by opening or closing a
  // sub-interface (or everything closes), so a page is continued once.
  void SendComponentContinue(const SharedRef<Component>& component);
  bool HoldsContinueComponent() const { return static_cast<bool>(continueComponent_); }
  // The component whose continue waits for the server's answer; null: none.
  const Component* HeldContinueComponent() const { return continueComponent_.get(); }
  // The server's close packet answered the continue: the next one may go.
  void ReleaseContinueComponent() { continueComponent_.Reset(); }
  // Interface ids of the open sub-interfaces, in the order of their layers' uids.
  std::vector<int32_t> OpenSubInterfaceIds() const;
  // Value pairs scripts store for the option menu.
  int32_t interfaceValuePair[2] = {0, 0};
  int32_t optionDefaultPair[2] = {0, 0};

  InterfaceSet& Set() { return set_; }
  // The application side the manager reports to (not owned).
  InterfaceManagerHost& Host() const { return host_; }
  InterfaceInput& Input() { return input_; }
  HookEventQueue& QueueA() { return queueA_; }
  HookEventQueue& QueueB() { return queueB_; }
  HookEventQueue& QueueC() { return queueC_; }
  int32_t WheelSteps() const { return wheelSteps_; }
  const std::vector<InputKeyEvent>& KeyEventsA() const { return keyEventsA_; }
  const std::vector<InputKeyEvent>& KeyEventsB() const { return keyEventsB_; }
  const std::vector<InputCodeEvent>& CodeEvents() const { return codeEvents_; }
  int32_t CursorId() const { return cursorId_; }
  bool SelectionActive() const { return selectionActive_; }
  // The screen the top-level interface was last laid out on, in interface
  // units (-1 before it loaded).
  int32_t LaidOutWidth() const { return screenWidth_; }
  int32_t LaidOutHeight() const { return screenHeight_; }
  // Selection mode as the option builders read it.
  int32_t TargetMask() const { return targetMask_; }
  int32_t TargetParam() const { return targetParam_; }
  const std::string& TargetVerb() const { return targetVerb_; }
  const std::string& SelectedName() const { return selectedName_; }
  int32_t SelectedUid() const { return selectedUid_; }
  int32_t SelectedChild() const { return selectedChild_; }
  int32_t SelectedObject() const { return selectedObject_; }
  // Ends selection mode without running the focused component's hook.
  void CancelSelection() {
    selectionActive_ = false;
    selectedObject_ = -1;
    cursorId_ = -1;
  }
  HookScripts* Scripts() { return scripts_; }
  void SetMenuSink(InterfaceMenuSink* sink) { menuSink_ = sink; }
  int32_t MouseButtons() const { return input_.buttonMask; }
  void SetMouseOverHooksEnabled(bool on) { mouseOverHooksEnabled_ = on; }
  // The record of game-state changes the change-log hooks compare with
  // (null: those hooks never run). Not owned.
  void SetChangeLog(const ChangeLogView* log) { changeLog_ = log; }
  // The change-log hooks of one component (the tree pass runs them on every
  // component while the log is not held).
  void ChangeLogHooks(const SharedRef<Component>& component);

  // Whether a game view drew the world in this frame and in the one before:
  // the game view marks its frames, the frame's interface draw moves the
  // mark on at its start and changes the swap interval when the two differ.
  void MarkWorldViewDrawn() { worldViewDrawn_ = true; }
  void StartWorldViewFrame() {
    worldViewDrawnLast_ = worldViewDrawn_;
    worldViewDrawn_ = false;
  }
  bool WorldViewDrawn() const { return worldViewDrawn_; }
  bool WorldViewDrawnLastFrame() const { return worldViewDrawnLast_; }

  // The game view the runtime knows: set anew by the game view's update on
  // every last tick of a frame, kept while no other takes its place.
  SharedRef<Component> activeGameView;
  // The game-view mode scripts set (0, 1, 2, 5 or 255); 0 stops the game
  // view from drawing.
  uint8_t gameViewMode = 1;
  // Set: the game view leaves the world update alone.
  uint8_t worldUpdateHold = 0;

 private:
  void PointerHooks(const SharedRef<Component>& component, int32_t x, int32_t y, bool pressedNow, bool held,
                    bool over, float pointerX, float pointerY, const PressEvent* press);
  void KeyBindings(const SharedRef<Component>& component);
  void InputHooks(const SharedRef<Component>& component);
  void AppendPointerHook(HookEventQueue& queue, const SharedRef<Component>& component, int32_t kind, int32_t x,
                         int32_t y, float pointerX, float pointerY);
  void ComputeSize(Component& component, int32_t parentWidth, int32_t parentHeight, bool notify,
                   const SharedRef<Component>& reference);
  void ComputePosition(Component& component, int32_t parentWidth, int32_t parentHeight) const;
  void LayoutContainer(Component& component, bool notify);
  void NotifyComponents(const ChildList& list, int32_t kind, int32_t depth);
  void DragStep();
  SharedRef<Component> FindDragBounds(bool& screenBounds) const;
  void RunHookNow(const SharedRef<Component>& component, int32_t kind, int32_t x, int32_t y,
                  const SharedRef<Component>& second = {});

  InterfaceManagerHost& host_;
  InterfaceSet set_;
  HookScripts* scripts_;
  InterfaceInput input_;
  int32_t wheelSteps_ = 0;
  std::vector<InputKeyEvent> keyEventsA_, keyEventsB_;
  std::vector<InputCodeEvent> codeEvents_;
  int32_t screenWidth_ = -1, screenHeight_ = -1;
  int32_t topLevelId_ = -1;
  SharedRef<Interface> topLevel_;
  std::unordered_map<uint32_t, SharedRef<SubInterface>> subInterfaces_;
  std::unordered_map<uint32_t, std::unordered_map<uint32_t, ComponentEventFlags>> eventFlags_;
  bool mouseOverHooksEnabled_ = true;
  InterfaceMenuSink* menuSink_ = nullptr;  // not owned
  const ChangeLogView* changeLog_ = nullptr;  // not owned
  bool layoutDone_ = false;
  bool layoutDirty_ = false;
  HookEventQueue queueA_, queueB_, queueC_;
  // The tree pass's copies of the lists it walks, two per depth (sized once).
  std::vector<ChildList> walkLists_;

  // Selection.
  bool selectionActive_ = false;
  int32_t targetMask_ = 0, targetParam_ = -1;
  std::string targetVerb_, selectedName_;
  int32_t selectedUid_ = -1, selectedChild_ = -1, selectedObject_ = -1, targetValue_ = -1;
  int32_t cursorId_ = -1;
  bool worldViewDrawn_ = false;
  bool worldViewDrawnLast_ = false;

  // Drag.
  WeakRef<Component> dragged_, dragBounds_, dropTarget_;
  SharedRef<Interface> dragOwner_;
  int32_t boundsX_ = 0, boundsY_ = 0, boundsWidth_ = 0, boundsHeight_ = 0;
  float grabX_ = 0.0f, grabY_ = 0.0f;
  float draggedX_ = 0.0f, draggedY_ = 0.0f;
  uint32_t dragTicks_ = 0;
  bool dragStarted_ = false, draggedSeen_ = false, boundsSeen_ = false, screenBounds_ = false;

  SharedRef<Component> continueComponent_;  // the continued component, until the server answers

  int32_t buttons_ = 0, previousButtons_ = 0;
  bool pressConsumed_ = false;

  // Gestures.
  void ArmGestures(const SharedRef<Component>& component, int32_t x, int32_t y, const PressEvent* press,
                   const SharedRef<Interface>& walked);
  PressGesture pressGesture_;
  TwoPointerGesture twoPointer_;
  int64_t lastGestureMs_ = -1;
  // Components laid out so far (it only grows).
  uint64_t laidOut_ = 0;
};

}  // namespace hlx
