// The tree pass: hit tests, opaque components, press/hold/release, hover,
// wheel, key events, layout, sub-interfaces and drags.
#include <gtest/gtest.h>

#include <vector>

#include "interface/ComponentClasses.h"
#include "interface/ComponentFactory.h"
#include "interface/InterfaceManager.h"
#include "tests/interface/ComponentServicesStub.h"
#include "tests/interface/InterfaceTestSupport.h"

namespace hlx {
namespace {

using test::Hook;
using test::RecordSpec;

// A layer of type 0 that fills its parent and has no scroll or hooks of its own. Records are
// addressed by their place in the list, so in most tests it goes first and the records after it
// name it as parent 0.
RecordSpec Root() {
  RecordSpec r;
  r.type = 0;
  r.modes[0] = r.modes[1] = 1;  // the whole parent
  r.extra = test::LayerExtra(0, 0);
  return r;
}

// A rectangle under the root with hooks whose script id is 100 + kind.
RecordSpec HookedRect(int16_t x, int16_t y, uint16_t w, uint16_t h, std::vector<int32_t> kinds, bool opaque = false) {
  // The script id is the only mark by which a queued event can be traced to its hook kind, so it
  // is derived from the kind: kind 4 gets script 104. Kinds are added in the order given.
  RecordSpec r;
  r.type = 3;
  r.parent = 0;
  r.x = x;
  r.y = y;
  r.width = w;
  r.height = h;
  // Flag 2 makes the rectangle opaque to the pointer: it cancels the pointer events of what lies
  // beneath it.
  r.flags = opaque ? 2 : 0;
  r.extra = test::RectangleExtra(0xFFFFFF, true, 0);
  for (int32_t k : kinds) r.hooks.push_back(Hook(k, 100 + k));
  return r;
}

// A manager with its own interface source and host, driven either by whole ticks or by single tree
// passes. The source and host are declared before the manager because it is built from them and
// must be destroyed before them.
struct Pass {
  test::MemoryInterfaces source;
  test::TestHost host;
  InterfaceManager manager{host, &source, &CreateComponent, nullptr};

  // Stores the records as interface 1, makes it the top level and runs one tick, which also lays
  // the components out, so positions can be read straight afterwards. That tick runs a complete
  // tree pass, so counters in the host or services have already moved when this returns.
  void Load(const std::vector<RecordSpec>& records) {
    source.Add(1, records);
    manager.SetTopLevelInterface(1);
    // Kind 4 is raised only when the pointer enters a component. A pointer left at 0,0 would
    // already be over a rectangle placed there, and the first walk of a test would then miss that
    // event.
    manager.Input().pointerX = manager.Input().pointerY = -100;  // over nothing while loading
    manager.Tick(true);
    ASSERT_TRUE(manager.TopLevel());
  }
  // One pass at the pointer; answers the kinds queued in A, B and C.
  std::vector<int32_t> Walk(float x, float y, HookEventQueue& queue) {
    // The loading tick and earlier walks may have left events in any of the three queues. All are
    // emptied, so what is read below comes from this pass alone.
    queue.events.clear();
    manager.QueueA().events.clear();
    manager.QueueB().events.clear();
    manager.QueueC().events.clear();
    manager.Input().pointerX = x;
    manager.Input().pointerY = y;
    // This is the tree pass without the rest of a tick: input is not gathered and the press queue
    // is not emptied. Presses and held buttons are seen just as the test set them.
    manager.ProcessComponents(manager.TopLevel(), manager.TopLevel()->RootList(), 0, 0, 0, 0, 640, 480, x, y, true);
    std::vector<int32_t> kinds;
    // Undoes the script id rule of HookedRect and gives a cancelled event a minus sign: script 104
    // reads as 4, or as -4 once cancelled. Kind 0 has no distinct cancelled form.
    for (const HookEvent& e : queue.events) kinds.push_back(e.cancelled ? -(e.scriptId - 100) : e.scriptId - 100);
    return kinds;
  }
  // Queue A receives kinds 0, 1, 3, 4 and 5; the release (2) and the leaving of a component (6) go
  // to queue C and need Walk itself.
  std::vector<int32_t> WalkA(float x, float y) { return Walk(x, y, manager.QueueA()); }
};

// Both overlay anchor classes (a container and a text of kind 1405) mark
// the overlay column at their right edge, 12 above their top, on every
// pass while the overlays are shown; while they are not, the pass leaves
// the anchors out altogether (no update, no hooks).
TEST(TreePass, OverlayAnchorsMarkTheOverlayColumnOnlyWhileTheOverlaysAreShown) {
  struct Case {
    const char* name;
    uint8_t type;
    bool shown;
  };
  const Case cases[] = {{"container", 0, true}, {"text", 4, true}, {"container", 0, false}, {"text", 4, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.name << (k.shown ? ", shown" : ", not shown"));
    Pass p;
    test::ComponentServicesStub services;
    services.overlaysShown = k.shown;
    p.manager.Set().services = &services;
    RecordSpec anchor;
    // The kind is the same in both cases; the type decides whether the factory makes the container
    // or the text anchor, and the extra data below must match that type.
    anchor.type = k.type;
    anchor.kind = kOverlayAnchorKind;
    anchor.parent = 0;
    anchor.x = 50;
    anchor.y = 30;
    anchor.width = 40;
    anchor.height = 20;
    anchor.extra = k.type == 0 ? test::LayerExtra(0, 0) : test::TextExtra(1, 0, "", 0xFFFFFF, 0);
    anchor.hooks.push_back(Hook(37, 137));  // every pass
    p.Load({Root(), anchor});
    // The loading tick has already run a pass that can mark the column, so the count starts afresh
    // to show that one walk marks it once.
    services.anchorMarks = 0;
    // The pointer at 0,0 is outside the anchor, which spans 50 to 90 across. Kind 37 is queued in
    // B all the same, as it does not depend on hovering.
    const std::vector<int32_t> queued = p.Walk(0, 0, p.manager.QueueB());
    if (k.shown) {
      EXPECT_EQ(services.anchorMarks, 1);
      // The right edge is 50 + 40 = 90, and the mark's top is 30 - 12 = 18.
      EXPECT_EQ(services.anchorRight, 90);
      EXPECT_EQ(services.anchorTop, 18);
      EXPECT_EQ(queued, std::vector<int32_t>{37});
    } else {
      EXPECT_EQ(services.anchorMarks, 0);
      EXPECT_TRUE(queued.empty());
    }
    // The stub is declared after the manager's owner and so is destroyed first; the manager must
    // not keep a pointer to it.
    p.manager.Set().services = nullptr;
  }
}

// A component covers its left and top edges but not its right and bottom ones, so neighbours that
// touch never both claim a point.
TEST(TreePass, HalfOpenHitTestsAndLayout) {
  Pass p;
  RecordSpec centred = HookedRect(0, 0, 100, 50, {4, 5});
  centred.modes[2] = 1;  // x centred: (640 - 100) / 2
  p.Load({Root(), centred});
  const Component& c = *p.manager.TopLevel()->components[1].component;
  EXPECT_EQ(c.x, 270);
  struct Case {
    float x, y;
    bool over;
  };
  // The rectangle covers x from 270 up to but not including 370, and y from 0 up to 50. The
  // fractions show that the pointer is not rounded first: 369.9 is inside, 269.9 is not.
  for (const Case& k : {Case{270, 0, true}, Case{369.9f, 49.9f, true}, Case{370, 10, false}, Case{300, 50, false},
                        Case{269.9f, 10, false}}) {
    // Each point gets a newly loaded interface, so no hover state carries over from the point
    // before.
    Pass fresh;
    fresh.Load({Root(), centred});
    EXPECT_EQ(!fresh.WalkA(k.x, k.y).empty(), k.over) << k.x << "," << k.y;
  }
}

// Every tick that runs the tree pass ends with the overlays' marker pass;
// a tick that ends early (no interface loaded, client state 40) runs none.
TEST(TreePass, TicksThatRunThePassEndWithTheMarkerPass) {
  Pass p;
  p.manager.Tick(true);
  EXPECT_EQ(p.host.markerPasses, 0) << "no top-level interface yet";
  // Load runs a tick of its own, which accounts for the first marker pass.
  p.Load({Root(), HookedRect(0, 0, 10, 10, {})});
  EXPECT_EQ(p.host.markerPasses, 1);
  p.manager.Tick(true);
  EXPECT_EQ(p.host.markerPasses, 2);
  p.host.clientState = 40;
  p.manager.Tick(true);
  EXPECT_EQ(p.host.markerPasses, 2);
}

TEST(TreePass, LineOfZeroSizeHasAOnePixelHitRectangle) {
  Pass p;
  RecordSpec line;
  line.type = 9;
  line.parent = 0;
  line.x = 5;
  line.y = 6;
  line.extra = test::LineExtra(1, 0, false);
  line.hooks = {Hook(4, 104)};
  p.Load({Root(), line});
  // With no width or height the line still covers x from 5 to 6 and y from 6 to 7, end values
  // excluded, so 5,6 hits it and 6,6 does not.
  EXPECT_EQ(p.WalkA(5, 6), (std::vector<int32_t>{4}));
  Pass q;
  q.Load({Root(), line});
  EXPECT_TRUE(q.WalkA(6, 6).empty());
}

TEST(TreePass, OpaqueComponentCancelsPointerEventsBeneath) {
  Pass p;
  p.Load({Root(), HookedRect(0, 0, 100, 100, {4, 5}), HookedRect(50, 50, 100, 100, {4, 5}, true)});
  // The lower rectangle comes first in the walk and queues its events before the opaque one is
  // reached. Those events are then marked cancelled rather than removed, so they still appear
  // ahead of the upper rectangle's own.
  EXPECT_EQ(p.WalkA(60, 60), (std::vector<int32_t>{-4, -5, 4, 5}));
  // Cancelling also takes back the hover state, so the covered rectangle does not count as being
  // under the pointer.
  EXPECT_EQ(p.manager.TopLevel()->components[1].component->hovered, 0);
  Pass q;
  q.Load({Root(), HookedRect(0, 0, 100, 100, {4, 5}), HookedRect(50, 50, 100, 100, {4, 5})});
  EXPECT_EQ(q.WalkA(60, 60), (std::vector<int32_t>{4, 5, 4, 5})) << "without the flag both are hovered";
}

TEST(TreePass, PressHoldReleaseAndHover) {
  Pass p;
  p.Load({Root(), HookedRect(0, 0, 100, 100, {0, 1, 2, 3, 4, 5, 6})});
  InterfaceInput& in = p.manager.Input();
  // The press queue, the held state and the button mask are separate inputs, and a real press
  // shows in all three, so the test sets each by hand.
  in.PushPress({0, 10, 10});
  in.buttonHeld[0] = 1;
  in.buttonMask = 1;
  // The first pass has everything at once: the press (0), the held button (1 and 3), the pointer
  // entering (4) and being over the component (5). The next pass keeps only 1, 3 and 5.
  EXPECT_EQ(p.WalkA(10, 10), (std::vector<int32_t>{0, 1, 3, 4, 5}));
  // A walk does not use up the press queue, so without this the same press would raise kind 0
  // again.
  in.pressQueue.clear();
  EXPECT_EQ(p.WalkA(11, 11), (std::vector<int32_t>{1, 3, 5}));
  in.buttonHeld[0] = 0;
  in.buttonMask = 0;
  EXPECT_EQ(p.Walk(12, 12, p.manager.QueueC()), (std::vector<int32_t>{2}));
  // The button is already up, so moving off raises only the leave event, with no second release.
  EXPECT_EQ(p.Walk(500, 400, p.manager.QueueC()), (std::vector<int32_t>{6}));
  // A press and release between two ticks: 0 and 2 in one pass.
  in.PushPress({0, 10, 10});
  p.manager.QueueA().events.clear();
  p.manager.QueueC().events.clear();
  // The pass is called directly because the result lies in two queues and Walk reports one. The
  // button is not held here, so the queued press is the sole sign of the click, and the pass must
  // raise both the press in A and the release in C.
  p.manager.ProcessComponents(p.manager.TopLevel(), p.manager.TopLevel()->RootList(), 0, 0, 0, 0, 640, 480, 10, 10,
                              true);
  ASSERT_FALSE(p.manager.QueueA().events.empty());
  EXPECT_EQ(p.manager.QueueA().events[0].scriptId, 100);
  ASSERT_FALSE(p.manager.QueueC().events.empty());
  EXPECT_EQ(p.manager.QueueC().events[0].scriptId, 102);
}

TEST(TreePass, WheelStepsAndKeyEvents) {
  Pass p;
  p.Load({Root(), HookedRect(0, 0, 100, 100, {9})});
  // Key hooks come from scripts, not from the file's hook records.
  ComponentHook keys;
  keys.kind = 10;
  keys.scriptId = 110;
  p.manager.TopLevel()->components[1].component->hooks->Set(keys);
  InterfaceInput& in = p.manager.Input();
  // Only whole steps are taken, with the sign reversed: 2.75 gives -2 steps, and 0.75 stays for
  // later input to add to.
  in.wheelDelta = 2.75f;
  // The third number is the time. The two rings are merged by it, so the events come out as 4, 5,
  // 6 although the one at time 4 was pushed second and into the other ring.
  in.keyRingA.Push({'a', 30, 5});
  in.keyRingB.Push({0, 13, 4});
  in.keyRingA.Push({'b', 31, 6});
  // A bare tree pass does not gather input, so the wheel steps and key events have to be prepared
  // here first.
  p.manager.GatherInput();
  EXPECT_EQ(p.manager.WheelSteps(), -2);
  EXPECT_FLOAT_EQ(in.wheelDelta, 0.75f);
  p.manager.QueueA().events.clear();
  p.manager.ProcessComponents(p.manager.TopLevel(), p.manager.TopLevel()->RootList(), 0, 0, 0, 0, 640, 480, 5, 5,
                              true);
  const auto& events = p.manager.QueueA().events;
  // One wheel event and one event for each of the three keys, the wheel before the keys.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].scriptId, 109);
  EXPECT_EQ(events[0].values[1], -2);
  EXPECT_EQ(events[1].values[3], 13) << "the key press came first in time";
  EXPECT_EQ(events[2].values[2], 'a');
  EXPECT_EQ(events[3].values[2], 'b');
}

TEST(InputGathering, WheelRemaindersRingWrapAndSuppression) {
  Pass p;
  InterfaceInput& in = p.manager.Input();
  // The division is towards zero for negative movement too: -1.5 gives one step the other way and
  // leaves -0.5, not +0.5.
  in.wheelDelta = -1.5f;
  p.manager.GatherInput();
  EXPECT_EQ(p.manager.WheelSteps(), 1);
  EXPECT_FLOAT_EQ(in.wheelDelta, -0.5f);
  // Starting near the end makes the pushes wrap: they fill 250 to 254 and then 0 to 2, which
  // leaves the write index at 3.
  in.keyRingB.readIndex = in.keyRingB.writeIndex = 250;
  for (int32_t i = 0; i < 8; ++i) in.keyRingB.Push({0, i, i});
  EXPECT_EQ(in.keyRingB.writeIndex, 3u);
  in.codeRing.Push({7, 1});
  // Suppression holds back the code events but not the key events of ring B. The code ring is
  // still read to its end, so nothing stale is delivered once suppression is lifted.
  in.inputSuppressed = 1;
  p.manager.GatherInput();
  ASSERT_EQ(p.manager.KeyEventsB().size(), 8u);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(p.manager.KeyEventsB()[i].second, i);
  EXPECT_TRUE(p.manager.CodeEvents().empty()) << "consumed but not delivered";
  EXPECT_EQ(in.codeRing.readIndex, in.codeRing.writeIndex);
}

TEST(TreePass, ScrolledContainerShiftsChildrenNotItsClip) {
  Pass p;
  RecordSpec box = Root();
  box.modes[0] = box.modes[1] = 0;
  box.parent = 0;
  box.x = 100;
  box.y = 100;
  box.width = 50;
  box.height = 50;
  box.extra = test::LayerExtra(0, 200);
  RecordSpec child = HookedRect(0, 60, 50, 10, {4});
  // Parent 1 is the box's place in the list, so the child's position counts from the box and not
  // from the root.
  child.parent = 1;
  p.Load({Root(), box, child});
  auto* layer = static_cast<LayerComponent*>(p.manager.TopLevel()->components[1].component.get());
  // The scroll is set after loading and takes effect in the next pass. The child then covers y 120
  // to 130, which contains 125 and lies inside the box's 100 to 150.
  layer->scrollY = 40;
  EXPECT_EQ(p.WalkA(110, 125), (std::vector<int32_t>{4})) << "child at 100 + 60 - 40";
  Pass q;
  q.Load({Root(), box, child});
  static_cast<LayerComponent*>(q.manager.TopLevel()->components[1].component.get())->scrollY = 0;
  // Unscrolled, the child would cover y 160 to 170. The point 165 is over it but below the box's
  // clip, which ends at 150.
  EXPECT_TRUE(q.WalkA(110, 165).empty()) << "outside the container's clip";
}

TEST(SubInterfaces, OpenCloseAndCloseModal) {
  Pass p;
  RecordSpec holder = Root();
  holder.parent = 0;
  p.source.Add(2, {HookedRect(0, 0, 20, 20, {4})});
  // HookedRect makes a child of component 0, which here would be the record itself. The record is
  // encoded again with parent 0xFFFF, which makes it a root.
  p.source.files[2][0] = [] {
    RecordSpec r = HookedRect(0, 0, 20, 20, {4});
    r.parent = 0xFFFF;
    return r.Encode();
  }();
  p.Load({Root(), holder});
  auto sub = MakeShared<SubInterface>();
  sub->interfaceId = 2;
  // A component's uid is its interface id in the upper 16 bits and its index in the lower: this is
  // component 1 of interface 1, the holder.
  sub->parentUid = 1 << 16 | 1;
  sub->kind = SubInterface::kModal;
  p.manager.OpenSubInterface(sub, false);
  EXPECT_EQ(sub->state, SubInterface::kOpen);
  EXPECT_EQ(p.WalkA(5, 5), (std::vector<int32_t>{4})) << "walked inside its container";
  p.manager.SetComponentEventFlags(2 << 16, -1, {2, -1});
  p.manager.CloseModalSubInterfaces();
  // Closing the modal tells the server with one packet that has no body, and also drops the
  // sub-interface and unloads its interface.
  ASSERT_EQ(p.host.packets.size(), 1u);
  EXPECT_EQ(p.host.packets[0].first, 123);
  EXPECT_TRUE(p.host.packets[0].second.empty());
  EXPECT_FALSE(p.manager.FindSubInterface(1 << 16 | 1));
  EXPECT_FALSE(p.manager.Set().IsLoaded(2));
  EXPECT_EQ(p.manager.GetComponentEventFlags(*p.manager.TopLevel()->components[1].component).flags, 0);
  p.manager.CloseAll();
  EXPECT_EQ(p.manager.TopLevelId(), -1);
}

// An interface opened into a component shows its animated models from the
// start of their animations; a model without an animation is left alone.
TEST(SubInterfaces, OpeningRestartsTheAnimationsOfItsModels) {
  Pass p;
  RecordSpec holder = Root();
  holder.parent = 0;
  RecordSpec root = Root();
  root.parent = 0xFFFF;
  RecordSpec animated;
  animated.type = 6;
  animated.parent = 0;
  animated.extra = test::Bytes().u16(77).u8(0).u16(5).b;  // model 77 playing animation 5
  RecordSpec still = animated;
  still.extra = test::Bytes().u16(77).u8(0).u16(32767).b;  // no animation
  p.source.Add(2, {root, animated, still});
  p.Load({Root(), holder});
  SharedRef<Interface> opened;
  // Fetching the interface before it is opened gives access to the very components the open will
  // touch, and the reference keeps them alive for the raw pointers below.
  ASSERT_EQ(p.manager.Set().Get(2, opened), InterfaceStatus::Ready);
  auto* playing = static_cast<ModelComponent*>(opened->components[1].component.get());
  auto* idle = static_cast<ModelComponent*>(opened->components[2].component.get());
  ASSERT_EQ(playing->animationId, 5);
  ASSERT_EQ(idle->animationId, -1);
  // Both flags are set to the opposite of what a restart leaves, so a model that was restarted can
  // be told from one that was not.
  for (ModelComponent* m : {playing, idle}) {
    m->modelDirty = false;
    m->animationDirty = true;  // as after a draw that keeps the animation's time
  }
  // Both ways of opening must restart the animations. The second round opens into the same holder
  // while the first sub-interface is still there.
  for (const bool byScript : {false, true}) {
    SCOPED_TRACE(byScript ? "a script's open" : "the server's open");
    auto sub = MakeShared<SubInterface>();
    sub->interfaceId = 2;
    sub->parentUid = 1 << 16 | 1;
    sub->kind = byScript ? SubInterface::kScript : SubInterface::kModal;
    p.manager.OpenSubInterface(sub, byScript);
    ASSERT_EQ(sub->state, SubInterface::kOpen);
    EXPECT_TRUE(playing->modelDirty);
    EXPECT_FALSE(playing->animationDirty) << "from its beginning";
    EXPECT_FALSE(idle->modelDirty);
    EXPECT_TRUE(idle->animationDirty);
    // Puts the playing model back to its starting flags for the second round; the idle one was
    // never changed.
    playing->modelDirty = false;
    playing->animationDirty = true;
  }
}

TEST(EventFlags, OverridesPerChildIndex) {
  Pass p;
  p.Load({Root(), HookedRect(0, 0, 10, 10, {})});
  Component& c = *p.manager.TopLevel()->components[1].component;
  // The override is for child index 3 of this component. The component itself is not that child,
  // so its flags stay at its record's 0 and its target at -1.
  p.manager.SetComponentEventFlags(c.Uid(), 3, {8, 1});
  const ComponentEventFlags own = p.manager.GetComponentEventFlags(c);
  EXPECT_EQ(own.flags, 0);
  EXPECT_EQ(own.targetParam, -1);
}

TEST(Drag, DeadZoneThenDragHooksAndBounds) {
  Pass p;
  RecordSpec dragged = HookedRect(10, 10, 20, 20, {0});
  dragged.drag[0] = 5;  // dead zone
  dragged.eventMask = 1 << 18;  // depth 1: the root is the bounds
  p.Load({Root(), dragged});
  InterfaceInput& in = p.manager.Input();
  in.PushPress({0, 15, 15});
  in.pointerX = in.pointerY = 15;
  in.buttonHeld[0] = 1;
  in.buttonMask = 1;
  p.manager.Tick(true);
  // A press makes the drag active at once, but it counts as started only when the pointer has
  // moved further than the dead zone: 5 pixels, from 15 to 20, is not enough, and 6 is.
  EXPECT_TRUE(p.manager.DragActive());
  EXPECT_FALSE(p.manager.DragStarted());
  in.pointerX = 20;  // exactly the dead zone from the start
  p.manager.Tick(true);
  EXPECT_FALSE(p.manager.DragStarted());
  in.pointerX = 21;
  p.manager.Tick(true);
  EXPECT_TRUE(p.manager.DragStarted());
  in.pointerX = -50;  // left of the bounds: stops at their edge
  float x = 0;
  float y = 0;
  // The position follows the current pointer without another tick. Unbounded it would be 10 + (-50
  // - 15) = -55 across, which is held at the root's left edge, 0; the pointer has not moved down,
  // so y stays 10.
  p.manager.GetDragPosition(x, y);
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_FLOAT_EQ(y, 10.0f);
  in.buttonHeld[0] = 0;
  in.buttonMask = 0;
  p.manager.Tick(true);
  EXPECT_FALSE(p.manager.DragActive());
}

TEST(Drag, DropOnATargetRaisesTheDropHookAndSendsTheDropRequest) {
  Pass p;
  RecordSpec dragged = HookedRect(10, 10, 20, 20, {8});
  dragged.eventMask = 1 << 18;  // the root is the bounds
  RecordSpec target = HookedRect(100, 10, 40, 40, {});
  target.eventMask = 0x200000;  // takes drops
  p.Load({Root(), dragged, target});
  InterfaceInput& in = p.manager.Input();
  in.PushPress({0, 15, 15});
  // The drag takes three ticks: the press, the move onto the target (x 100 to 140, y 10 to 50),
  // and the release there. The target is the one under the pointer at release, so the pointer
  // stays put for the last tick.
  in.pointerX = in.pointerY = 15;
  in.buttonHeld[0] = 1;
  in.buttonMask = 1;
  p.manager.Tick(true);
  in.pointerX = 110;
  in.pointerY = 20;
  p.manager.Tick(true);
  ASSERT_TRUE(p.manager.DragStarted());
  in.buttonHeld[0] = 0;
  in.buttonMask = 0;
  p.manager.Tick(true);
  EXPECT_FALSE(p.manager.DragActive());
  ASSERT_EQ(p.host.packets.size(), 1u);
  EXPECT_EQ(p.host.packets[0].first, InterfaceManager::kDropOpcode);
  // Dragged uid 0x00010001, target uid 0x00010002, neither with a child index or object.
  EXPECT_EQ(p.host.packets[0].second, (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x01, 0x7F, 0xFF, 0xFF, 0xFF, 0x01, 0x00,
                                                            0x02, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}));
}

TEST(StateChanges, StatusTextsAndStartInterface) {
  Pass p;
  // Going from state 0 to 10 opens the source's first interface as the top level.
  p.source.firstInterface = 1;
  p.source.Add(1, {Root()});
  p.manager.OnStateChange(0, 10);
  EXPECT_EQ(p.manager.TopLevelId(), 1);
  p.manager.OnStateChange(10, 35);
  EXPECT_EQ(p.host.status, "Please wait - attempting to reestablish.");
  p.manager.OnStateChange(35, 37);
  EXPECT_EQ(p.host.status, "") << "replaced, then cleared because the old state was 35";
  p.host.statusLevel = 5;
  p.host.status = "other";
  p.manager.OnStateChange(10, 40);
  EXPECT_EQ(p.host.status, "other") << "levels 0 to 9 are never overwritten";
}

}  // namespace
}  // namespace hlx
