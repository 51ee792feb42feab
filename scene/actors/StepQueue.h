// MoveKind, Step and the step queues: the positions an actor was told to walk
// to and the rule that moves it toward them tick by tick.
//
// A queue owns its ring of steps; one slot always stays free, so a ring of 21
// holds at most 20 steps and a push onto a full ring drops the oldest.
// LinearStepQueue moves in straight lines at a speed set by the move kind and
// the number of waiting steps; CurvedStepQueue (the waypoint mover) cuts every
// push into sub-steps of at most half a tile and follows them at a speed that
// ramps over 200 ms towards a target chosen from the move kind and the queue
// length, handing straight runs over halfway and cutting every corner with
// one quadratic curve. Popping a step calls the owner's onStepConsumed.
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace hlx {

struct MoveKind {
  int32_t value;
  static const MoveKind None;
  static const MoveKind Crawl;
  static const MoveKind Walk;
  static const MoveKind Run;
  static const MoveKind Teleport;
  // The kind of value v is entry v + 1; null outside -1..3.
  static const MoveKind* FromIndex(int32_t index);
};

struct Step {
  int32_t level = -1;
  float x = -1.0f;
  float y = 0.0f;
  float z = -1.0f;
  const MoveKind* kind = nullptr;
};

struct StepResult {
  int32_t status = 0;  // 0 idle, 1 moved, 2 out of reach: jump
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  const MoveKind* kind = &MoveKind::None;
  float facingAngle = 0.0f;
};

struct FacingState;

// A speed that moves linearly from a start to an end value between two
// frame times (milliseconds).
struct SpeedRamp {
  int64_t startTime = 0;
  int64_t endTime = 0;
  float startValue = 0.0f;
  float endValue = 0.0f;

  float ValueAt(int64_t t) const;
  // Starts a new ramp at t from the value the current one has at t.
  void SetTarget(float value, int64_t duration, int64_t t);
  void Stop() {
    endTime = 0;
    endValue = 0.0f;
  }
};

// The ring's slots, kept inside the queue (at most kCapacity of them): an
// actor's queue is made with the actor, and a crowd's actors come and go
// all the time.
class StepRing {
 public:
  static constexpr int32_t kCapacity = 21;

  explicit StepRing(int32_t slots) { resize(slots > 0 ? static_cast<size_t>(slots) : 1); }
  size_t size() const { return size_; }
  // Slots beyond the old size start as a default step.
  void resize(size_t slots) {
    const size_t kept = slots < kCapacity ? slots : kCapacity;
    for (size_t i = size_; i < kept; ++i) slots_[i] = Step{};
    size_ = kept;
  }
  Step& operator[](size_t i) { return slots_[i]; }
  const Step& operator[](size_t i) const { return slots_[i]; }

 private:
  std::array<Step, kCapacity> slots_{};
  size_t size_ = 0;
};

class StepQueue {
 public:
  static constexpr int32_t kRingSteps = StepRing::kCapacity;
  static constexpr int32_t kReach = 1024;

  explicit StepQueue(int32_t ringSteps, uint8_t curvedFlag);
  virtual ~StepQueue() = default;
  // A queue made anew is assigned over the one an actor walked before.
  StepQueue(const StepQueue&) = default;
  StepQueue& operator=(const StepQueue&) = default;

  virtual void Push(const Step& position, const Step& step, const MoveKind* kind) = 0;
  virtual void PopFront();
  virtual void KeepLast();
  virtual void ShiftForSize(int32_t oldSize, int32_t newSize);
  // One update of the owner at `position`; `facing` (may be null) takes the
  // animation's speed factor as its turn multiplier; `frameTimeMs` is the
  // frame clock.
  virtual void Advance(StepResult& result, const Step& position, FacingState* facing, int32_t size,
                       int64_t frameTimeMs) = 0;
  virtual void Clear();

  uint64_t Count() const { return count; }
  const Step& Newest() const;
  const Step& Head() const { return steps[head]; }
  // The queued steps, oldest first.
  std::vector<Step> Queued() const;

  StepRing steps;
  int32_t head = 0;
  int32_t tail = 0;
  uint64_t count = 0;
  uint8_t curved = 0;
  int32_t catchUpTicks = 0;
  std::function<void()> onStepConsumed;

 protected:
  void RingPush(int32_t level, float x, float y, float z, const MoveKind* kind);
  int32_t Next(int32_t i) const { return i + 1 == static_cast<int32_t>(steps.size()) ? 0 : i + 1; }
  // Straight follower shared by both queues: speeds per kind and count.
  void FollowStraight(StepResult& result, const Step& position, int32_t walk, int32_t run, int32_t crawl);
};

class LinearStepQueue : public StepQueue {
 public:
  explicit LinearStepQueue(int32_t ringSteps = kRingSteps) : StepQueue(ringSteps, 0) {}
  void Push(const Step& position, const Step& step, const MoveKind* kind) override;
  void Advance(StepResult& result, const Step& position, FacingState* facing, int32_t size,
               int64_t frameTimeMs) override;
};

class CurvedStepQueue : public StepQueue {
 public:
  static constexpr int32_t kSubStep = 256;

  explicit CurvedStepQueue(int32_t ringSteps = kRingSteps);
  void Push(const Step& position, const Step& step, const MoveKind* kind) override;
  void PopFront() override;
  void KeepLast() override;
  void ShiftForSize(int32_t oldSize, int32_t newSize) override;
  // Moves the owner along the queue; `mode` below 2 (the owner's size)
  // gives the animation a speed factor that slows it while the speed is low.
  void Advance(StepResult& result, const Step& position, FacingState* facing, int32_t mode,
               int64_t frameTimeMs) override;
  void Clear() override;
  void Rebuild(const Step& position);
  // Segment start, head and the step after it equally spaced in x and in z.
  bool IsStraightThroughHead() const;

  SpeedRamp ramp;
  float progress = 0.0f;
  float segmentLength = 1.0f;
  Step segmentStart{-1, 0.0f, 0.0f, 0.0f, &MoveKind::None};
  float curveOffset[3] = {0, 0, 0};  // the last update's offset from the segment start

 private:
  bool HasSegment() const;
  void ResetSegment();
};

// Direction angle of a ground vector: yaw 0 faces -z.
float DirectionAngle(float dx, float dz);

}  // namespace hlx
