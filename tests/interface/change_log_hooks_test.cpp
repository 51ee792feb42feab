// The tree pass's change-log hooks: ring hooks fire for ids written since the
// component's last pass (filtered by their trigger lists), stamp hooks for
// changes stamped in the tick of the previous pass or later; nothing runs
// while the log is held.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "interface/ChangeLogView.h"
#include "interface/ComponentFactory.h"
#include "interface/ComponentHooks.h"
#include "interface/InterfaceManager.h"
#include "tests/interface/InterfaceTestSupport.h"

namespace hlx {
namespace {

// A change log held in plain arrays, written the way the protocol writes its
// change marks.
class ArrayChangeLog final : public ChangeLogView {
 public:
  bool Held() const override { return held; }
  uint32_t GlobalStamp() const override { return stamp; }
  uint32_t RingCounter(int32_t ring) const override { return counters[ring]; }
  int32_t RingId(int32_t ring, uint32_t position) const override { return rings[ring][position % kRingSize]; }
  uint32_t SlotStamp(int32_t slot) const override { return slots[slot]; }
  void Push(int32_t ring, int32_t id) { rings[ring][counters[ring]++ % kRingSize] = id; }
  void Mark(int32_t slot) { slots[slot] = stamp; }

  bool held = false;
  uint32_t stamp = 1;
  std::array<std::array<int32_t, kRingSize>, kRingCount> rings{};
  std::array<uint32_t, kRingCount> counters{};
  std::array<uint32_t, kSlotCount> slots{};
};

struct ChangeLogFixture {
  ChangeLogFixture() {
    test::RecordSpec root;
    root.type = 0;
    root.modes[0] = root.modes[1] = 1;
    root.extra = test::LayerExtra(0, 0);
    test::RecordSpec child = root;
    child.parent = 0;
    source.Add(20, {root, child});
    manager.SetChangeLog(&log);
    manager.Set().GetComponent(20 << 16 | 1, component);
    if (!component) return;
    component->hooks = std::make_unique<ComponentHooks>();
    // Script id = kind * 10.
    for (int32_t kind : {18, 19, 24, 30, 42}) component->hooks->Set(ComponentHook{static_cast<uint8_t>(kind), kind * 10, {}});
    component->hooks->triggerLists[0] = {5, 6};  // kind 18: variables 5 and 6
  }
  // Runs the hooks once; the script ids queued, in order.
  std::vector<int32_t> Pass() {
    manager.QueueA().events.clear();
    manager.ChangeLogHooks(component);
    std::vector<int32_t> ids;
    for (const HookEvent& e : manager.QueueA().events) ids.push_back(e.scriptId);
    manager.QueueA().events.clear();
    return ids;
  }

  test::MemoryInterfaces source;
  test::TestHost host;
  InterfaceManager manager{host, &source, &CreateComponent, nullptr};
  ArrayChangeLog log;
  SharedRef<Component> component;
};

using Ids = std::vector<int32_t>;

TEST(ChangeLogHooks, FirstPassFiresEveryStampHookAndRingsThatWereWritten) {
  ChangeLogFixture f;
  ASSERT_TRUE(f.component);
  // Nothing written yet: the stamp hooks fire (last-seen stamp 0), no ring hook.
  EXPECT_EQ(f.Pass(), (Ids{240, 300, 420}));
  // Same tick, nothing new: a change stamped in the previous pass's tick
  // still fires; unstamped slots do not.
  EXPECT_EQ(f.Pass(), Ids{});
  f.log.stamp = 2;
  f.log.Mark(0);  // chat
  f.log.Push(0, 7);  // a variable outside the trigger list
  f.log.Push(4, 93);  // an item container (kind 19, no trigger list: any id)
  EXPECT_EQ(f.Pass(), (Ids{190, 240}));
  f.log.stamp = 3;
  EXPECT_EQ(f.Pass(), (Ids{240})) << "stamped in the previous pass's tick";
  f.log.stamp = 4;
  EXPECT_EQ(f.Pass(), Ids{});
  f.log.Push(0, 6);
  f.log.Mark(2);   // kind 30
  f.log.Mark(10);  // kind 42
  EXPECT_EQ(f.Pass(), (Ids{180, 300, 420}));
}

TEST(ChangeLogHooks, ARingMoreThanSixtyFourAheadFiresWithoutSearchingAndHeldLogRunsNothing) {
  ChangeLogFixture f;
  ASSERT_TRUE(f.component);
  f.Pass();
  f.log.stamp = 2;
  for (int32_t i = 0; i < 65; ++i) f.log.Push(0, 1000 + i);
  f.log.held = true;
  EXPECT_EQ(f.Pass(), Ids{});
  f.log.held = false;
  EXPECT_EQ(f.Pass(), (Ids{180})) << "65 writes: the trigger list cannot be searched";
  for (int32_t i = 0; i < 64; ++i) f.log.Push(0, 2000 + i);
  f.log.stamp = 3;
  EXPECT_EQ(f.Pass(), Ids{}) << "64 writes, none in the trigger list";
  // Without a log the hooks never run.
  f.manager.SetChangeLog(nullptr);
  f.log.Mark(0);
  EXPECT_EQ(f.Pass(), Ids{});
}

}  // namespace
}  // namespace hlx
