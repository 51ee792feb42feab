// TouchMouseEmulator: one finger acts as the mouse. A tap is a left click at
// the touch-down point, a drag a left drag, a finger held still for
// LongPressTime a right click; a second finger cancels clicks.
//
// It drives the application's InputSink, which it points at and does not own.
// Main thread only.
#pragma once

#include "app/input/TouchHandler.h"
#include "core/containers/HashTable.h"

namespace hlx {

class InputSink;

class TouchMouseEmulator : public TouchHandler {
 public:
  explicit TouchMouseEmulator(InputSink& sink, TouchClock clock = SteadyMilliseconds)
      : TouchHandler(std::move(clock)), sink_(sink) {}

  bool TouchDown(const TouchList& touches, uint64_t finger, float x, float y) override;
  bool TouchUp(const TouchList& touches, uint64_t finger, float x, float y) override;
  bool TouchMove(const TouchList& touches, uint64_t finger, float x, float y) override;
  bool Update() override;

  // A finger must move further than this (in x or in y) to start a drag.
  static constexpr float kDragThreshold = 10.0f;

 private:
  struct Finger {
    float startX = 0.0f, startY = 0.0f;
    float x = 0.0f, y = 0.0f;
  };

  InputSink& sink_;
  HashTable<uint64_t, Finger, IntegerKeyHash, HeapHashAlloc> fingers_;
  uint64_t primaryFinger_ = kNoFinger;
  int64_t touchDownTime_ = 0;
  uint8_t dragging_ = 0;
  uint8_t noClick_ = 0;
  uint8_t longPressPending_ = 0;
};

}  // namespace hlx
