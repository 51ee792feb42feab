// PressGesture and TwoPointerGesture: the state of the interface manager's
// two pointer gestures besides the drag -- drag-scrolling a component with
// inertia (hooks 44 and 45 while it moves, 46 when released) and the
// spreading or closing of two pointers (hooks 47 and 48 per step, 49 when a
// pointer is lifted). The tree pass arms them on the component under a
// press; InterfaceManager runs them once per tick and from the two-pointer
// input (InterfaceManager.h).
//
// Both hold their component by weak reference (a destroyed component ends
// the gesture); the press gesture keeps the latest five movement samples in
// a ring of six. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "core/containers/SharedRef.h"

namespace hlx {

class Component;

struct PressGestureSample {
  int64_t elapsedMs = 0;
  int32_t dx = 0;
  int32_t dy = 0;
};

struct PressGesture {
  static constexpr uint32_t kRingSlots = 6;

  WeakRef<Component> component;
  int32_t offsetX = 0, offsetY = 0;
  int32_t lastX = 0, lastY = 0;
  int32_t accumulatedX = 0, accumulatedY = 0;
  int32_t emittedX = 0, emittedY = 0;
  int64_t elapsedMs = 0;
  bool startedY = false, startedX = false;
  int32_t thresholdY = 0, thresholdX = 0;
  std::array<PressGestureSample, kRingSlots> ring{};
  uint32_t readIndex = 0, writeIndex = 0, count = 0;
  bool fling = false;
  float velocityX = 0.0f, velocityY = 0.0f;
  float fractionX = 0.0f, fractionY = 0.0f;
  float stopSpeed = 0.0f;
  float decay = 0.0f;

  void Reset() { *this = PressGesture{}; }
  // A live component with an axis started.
  bool Active() const { return !component.Expired() && (startedX || startedY); }
  // Idle enough to be armed again: no component, nothing elapsed, or flinging.
  bool Idle() const { return component.Expired() || elapsedMs < 1 || fling; }
  void PushSample(const PressGestureSample& sample);
  void ClearSamples() {
    readIndex = writeIndex = count = 0;
  }
};

// One pointer of a two-pointer event: its id (kNoPointer: lifted) and two
// pairs of values whose sums, truncated, give its position.
struct TwoPointerSample {
  static constexpr uint32_t kNoPointer = 0xFFFFFFFFu;
  uint32_t id = kNoPointer;
  float x[2] = {0.0f, 0.0f};
  float y[2] = {0.0f, 0.0f};
  int32_t X() const { return static_cast<int32_t>(x[0] + x[1]); }
  int32_t Y() const { return static_cast<int32_t>(y[0] + y[1]); }
};

struct TwoPointerEvent {
  TwoPointerSample a, b;
};

struct TwoPointerGesture {
  struct Pointer {
    uint32_t id = TwoPointerSample::kNoPointer;
    int32_t startX = 0, startY = 0;
    int32_t currentX = 0, currentY = 0;
    int32_t referenceX = 0, referenceY = 0;
  };
  WeakRef<Component> component;
  Pointer a, b;
  bool startedY = false, startedX = false;

  void Reset() { *this = TwoPointerGesture{}; }
  bool Active() const { return !component.Expired() && (startedX || startedY); }
  bool BothPointers() const {
    return a.id != TwoPointerSample::kNoPointer && b.id != TwoPointerSample::kNoPointer;
  }
};

}  // namespace hlx
