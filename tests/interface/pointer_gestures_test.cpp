// Pointer gestures run by the interface manager's tick: drag-scrolling with
// its threshold, steps and fling (hooks 44, 45, 46), and the two-pointer
// gesture's spread steps and end (hooks 47, 48, 49). Hooks run their scripts
// on the script machine with the pointer values as arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "interface/ComponentClasses.h"
#include "interface/ComponentFactory.h"
#include "interface/HookScripts.h"
#include "interface/InterfaceManager.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/script/ScriptTestSupport.h"

namespace hlx {
namespace {

using HookRun = std::tuple<int32_t, int32_t, int32_t>;  // hook kind, x, y
std::vector<HookRun> gHooks;

ScriptStatus RecordHook(ScriptContext&, ScriptState& state) {
  gHooks.emplace_back(state.intLocals[0], state.intLocals[1], state.intLocals[2]);
  return ScriptStatus::Continue;
}

// Script 100 + k records (k, x, y) for hook kind k.
std::string HookScriptsText() {
  std::string text;
  for (int32_t kind : {44, 45, 46, 47, 48, 49}) {
    text += "script " + std::to_string(100 + kind) + " \"records\"\n  locals 3 0 0\n  args 3 0 0\n  op 902\n" +
            "  op @ReturnFromScript\nend\n";
  }
  return text;
}

class Source final : public HookScriptSource {
 public:
  explicit Source(ScriptCache& cache) : cache_(cache) {}
  InterfaceStatus GetScript(int32_t id, std::shared_ptr<const Script>& script) override {
    return cache_.GetScript(static_cast<uint32_t>(id), script) == ScriptLoad::Ready ? InterfaceStatus::Ready
                                                                                    : InterfaceStatus::Failed;
  }

 private:
  ScriptCache& cache_;
};

struct Gestures {
  test::Machine machine;
  Source scriptSource{machine.cache};
  HookScripts scripts{machine.runner, scriptSource, nullptr};
  test::MemoryInterfaces source;
  test::TestHost host;
  InterfaceManager manager{host, &source, &CreateComponent, &scripts};

  explicit Gestures(std::vector<int32_t> kinds) {
    machine.table.Register(static_cast<ScriptOp>(902), &RecordHook);
    machine.Load(HookScriptsText());
    gHooks.clear();
    test::RecordSpec root;
    root.modes[0] = root.modes[1] = 1;
    root.extra = test::LayerExtra(0, 0);
    test::RecordSpec box;
    box.type = 3;
    box.parent = 0;
    box.width = 200;
    box.height = 200;
    box.extra = test::RectangleExtra(0xFFFFFF, true, 0);
    source.Add(1, {root, box});
    manager.SetTopLevelInterface(1);
    manager.Input().pointerX = manager.Input().pointerY = -100;
    manager.Tick(true);
    // Gesture hooks are given by scripts at run time, not by the file.
    Box().hooks = std::make_unique<ComponentHooks>();
    for (int32_t k : kinds) {
      Box().hooks->Set({static_cast<uint8_t>(k), 100 + k,
                        {HookArgument::Int(k), HookArgument::Int(HookPlaceholder::kPointerX),
                         HookArgument::Int(HookPlaceholder::kPointerY)}});
    }
  }
  Component& Box() { return *manager.TopLevel()->components[1].component; }
  // One tick 20 ms after the last with the pointer at (x, y), held or not.
  void Tick(float x, float y, bool held, bool press = false) {
    InterfaceInput& in = manager.Input();
    in.pointerX = x;
    in.pointerY = y;
    in.buttonHeld[0] = held ? 1 : 0;
    in.buttonMask = held ? 1 : 0;
    if (press) in.PushPress({0, x, y});
    host.nowMs += 20;
    manager.Tick(true);
  }
};

TEST(PointerGestures, DragScrollPassesItsThresholdStepsThenFlingsAndStops) {
  Gestures g({44, 45, 46});
  g.Box().pressDirections = 1 | 2;  // horizontal only
  g.Box().axisThresholdX = 5;
  g.Box().friction = 50;
  g.Box().precision = 1;  // stops below 0.1 pixels per millisecond
  g.Tick(10, 10, true, true);
  ASSERT_FALSE(g.manager.PressGestureState().component.Expired()) << "armed by the press";
  g.Tick(14, 10, true);
  EXPECT_TRUE(gHooks.empty()) << "4 pixels stay within the threshold of 5";
  g.Tick(20, 10, true);
  g.Tick(30, 13, true);  // the vertical move is not allowed: no vertical step
  EXPECT_EQ(gHooks, (std::vector<HookRun>{{45, 6, 0}, {45, 10, 0}}));
  // Released: 16 pixels in 60 ms of samples give 0.267 px/ms, halved per tick.
  g.Tick(30, 13, false);
  EXPECT_EQ(gHooks.back(), (HookRun{46, 0, 0}));
  ASSERT_TRUE(g.manager.PressGestureState().fling);
  g.Tick(30, 13, false);
  EXPECT_EQ(gHooks.back(), (HookRun{45, 2, 0})) << "0.133 px/ms over 20 ms: 2 whole pixels";
  g.Tick(30, 13, false);
  EXPECT_EQ(gHooks.size(), 4u) << "0.067 px/ms is below the stop speed";
  EXPECT_TRUE(g.manager.PressGestureState().component.Expired());
}

TEST(PointerGestures, NoFlingWithFullFrictionAndAMoveAgainstTheDirectionsEndsTheAxis) {
  Gestures g({44, 45, 46});
  g.Box().pressDirections = 1;  // towards +x only
  g.Box().friction = 100;
  g.Tick(10, 10, true, true);
  g.Tick(12, 10, true);
  g.Tick(11, 10, true);  // against the allowed direction
  EXPECT_FALSE(g.manager.PressGestureState().startedX);
  g.Tick(15, 10, true);
  g.Tick(15, 10, false);
  EXPECT_EQ(gHooks, (std::vector<HookRun>{{45, 2, 0}, {45, 4, 0}, {46, 0, 0}}));
  EXPECT_FALSE(g.manager.PressGestureState().fling) << "a decay of 1 starts no fling";
  EXPECT_TRUE(g.manager.PressGestureState().component.Expired());
}

TwoPointerEvent Pointers(uint32_t a, float ax, uint32_t b, float bx) {
  TwoPointerEvent e;
  e.a.id = a;
  e.a.x[0] = ax;
  e.a.y[0] = 50;
  e.b.id = b;
  e.b.x[0] = bx - 0.5f;  // the two halves of a position add up
  e.b.x[1] = 0.5f;
  e.b.y[0] = 50;
  return e;
}

TEST(PointerGestures, TwoPointersSpreadInThresholdStepsAndEndWhenOneLifts) {
  Gestures g({47, 48, 49});
  g.Box().twoPointerDirections = 1;  // horizontal
  g.Box().twoPointerThreshold = 10;
  g.manager.OnTwoPointerInput(Pointers(1, 100, 2, 120));
  g.Tick(10, 10, true, true);
  ASSERT_FALSE(g.manager.TwoPointerState().component.Expired()) << "the component under the press takes it";
  EXPECT_TRUE(gHooks.empty());
  // Spread from 20 to 45 pixels: two steps of 10, the rest below the threshold.
  g.manager.OnTwoPointerInput(Pointers(1, 90, 2, 135));
  g.Tick(10, 10, true);
  EXPECT_EQ(gHooks, (std::vector<HookRun>{{48, 1, 0}, {48, 1, 0}}));
  // Closing by 40 pixels from the reference: the ten-step limit is not reached.
  g.manager.OnTwoPointerInput(Pointers(1, 100, 2, 105));
  g.Tick(10, 10, true);
  EXPECT_EQ(std::count(gHooks.begin(), gHooks.end(), HookRun{48, -1, 0}), 3);
  g.manager.OnTwoPointerInput(Pointers(1, 100, TwoPointerSample::kNoPointer, 0));
  EXPECT_EQ(gHooks.back(), (HookRun{49, 0, 0}));
  EXPECT_TRUE(g.manager.TwoPointerState().component.Expired());
}

}  // namespace
}  // namespace hlx
