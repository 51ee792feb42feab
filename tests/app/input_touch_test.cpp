// Touch handlers driving the real input sink and hub.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input/InputSink.h"
#include "app/input/SwipeDetector.h"
#include "app/input/TouchMouseEmulator.h"
#include "app/input/TwoFingerGesture.h"

namespace hlx {
namespace {

std::string At(const char* what, float x, float y) {
  return std::string(what) + " " + std::to_string(int(x)) + "," + std::to_string(int(y));
}

class TouchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sink.LinkListeners(hub);
    move = [this](float& x, float& y) { return Log(At("move", x, y)); };
    leftDown = [this](float& x, float& y) { return Log(At("left+", x, y)); };
    leftUp = [this](float& x, float& y) { return Log(At("left-", x, y)); };
    rightDown = [this](float& x, float& y) { return Log(At("right+", x, y)); };
    rightUp = [this](float& x, float& y) { return Log(At("right-", x, y)); };
    began = [this](uint64_t& finger, float& x, float& y) { return Log(At("touch", x, y)); };
    hub.pointerMoved.Add(&move);
    hub.leftPressed.Add(&leftDown);
    hub.leftReleased.Add(&leftUp);
    hub.rightPressed.Add(&rightDown);
    hub.rightReleased.Add(&rightUp);
    hub.touchBegan.Add(&began);
    hub.AddTouchHandler(&emulator);
  }
  void TearDown() override { hub.RemoveTouchHandler(&emulator); }

  bool Log(const std::string& line) {
    log.push_back(line);
    return false;
  }

  static TouchList Fingers(int32_t count) { return TouchList{count, nullptr}; }

  int64_t now = 1000;
  InputListeners hub;
  InputSink sink{nullptr};
  TouchMouseEmulator emulator{sink, [this] { return now; }};
  InputListeners::PointerList::Listener move, leftDown, leftUp, rightDown, rightUp;
  InputListeners::TouchList::Listener began;
  std::vector<std::string> log;
};

TEST_F(TouchTest, TapOrder) {
  emulator.TouchDown(Fingers(1), 0, 100, 200);
  EXPECT_EQ(log, (std::vector<std::string>{"move 100,200", "touch 100,200"}));
  log.clear();
  emulator.TouchUp(Fingers(0), 0, 103, 204);
  EXPECT_EQ(log, (std::vector<std::string>{"move 100,200", "left+ 100,200", "move 103,204", "left- 103,204"}));
  EXPECT_EQ(GetPointerButtonState().leftHeld, 0);
}

TEST_F(TouchTest, MovingMoreThanTenPixelsStartsADragAtTheStart) {
  const struct {
    float toX, toY;
    std::vector<std::string> onMove;
  } cases[] = {
      {110, 200, {"move 110,200"}},  // exactly 10: still a tap
      {100, 190, {"move 100,190"}},
      {111, 200, {"move 100,200", "left+ 100,200", "move 111,200"}},
      {100, 211, {"move 100,200", "left+ 100,200", "move 100,211"}},
  };
  for (const auto& c : cases) {
    emulator.TouchDown(Fingers(1), 0, 100, 200);
    log.clear();
    emulator.TouchMove(Fingers(1), 0, c.toX, c.toY);
    EXPECT_EQ(log, c.onMove) << c.toX << "," << c.toY;
    log.clear();
    emulator.TouchUp(Fingers(0), 0, c.toX, c.toY);
    const bool tap = c.onMove.size() == 1;
    EXPECT_EQ(log.size(), tap ? 4u : 2u);
    EXPECT_EQ(log.back(), At("left-", c.toX, c.toY));
  }
}

TEST_F(TouchTest, LongPressGivesARightClickAndNoLeftClick) {
  emulator.TouchDown(Fingers(1), 0, 50, 60);
  log.clear();
  now += LongPressTime;
  hub.UpdateTouchHandlers();
  EXPECT_TRUE(log.empty());  // not yet: more than LongPressTime must pass
  now += 1;
  hub.UpdateTouchHandlers();
  EXPECT_EQ(log, (std::vector<std::string>{"right+ 50,60", "right- 50,60"}));
  EXPECT_EQ(GetPointerButtonState().rightHeld, 0);
  log.clear();
  hub.UpdateTouchHandlers();
  emulator.TouchUp(Fingers(0), 0, 50, 60);
  EXPECT_TRUE(log.empty());
}

TEST_F(TouchTest, TwoFingersNeverClick) {
  emulator.TouchDown(Fingers(1), 0, 10, 10);
  emulator.TouchDown(Fingers(2), 1, 80, 10);
  now += 5000;
  hub.UpdateTouchHandlers();  // the second finger cancelled the long press
  emulator.TouchMove(Fingers(2), 0, 40, 10);
  emulator.TouchUp(Fingers(1), 0, 40, 10);
  emulator.TouchUp(Fingers(0), 1, 80, 10);
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("left"), std::string::npos) << line;
    EXPECT_EQ(line.find("right"), std::string::npos) << line;
  }
}

struct Stroke {
  float x0, y0, x1, y1;
};

TEST(SwipeDetectorTest, DirectionAndFingerCount) {
  const struct {
    const char* name;
    std::vector<Stroke> strokes;
    int32_t direction;  // 0: no swipe
    int32_t fingers;
  } cases[] = {
      {"right", {{0, 0, 100, 10}}, 4, 1},
      {"left", {{100, 0, 0, 20}}, 3, 1},
      {"up", {{0, 100, 10, 0}}, 1, 1},
      {"down", {{0, 0, 5, 100}}, 2, 1},
      {"two right and a diagonal", {{0, 0, 100, 0}, {0, 50, 100, 60}, {0, 100, 50, 150}}, 4, 2},
      {"one right, one left", {{0, 0, 100, 0}, {100, 50, 0, 50}}, 0, 0},
      {"a still finger spoils it", {{0, 0, 100, 0}, {50, 50, 50, 50}}, 0, 0},
      {"two up", {{0, 100, 0, 0}, {30, 120, 30, 10}}, 1, 2},
  };
  for (const auto& c : cases) {
    int64_t now = 0;
    SwipeDetector detector([&now] { return now; });
    std::vector<SwipeRecord> swipes;
    InputListenerList<SwipeRecord>::Listener listener = [&](SwipeRecord& record) {
      swipes.push_back(record);
      return true;
    };
    detector.gestureListeners.Add(&listener);
    const int32_t count = static_cast<int32_t>(c.strokes.size());
    for (int32_t i = 0; i < count; ++i) detector.TouchDown(TouchList{i + 1, nullptr}, i, c.strokes[i].x0, c.strokes[i].y0);
    now = 100;
    for (int32_t i = 0; i < count; ++i) detector.TouchMove(TouchList{count, nullptr}, i, c.strokes[i].x1, c.strokes[i].y1);
    for (int32_t i = 0; i < count; ++i) detector.TouchUp(TouchList{count - i - 1, nullptr}, i, c.strokes[i].x1, c.strokes[i].y1);
    if (c.direction == 0) {
      EXPECT_TRUE(swipes.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(swipes.size(), 1u) << c.name;
    EXPECT_EQ(swipes[0].direction, c.direction) << c.name;
    EXPECT_EQ(swipes[0].fingerCount, c.fingers) << c.name;
    EXPECT_EQ(swipes[0].end.timeMs, 100) << c.name;
  }
}

TEST(SwipeDetectorTest, RecordCarriesMeanPositions) {
  SwipeDetector detector([] { return int64_t{0}; });
  SwipeRecord seen;
  InputListenerList<SwipeRecord>::Listener listener = [&](SwipeRecord& record) {
    seen = record;
    return true;
  };
  detector.gestureListeners.Add(&listener);
  detector.TouchDown(TouchList{1, nullptr}, 7, 0, 0);
  detector.TouchDown(TouchList{2, nullptr}, 9, 0, 20);
  detector.TouchMove(TouchList{2, nullptr}, 7, 100, 0);
  detector.TouchMove(TouchList{2, nullptr}, 9, 200, 20);
  detector.TouchUp(TouchList{1, nullptr}, 7, 100, 0);
  EXPECT_EQ(seen.direction, 0);  // one finger is still down
  detector.TouchUp(TouchList{0, nullptr}, 9, 200, 20);
  EXPECT_EQ(seen.direction, 4);
  EXPECT_FLOAT_EQ(seen.start.y, 10.0f);
  EXPECT_FLOAT_EQ(seen.end.x, 150.0f);
  EXPECT_EQ(seen.start.fingerId, kNoFinger);
}

TEST(TwoFingerGestureTest, StartMoveAndEnd) {
  int64_t now = 5;
  TwoFingerGesture gesture([&now] { return now; });
  std::vector<TwoFingerRecord> records;
  InputListenerList<TwoFingerRecord>::Listener listener = [&](TwoFingerRecord& record) {
    records.push_back(record);
    return false;
  };
  gesture.gestureListeners.Add(&listener);
  gesture.TouchDown(TouchList{1, nullptr}, 3, 10, 10);
  EXPECT_TRUE(records.empty());
  gesture.TouchDown(TouchList{2, nullptr}, 4, 50, 10);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].firstStart.fingerId, 3u);
  EXPECT_EQ(records[0].secondStart.fingerId, 4u);
  EXPECT_EQ(records[0].firstMoved.fingerId, kNoFinger);
  now = 9;
  gesture.TouchMove(TouchList{2, nullptr}, 4, 60, 25);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].secondMoved.fingerId, 4u);
  EXPECT_FLOAT_EQ(records[1].secondMoved.x, 10.0f);
  EXPECT_FLOAT_EQ(records[1].secondMoved.y, 15.0f);
  EXPECT_EQ(records[1].secondMoved.timeMs, 9);
  gesture.TouchUp(TouchList{2, nullptr}, 3, 10, 10);  // two still listed: ignored
  EXPECT_EQ(records.size(), 2u);
  gesture.TouchUp(TouchList{1, nullptr}, 3, 10, 10);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].firstStart.fingerId, kNoFinger);
  EXPECT_EQ(records[2].secondMoved.fingerId, kNoFinger);
  gesture.TouchMove(TouchList{2, nullptr}, 4, 70, 25);  // the gesture is over
  EXPECT_EQ(records.size(), 3u);
}

}  // namespace
}  // namespace hlx
