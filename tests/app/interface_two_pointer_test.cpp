// Two fingers on a touch surface as the interface manager's two-pointer
// input: the gesture handler's records converted to pointer events.
#include <gtest/gtest.h>

#include "app/init/interfaces/InterfaceRuntime.h"

namespace hlx {
namespace {

// Drives a two-finger gesture through press, move and lift, converts each record inside the
// listener, and checks the collected pointer events afterwards.
TEST(InterfaceTwoPointer, FingersBecomePointersWithStartAndOffsetAsTheirHalves) {
  TwoFingerGesture fingers([] { return int64_t{0}; });
  std::vector<TwoPointerEvent> events;
  InputListenerList<TwoFingerRecord>::Listener listener = [&](TwoFingerRecord& record) {
    events.push_back(ToTwoPointerEvent(record));
    return false;
  };
  fingers.gestureListeners.Add(&listener);
  TouchSample down[2] = {{7, 100.0f, 40.0f, 0}, {9, 120.0f, 40.0f, 0}};
  fingers.TouchDown({1, down}, 7, 100.0f, 40.0f);
  fingers.TouchDown({2, down}, 9, 120.0f, 40.0f);
  fingers.TouchMove({2, down}, 9, 135.5f, 42.0f);
  fingers.TouchUp({1, down}, 7, 100.0f, 40.0f);
  // The list was given the listener's address, and the listener is destroyed before fingers, so it
  // is taken out first.
  fingers.gestureListeners.Remove(&listener);
  // Four touch calls give three events: the first finger alone reports nothing, then the second
  // press, the move and the lift report once each.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].a.id, 7u);
  EXPECT_EQ(events[0].b.id, 9u);
  EXPECT_EQ(events[0].b.X(), 120);
  EXPECT_EQ(events[1].b.X(), 135) << "start 120 plus offset 15.5, truncated";
  EXPECT_EQ(events[1].b.Y(), 42);
  EXPECT_EQ(events[1].a.X(), 100);
  EXPECT_EQ(events[2].a.id, TwoPointerSample::kNoPointer) << "a lifted finger ends the gesture";
}

}  // namespace
}  // namespace hlx
