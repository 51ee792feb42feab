/*
 * Walks an actor along a ring of queued steps and reports each new place in a StepResult; the
 * owner itself is not moved here. The linear queue closes in on the head step axis by axis from
 * the position passed in, so the caller has to apply one result before asking for the next. The
 * curved queue cuts pushed steps into sub-steps, eases its speed with a ramp and rounds corners
 * from a remembered segment start. Both share head, tail and count, where tail is the next slot to
 * write. Status 1 is a move and 2 a jump to the newest step.
 */
#include "scene/actors/StepQueue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "scene/actors/TurnController.h"

namespace hlx {

// Kinds are compared by address throughout, so these shared objects must be passed on, not copies
// of them.
const MoveKind MoveKind::None{-1};
const MoveKind MoveKind::Crawl{0};
const MoveKind MoveKind::Walk{1};
const MoveKind MoveKind::Run{2};
const MoveKind MoveKind::Teleport{3};

// The index is one above the kind's own number: 0 gives None (-1) and 2 gives Walk (1). Other
// values give null.
const MoveKind* MoveKind::FromIndex(int32_t index) {
  static const MoveKind* const kTable[] = {&None, &Crawl, &Walk, &Run, &Teleport};
  if (index < 0 || index > 4) return nullptr;
  return kTable[index];
}

float DirectionAngle(float dx, float dz) {
  if (dx == 0.0f && dz == 0.0f) return 0.0f;
  const float a = std::atan2(dx, dz);
  // Half a turn is added or taken so that heading 0 points along -z: (0, -1) gives 0 and (1, 0)
  // gives -pi/2.
  return a > 0.0f ? a - static_cast<float>(M_PI) : a + static_cast<float>(M_PI);
}

namespace {

bool BeyondReach(float a, float b) {
  // The cast drops the fraction, so a gap less than one unit over kReach still counts as within
  // reach.
  return static_cast<int64_t>(std::fabs(a - b)) > StepQueue::kReach;
}

// Returns the target itself on arrival rather than overshooting, which lets FollowStraight test
// for arrival with an exact comparison.
float Toward(float from, float to, float speed) {
  if (from < to) return from + speed < to ? from + speed : to;
  if (from > to) return from - speed > to ? from - speed : to;
  return from;
}

}  // namespace

float SpeedRamp::ValueAt(int64_t t) const {
  // Tested first so that a ramp of zero duration yields its end value and never reaches the
  // division by span.
  if (t >= endTime) return endValue;
  if (t < startTime) return startValue;
  const float span = static_cast<float>(endTime - startTime);
  return startValue + static_cast<float>(t - startTime) / span * (endValue - startValue);
}

void SpeedRamp::SetTarget(float value, int64_t duration, int64_t t) {
  // Must be read before the times and end value change. A ramp from 0 to 16 that is halfway when
  // retargeted continues from 8, without a jump in speed.
  startValue = ValueAt(t);
  startTime = t;
  endTime = t + duration;
  endValue = value;
}

StepQueue::StepQueue(int32_t ringSteps, uint8_t curvedFlag) : steps(ringSteps > 0 ? ringSteps : 1), curved(curvedFlag) {}

const Step& StepQueue::Newest() const {
  const int32_t i = tail == 0 ? static_cast<int32_t>(steps.size()) - 1 : tail - 1;
  return steps[i];
}

std::vector<Step> StepQueue::Queued() const {
  std::vector<Step> out;
  int32_t i = head;
  for (uint64_t n = 0; n < count; ++n, i = Next(i)) out.push_back(steps[i]);
  return out;
}

// Equal head and tail mean empty, so one slot stays unused: a ring of four slots holds three
// steps, and a fourth push drops the oldest while count stays 3.
void StepQueue::RingPush(int32_t level, float x, float y, float z, const MoveKind* kind) {
  steps[tail] = Step{level, x, y, z, kind};
  tail = Next(tail);
  if (tail == head) {
    head = Next(head);  // full: the oldest step goes
  } else {
    ++count;
  }
}

// Moves the later steps one slot towards the head instead of advancing head. The callback comes
// last, when the queue is consistent again.
void StepQueue::PopFront() {
  if (count == 0) return;
  int32_t i = head;
  for (uint64_t n = 1; n < count; ++n) {
    const int32_t next = Next(i);
    steps[i] = steps[next];
    i = next;
  }
  tail = tail == 0 ? static_cast<int32_t>(steps.size()) - 1 : tail - 1;
  --count;
  if (onStepConsumed) onStepConsumed();
}

void StepQueue::KeepLast() {
  if (count == 0) return;
  if (steps.size() == 1) steps.resize(2);
  const int32_t newest = tail == 0 ? static_cast<int32_t>(steps.size()) - 1 : tail - 1;
  // The newest step moves into the head slot and the rest are forgotten without calling
  // onStepConsumed.
  std::swap(steps[head], steps[newest]);
  count = 1;
  tail = Next(head);
}

void StepQueue::ShiftForSize(int32_t oldSize, int32_t newSize) {
  // Steps mark the centre of the footprint, so growing from size 1 to 2 moves them by half a tile,
  // 256 units.
  const float d = static_cast<float>((newSize - oldSize) * 512) * 0.5f;
  int32_t i = head;
  for (uint64_t n = 0; n < count; ++n, i = Next(i)) {
    steps[i].x += d;
    steps[i].z += d;
  }
}

void StepQueue::Clear() {
  head = tail = 0;
  count = 0;
}

void StepQueue::FollowStraight(StepResult& result, const Step& position, int32_t walk, int32_t run, int32_t crawl) {
  // A copy, because PopFront overwrites the head slot before the function is done.
  const Step h = steps[head];
  if (h.level != position.level || BeyondReach(h.x, position.x) || BeyondReach(h.z, position.z)) {
    const Step& n = Newest();
    // A jump leaves the steps in the queue.
    result.status = 2;
    result.x = n.x;
    result.y = n.y;
    result.z = n.z;
    return;
  }
  int32_t speed = walk;
  if (h.kind == &MoveKind::Run) speed = run;
  if (h.kind == &MoveKind::Crawl) speed = crawl;
  // The axes move independently at full speed, so an uneven path runs diagonally first and then
  // straight along the longer axis.
  const float x = Toward(position.x, h.x, static_cast<float>(speed));
  const float z = Toward(position.z, h.z, static_cast<float>(speed));
  const MoveKind* kind = h.kind != nullptr ? h.kind : &MoveKind::None;
  if (x == h.x && z == h.z) PopFront();
  const float dx = x - position.x;
  const float dz = z - position.z;
  // Taken from the movement actually made, so the facing changes when one axis arrives before the
  // other.
  result.facingAngle = DirectionAngle(dx, dz);
  catchUpTicks = catchUpTicks > 0 ? catchUpTicks - 1 : 0;
  result.status = 1;
  result.x = x;
  result.z = z;
  result.y = position.y;
  result.kind = kind;
}

namespace {

void FillFromPosition(StepResult& result, const Step& position) {
  result = StepResult{};
  result.x = position.x;
  result.y = position.y;
  result.z = position.z;
}

// Units per tick by waiting steps: walk, run, crawl.
void SpeedsFor(uint64_t count, int32_t catchUp, int32_t& walk, int32_t& run, int32_t& crawl) {
  // Catching up needs at least two waiting steps; it then uses the fastest row. 512 units at walk
  // speed take 32 updates with one step waiting and 16 in that row.
  const uint64_t row = (count > 1 && catchUp > 0) ? 3 : count;
  if (row <= 1) {
    walk = 16, run = 32, crawl = 8;
  } else if (row == 2) {
    walk = 24, run = 48, crawl = 12;
  } else {
    walk = 32, run = 64, crawl = 16;
  }
}

}  // namespace

void LinearStepQueue::Push(const Step&, const Step& step, const MoveKind* kind) {
  RingPush(step.level, step.x, step.y, step.z, kind);
}

void LinearStepQueue::Advance(StepResult& result, const Step& position, FacingState*, int32_t, int64_t) {
  FillFromPosition(result, position);
  if (count == 0) return;
  int32_t walk = 0, run = 0, crawl = 0;
  SpeedsFor(count, catchUpTicks, walk, run, crawl);
  FollowStraight(result, position, walk, run, crawl);
}

CurvedStepQueue::CurvedStepQueue(int32_t ringSteps) : StepQueue(ringSteps, 1) {}

bool CurvedStepQueue::HasSegment() const {
  return segmentStart.level >= 0 && segmentStart.level <= 3 && segmentStart.x >= 0.0f && segmentStart.z >= 0.0f &&
         segmentStart.kind != nullptr;
}

void CurvedStepQueue::ResetSegment() {
  segmentStart = Step{};
  curveOffset[0] = curveOffset[1] = curveOffset[2] = 0.0f;
}

void CurvedStepQueue::Push(const Step& position, const Step& step, const MoveKind* kind) {
  if (!HasSegment()) {
    segmentStart = Step{position.level, position.x, position.y, position.z, &MoveKind::None};
    curveOffset[0] = curveOffset[1] = curveOffset[2] = 0.0f;
    // This test matches what HasSegment asks for, so the pushes made by Rebuild find a segment and
    // don't come back here.
    if (position.x >= 0.0f && position.z >= 0.0f && position.level >= 0 && position.level <= 3) Rebuild(position);
  } else if (count == 1 && (step.x != steps[head].x || step.z != steps[head].z)) {
    // A second destination turns the straight run into a possible curve. The segment restarts
    // where the owner stands, so it doesn't jump, with the remaining length: progress 0.25 leaves
    // 0.75.
    segmentStart = Step{position.level, position.x, position.y, position.z, kind};
    curveOffset[0] = curveOffset[1] = curveOffset[2] = 0.0f;
    segmentLength = 1.0f - progress;
    progress = 0.0f;
  }
  const Step ref = count != 0 ? Newest() : segmentStart;
  if (BeyondReach(step.x, ref.x) || BeyondReach(step.z, ref.z)) {
    // Too far to walk: stored whole, for Advance to answer with a jump.
    RingPush(step.level, step.x, step.y, step.z, kind);
    return;
  }
  int32_t x = static_cast<int32_t>(ref.x);
  int32_t z = static_cast<int32_t>(ref.z);
  const int32_t tx = static_cast<int32_t>(step.x);
  const int32_t tz = static_cast<int32_t>(step.z);
  if (x == tx && z == tz) {
    // A step onto the reference place is kept only if the queue is empty; otherwise it would be a
    // duplicate.
    if (count == 0) RingPush(step.level, static_cast<float>(x), 0.0f, static_cast<float>(z), kind);
    return;
  }
  while (x != tx || z != tz) {
    // Each axis moves by at most kSubStep and ends exactly on the target: an offset of (2, 1)
    // sub-steps queues (1, 1), then (2, 1).
    x += tx > x ? std::min(kSubStep, tx - x) : -std::min(kSubStep, x - tx);
    z += tz > z ? std::min(kSubStep, tz - z) : -std::min(kSubStep, z - tz);
    RingPush(step.level, static_cast<float>(x), 0.0f, static_cast<float>(z), kind);
  }
}

void CurvedStepQueue::PopFront() {
  if (count == 0) return;
  // Read before the base class shifts the ring and overwrites this slot.
  segmentStart = steps[head];
  StepQueue::PopFront();
  progress = 0.0f;
  segmentLength = count == 1 ? 0.5f : 1.0f;
  curveOffset[0] = curveOffset[1] = curveOffset[2] = 0.0f;
}

void CurvedStepQueue::KeepLast() {
  StepQueue::KeepLast();
  progress = 0.0f;
  ResetSegment();
}

void CurvedStepQueue::ShiftForSize(int32_t oldSize, int32_t newSize) {
  StepQueue::ShiftForSize(oldSize, newSize);
  // The segment start has to move with the steps, or the current curve would bend from the old
  // centre.
  if (HasSegment()) {
    const float d = static_cast<float>((newSize - oldSize) * 512) * 0.5f;
    segmentStart.x += d;
    segmentStart.z += d;
  }
}

void CurvedStepQueue::Clear() {
  StepQueue::Clear();
  ResetSegment();
  progress = 0.0f;
  segmentLength = 1.0f;
  ramp.Stop();
}

void CurvedStepQueue::Rebuild(const Step& position) {
  // Copied out before the ring is emptied, since Push writes into the same slots. The counters are
  // reset directly because Clear would also discard the new segment start.
  const std::vector<Step> queued = Queued();
  head = tail = 0;
  count = 0;
  for (const Step& s : queued) Push(position, s, s.kind);
}

// Requires equal spacing as well as equal direction, because Advance relies on the head lying
// exactly halfway between the segment start and the next step.
bool CurvedStepQueue::IsStraightThroughHead() const {
  if (count < 2) return false;
  const Step& h = steps[head];
  const Step& n = steps[Next(head)];
  return (segmentStart.x - h.x) == (h.x - n.x) && (segmentStart.z - h.z) == (h.z - n.z);
}

namespace {

bool ValidStep(const Step& s) {
  return s.level >= 0 && s.level <= 3 && s.x >= 0.0f && s.z >= 0.0f && s.kind != nullptr;
}

}  // namespace

// Checks run from cheapest exit to real motion: missing or invalid steps, a jump, a head already
// reached, then speed, progress and place. The early exits leave catchUpTicks unspent.
void CurvedStepQueue::Advance(StepResult& result, const Step& position, FacingState* facing, int32_t mode,
                              int64_t frameTimeMs) {
  // Standing still unless something below moves the owner.
  FillFromPosition(result, position);
  // A segment start and valid steps to walk to.
  if (!HasSegment()) {
    segmentStart = Step{position.level, position.x, position.y, position.z, &MoveKind::None};
    curveOffset[0] = curveOffset[1] = curveOffset[2] = 0.0f;
    if (ValidStep(segmentStart)) Rebuild(position);
    if (count == 0 || !HasSegment()) {
      ramp.Stop();
      return;
    }
  }
  if (count == 0 || !ValidStep(steps[head]) || (count >= 2 && !ValidStep(steps[Next(head)]))) {
    ramp.Stop();
    return;
  }
  const Step front = steps[head];
  // Too far, or on another level: jump to the end of the path.
  if (front.level != position.level || BeyondReach(front.x, position.x) || BeyondReach(front.z, position.z)) {
    const Step& n = Newest();
    result.status = 2;
    result.x = n.x;
    result.y = n.y;
    result.z = n.z;
    return;
  }
  // Standing on the head consumes it.
  if (position.x == front.x && position.z == front.z) {
    PopFront();
    return;
  }
  // Speed towards the target of the kind and the queue length.
  const Step second = count >= 2 ? steps[Next(head)] : front;
  const MoveKind* kind = count == 1 ? front.kind : second.kind;
  // The ramp holds units per update; dividing by 512 turns walk speed 16 into 0.03125 of progress.
  const float v = ramp.ValueAt(frameTimeMs) * (1.0f / 512.0f);
  // A new target is set only at a segment's start or from standstill; doing it on each update
  // would keep restarting the 200 ms ramp.
  if (progress == 0.0f || v == 0.0f) {
    // Three queued walking steps give factor 1.0, five give 1.2 and one gives 0.8. Crawling gets
    // 0.1 more, catching up doubles the factor, and 2.0 is the limit.
    float w = (static_cast<float>(count) - 2.0f - (kind != &MoveKind::Crawl ? 1.0f : 0.0f)) * 0.1f + 1.0f;
    if (catchUpTicks > 0) w *= 2.0f;
    w = std::min(w, 2.0f);
    float target = -1.0f;
    if (kind == &MoveKind::None || kind == &MoveKind::Walk) target = 16.0f * w;
    if (kind == &MoveKind::Crawl) target = 8.0f * w;
    if (kind == &MoveKind::Run) target = 32.0f * w;
    if (target >= 0.0f) ramp.SetTarget(target, 200, frameTimeMs);
  }
  // The animation's speed factor: slow steps turn the owner faster.
  if (facing != nullptr) {
    // In modes below 2, walk speed gives 1.5 and run speed 1.0; faster motion levels off at 0.8.
    facing->turnMultiplier = mode < 2 ? (16.0f * v > 1.2f ? 0.8f : 2.0f - 16.0f * v) : 1.0f;
  }
  // v was read before the new target was set, so starting from rest takes one update without
  // movement.
  if (v == 0.0f) return;
  // Progress along the segment.
  const bool straight = count >= 2 && IsStraightThroughHead();
  const float cap = count == 1 ? 0.5f : (straight ? 0.5f : 1.0f);
  progress = std::min(progress + v, cap);
  const float ratio = progress / segmentLength;
  // A restarted segment can be shorter than the cap, which would push the ratio above 1.
  const float p = std::clamp(ratio, 0.0f, 1.0f);
  // Offset from the segment start: straight, or one quadratic curve through a corner.
  const Step& o = segmentStart;
  float offset[3];
  if (count == 1) {
    offset[0] = (front.x - o.x) * p;
    offset[1] = (front.y - o.y) * p;
    offset[2] = (front.z - o.z) * p;
  } else if (straight) {
    // Aims at the second step, so p = 0.5 lands on the head between them.
    offset[0] = (second.x - o.x) * p;
    offset[1] = (second.y - o.y) * p;
    offset[2] = (second.z - o.z) * p;
  } else {
    // The head is the control point, so the path cuts the corner. With the start at 0, head (256,
    // 0) and second (256, 256), p = 0.5 gives (192, 64).
    offset[0] = (second.x - o.x) * p * p + 2.0f * (front.x - o.x) * (1.0f - p) * p;
    offset[1] = 0.0f;
    offset[2] = (second.z - o.z) * p * p + 2.0f * (front.z - o.z) * (1.0f - p) * p;
  }
  // Facing along the update's own motion.
  float angle = 0.0f;
  if (offset[0] != curveOffset[0] || offset[2] != curveOffset[2]) {
    // curveOffset still holds the previous update's offset here; it is overwritten right after.
    angle = DirectionAngle(offset[0] - curveOffset[0], offset[2] - curveOffset[2]);
  }
  std::copy(offset, offset + 3, curveOffset);
  result.status = 1;
  result.x = o.x + offset[0];
  result.y = o.y + offset[1];
  result.z = o.z + offset[2];
  result.kind = kind != nullptr ? kind : &MoveKind::None;
  result.facingAngle = angle;
  // Hand over to the next segment.
  if (ratio >= 0.5f && count >= 2 && straight) {
    // Halfway along a straight pair is the head itself, so one step is consumed and the next pair
    // can be examined.
    PopFront();
  } else if (ratio >= 1.0f) {
    PopFront();
    // A curve ends on the second step, so both are consumed; the count test covers a lone last
    // step.
    if (count != 0) PopFront();
  }
  catchUpTicks = std::max(catchUpTicks - 1, 0);
}

}  // namespace hlx
