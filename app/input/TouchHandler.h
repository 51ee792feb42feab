// TouchHandler: turns touch input into what the client already understands
// (mouse clicks, gestures). Handlers sit in the touch handler set of an input
// hub, whose per-frame update calls TouchHandler::Update on each.
//
// The touch source (the InputSink, from SDL's finger events) calls
// TouchDown / TouchMove / TouchUp with the list of fingers now touching;
// without a touch device only Update runs.
// Handlers are owned by whoever made them (client object, console), which
// removes them from the hub's set first. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace hlx {

struct TouchSample {
  uint64_t fingerId = ~uint64_t{0};  // -1: none
  float x = 0.0f;
  float y = 0.0f;
  int64_t timeMs = 0;  // steady clock
};

// Fingers now touching; `samples` is indexed by finger (may be null).
struct TouchList {
  int32_t count = 0;
  const TouchSample* samples = nullptr;
};

constexpr uint64_t kNoFinger = ~uint64_t{0};

// How long a still finger must be held for a right click, in milliseconds;
// scripts change it.
extern int64_t LongPressTime;

// Milliseconds of the steady clock; handlers take another source in tests.
using TouchClock = std::function<int64_t()>;
inline int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class TouchHandler {
 public:
  explicit TouchHandler(TouchClock clock = SteadyMilliseconds) : clock_(std::move(clock)) {}
  virtual ~TouchHandler() = default;
  TouchHandler(const TouchHandler&) = delete;
  TouchHandler& operator=(const TouchHandler&) = delete;

  virtual bool TouchDown(const TouchList& touches, uint64_t finger, float x, float y) { return false; }
  virtual bool TouchUp(const TouchList& touches, uint64_t finger, float x, float y) { return false; }
  virtual bool TouchMove(const TouchList& touches, uint64_t finger, float x, float y) { return false; }
  // Once per frame.
  virtual bool Update() { return true; }

 protected:
  int64_t Now() const { return clock_(); }

 private:
  TouchClock clock_;
};

}  // namespace hlx
