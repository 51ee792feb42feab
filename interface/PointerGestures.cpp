/*
 * Turns pointer input into component hooks for two gestures: a held press that scrolls a component
 * and may run on as a fling, and two pointers spreading or closing. ArmGestures binds a component
 * to one of the two gesture states; the update methods then measure movement against that state
 * and run the component's hooks. A press passes from held, through hook 46 at release, to a fling
 * that decays until it is slow or a new press stops it. A started drag cancels either gesture, and
 * each gives way when it finds the other active.
 */
#include "interface/PointerGestures.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "interface/Component.h"
#include "interface/InterfaceManager.h"

namespace hlx {

// Five samples at most are live, because one slot stays empty to keep a full ring apart from an
// empty one. The sixth push fills slot 5, wraps writeIndex to 0 where readIndex stands, and so
// moves readIndex to 1, dropping the oldest sample; count stays 5.
void PressGesture::PushSample(const PressGestureSample& sample) {
  ring[writeIndex] = sample;
  writeIndex = (writeIndex + 1) % kRingSlots;
  if (writeIndex == readIndex) readIndex = (readIndex + 1) % kRingSlots;
  if (count < kRingSlots - 1) ++count;
}

// The steady clock never runs backwards, so a change of the system time cannot upset the
// difference of two readings.
int64_t InterfaceManagerHost::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

bool HasHook(const Component& c, int32_t kind) { return c.hooks != nullptr && c.hooks->Find(kind) != nullptr; }

// One axis of a held press: d is added when its direction is allowed; a
// move against the allowed directions ends the axis.
void AccumulateAxis(int32_t d, bool positiveAllowed, bool negativeAllowed, int32_t& accumulated, int32_t& emitted,
                    bool& started) {
  if (d == 0) return;
  if ((d > 0 && positiveAllowed) || (d < 0 && negativeAllowed)) {
    accumulated += d;
  } else {
    // The axis must pass its threshold test again, but UpdatePressGesture sets the threshold of a
    // started axis to 0, so after a reversal one pixel in an allowed direction restarts it.
    accumulated = 0;
    emitted = 0;
    started = false;
  }
}

}  // namespace

// The tree pass's gesture and drag start on the component under a press.
void InterfaceManager::ArmGestures(const SharedRef<Component>& ref, int32_t x, int32_t y, const PressEvent* press,
                                   const SharedRef<Interface>& walked) {
  Component& c = *ref;
  const bool twoPointerHooks = HasHook(c, 47) || HasHook(c, 48) || HasHook(c, 49);
  // A component with two-pointer hooks still takes an ordinary press while fewer than two pointers
  // are down.
  if (!twoPointerHooks || !twoPointer_.BothPointers()) {
    if (press == nullptr) return;
    const int32_t dx = static_cast<int32_t>(press->x) - x;
    const int32_t dy = static_cast<int32_t>(press->y) - y;
    // Idle() also holds until a millisecond has been counted, so a component armed later in the
    // same press can replace an earlier one. After that the component keeps the gesture until
    // release, though a fling may be taken over.
    if ((HasHook(c, 44) || HasHook(c, 45) || HasHook(c, 46)) && pressGesture_.Idle()) {
      pressGesture_.Reset();
      pressGesture_.component = WeakRef<Component>(ref);
      pressGesture_.offsetX = dx;
      pressGesture_.offsetY = dy;
      pressGesture_.lastX = static_cast<int32_t>(input_.pointerX);
      pressGesture_.lastY = static_cast<int32_t>(input_.pointerY);
      pressGesture_.thresholdY = c.axisThresholdY;
      pressGesture_.thresholdX = c.axisThresholdX;
      // Friction is the percentage of speed lost per fling update: 25 gives a decay of 0.25, while
      // 100 or more gives 1, which UpdatePressGesture takes as no fling.
      const int32_t friction = c.friction > 100 ? 100 : c.friction;
      pressGesture_.decay = std::fmin(static_cast<float>(friction) * 0.01f, 1.0f);
      // Precision counts decimal places: 2 stops the fling below 0.01 pixels per millisecond.
      pressGesture_.stopSpeed = static_cast<float>(1.0 / std::pow(10.0, c.precision));
    }
    BeginDrag(ref, dx, dy, walked);
  } else if (twoPointer_.component.Expired()) {
    // The first component to claim the pointers keeps them while it lives.
    twoPointer_.component = WeakRef<Component>(ref);
  }
}

void InterfaceManager::RaisePressGestureHooks(int32_t stepX, int32_t stepY) {
  SharedRef<Component> c = pressGesture_.component.Lock();
  if (!c) return;
  if (stepX != 0) {
    pressGesture_.startedX = true;
    RunHookNow(c, 45, stepX, stepY);
  }
  // Hook 45 may have changed the gesture, so the component is read again and hook 44 goes to the
  // one held now, if there is one.
  c = pressGesture_.component.Lock();
  if (c && stepY != 0) {
    pressGesture_.startedY = true;
    RunHookNow(c, 44, stepX, stepY);
  }
}

void InterfaceManager::UpdatePressGesture(int64_t elapsedMs) {
  PressGesture& g = pressGesture_;
  const SharedRef<Component> c = g.component.Lock();
  if (!c) return;
  if (dragStarted_ || twoPointer_.Active()) {
    g.Reset();
    return;
  }
  // Buttons up at the last update and down now mean a new press, which stops the running fling.
  if (g.fling && buttons_ > 0 && previousButtons_ == 0) {
    g.Reset();
    return;
  }
  const bool held = input_.buttonHeld[0] != 0 || input_.buttonHeld[1] != 0 || input_.buttonHeld[2] == 1 ||
                    input_.buttonMask != 0;
  if (held) {
    g.elapsedMs += elapsedMs;
    const int32_t px = static_cast<int32_t>(input_.pointerX);
    const int32_t py = static_cast<int32_t>(input_.pointerY);
    const int32_t dx = px - g.lastX;
    const int32_t dy = py - g.lastY;
    g.lastX = px;
    g.lastY = py;
    // Bits 1 and 2 allow movement towards positive and negative x, bits 4 and 8 towards positive
    // and negative y.
    const uint8_t bits = c->pressDirections;
    AccumulateAxis(dx, (bits & 1) != 0, (bits & 2) != 0, g.accumulatedX, g.emittedX, g.startedX);
    AccumulateAxis(dy, (bits & 4) != 0, (bits & 8) != 0, g.accumulatedY, g.emittedY, g.startedY);
    const bool dxAllowed = (dx > 0 && (bits & 1) != 0) || (dx < 0 && (bits & 2) != 0);
    const bool dyAllowed = (dy > 0 && (bits & 4) != 0) || (dy < 0 && (bits & 8) != 0);
    // The comparison is strict and the travel before the start is not made up: with a threshold of
    // 5, two moves of 3 reach 6 and start the axis, yet the step raised is 3.
    if (!g.startedY && ((g.accumulatedY > g.thresholdY && (bits & 4) != 0) ||
                        (g.accumulatedY < -g.thresholdY && (bits & 8) != 0))) {
      g.startedY = true;
      g.thresholdY = 0;
    }
    if (!g.startedX && ((g.accumulatedX > g.thresholdX && (bits & 1) != 0) ||
                        (g.accumulatedX < -g.thresholdX && (bits & 2) != 0))) {
      g.startedX = true;
      g.thresholdX = 0;
    }
    const int32_t stepX = g.startedX && dxAllowed ? dx : 0;
    const int32_t stepY = g.startedY && dyAllowed ? dy : 0;
    g.emittedX += stepX;
    g.emittedY += stepY;
    // Updates without a step are stored too, so five still ones before release push all movement
    // out of the ring and leave a fling velocity of 0.
    g.PushSample({elapsedMs, stepX, stepY});
    if (stepX != 0 || stepY != 0) RaisePressGestureHooks(stepX, stepY);
    return;
  }
  if (g.fling) {
    // Decay applies once per update whatever its length, while the distance below scales with
    // elapsedMs.
    g.velocityX *= 1.0f - g.decay;
    g.velocityY *= 1.0f - g.decay;
    if (std::fabs(g.velocityX) < g.stopSpeed && std::fabs(g.velocityY) < g.stopSpeed) {
      g.Reset();
      return;
    }
    g.fractionX += g.velocityX * static_cast<float>(elapsedMs);
    g.fractionY += g.velocityY * static_cast<float>(elapsedMs);
    int32_t stepX = 0;
    int32_t stepY = 0;
    // Hooks take whole pixels, so the rest is carried over: 7.5 raises a step of 7 and keeps 0.5,
    // and -7.5 raises -7 and keeps -0.5.
    if (std::fabs(g.fractionX) > 1.0f) {
      stepX = static_cast<int32_t>(g.fractionX);
      g.fractionX -= static_cast<float>(stepX);
    }
    if (std::fabs(g.fractionY) > 1.0f) {
      stepY = static_cast<int32_t>(g.fractionY);
      g.fractionY -= static_cast<float>(stepY);
    }
    if (stepX != 0 || stepY != 0) RaisePressGestureHooks(stepX, stepY);
    return;
  }
  if (g.startedX || g.startedY) {
    g.elapsedMs += elapsedMs;
    if (g.decay < 0.9999f) {
      int64_t time = 0;
      int64_t sumX = 0;
      int64_t sumY = 0;
      for (uint32_t i = 0, at = g.readIndex; i < g.count; ++i, at = (at + 1) % PressGesture::kRingSlots) {
        time += g.ring[at].elapsedMs;
        sumX += g.ring[at].dx;
        sumY += g.ring[at].dy;
      }
      // Average speed over the stored samples: five steps of 10 pixels at 20 ms each give 50 / 100
      // = 0.5. The divisor of 1 avoids dividing by zero when no time was counted.
      const float divisor = time < 1 ? 1.0f : static_cast<float>(time);
      g.velocityX = g.count == 0 ? 0.0f : static_cast<float>(sumX) / divisor;
      g.velocityY = g.count == 0 ? 0.0f : static_cast<float>(sumY) / divisor;
      g.fling = true;
    }
    g.ClearSamples();
    // Hook 46 marks the release, not the end of the fling. The started flags are still set here,
    // so either the fling flag or the reset below keeps the next update from raising it again.
    RunHookNow(c, 46, 0, 0);
    if (!g.fling) g.Reset();
    return;
  }
  // A press that never moved an axis is a click; the option menu that
  // takes pending clicks is not part of this manager.
  g.Reset();
}

void InterfaceManager::OnTwoPointerInput(const TwoPointerEvent& event) {
  TwoPointerGesture& g = twoPointer_;
  const bool both = event.a.id != TwoPointerSample::kNoPointer && event.b.id != TwoPointerSample::kNoPointer;
  if (both) {
    auto set = [](TwoPointerGesture::Pointer& p, const TwoPointerSample& s, bool all) {
      p.id = s.id;
      p.currentX = s.X();
      p.currentY = s.Y();
      if (all) {
        p.startX = p.referenceX = p.currentX;
        p.startY = p.referenceY = p.currentY;
      }
    };
    // Until a component is armed, each event moves the references along with the pointers, so the
    // change in distance counts from the arming. Afterwards only the current positions move.
    if (!g.component.Expired() && g.BothPointers()) {
      set(g.a, event.a, false);
      set(g.b, event.b, false);
    } else {
      g.component = WeakRef<Component>();
      set(g.a, event.a, true);
      set(g.b, event.b, true);
      g.startedX = g.startedY = false;
    }
    return;
  }
  const SharedRef<Component> c = g.component.Lock();
  // Hook 49 closes a gesture that raised at least one step; lifting either pointer ends it.
  if (c && (g.startedX || g.startedY) && HasHook(*c, 49)) RunHookNow(c, 49, 0, 0);
  g.Reset();
}

void InterfaceManager::StepTwoPointerGesture() {
  TwoPointerGesture& g = twoPointer_;
  SharedRef<Component> c = g.component.Lock();
  if (!c) return;
  if (pressGesture_.Active() || dragStarted_) {
    g.Reset();
    return;
  }
  const int32_t t = c->twoPointerThreshold;
  const uint8_t f = c->twoPointerDirections;
  // Each raised step takes t pixels of the change in distance between the
  // pointers; a fast movement raises several steps, at most ten per axis.
  auto axis = [&](int32_t TwoPointerGesture::Pointer::*current, int32_t TwoPointerGesture::Pointer::*reference,
                  bool& started, int32_t hook, bool horizontal) {
    for (int i = 0; i < 10; ++i) {
      // With x references 100 and 200, current 80 and 230 and t = 20, d is 150 - 100 = 50. The
      // references move to 92 and 212, then to 84 and 224, raising two steps; the remaining 10
      // stays for later updates.
      const int32_t d = std::abs(g.a.*current - g.b.*current) - std::abs(g.a.*reference - g.b.*reference);
      float k = 0.0f;
      int32_t sign = 0;
      if (d < -t) {
        sign = -1;
      } else if (d > t) {
        sign = 1;
      } else {
        break;
      }
      // With no threshold the whole change is one step (a fraction of 0
      // would never move the references and raise ten steps every tick).
      k = t == 0 ? 1.0f : static_cast<float>(t) / static_cast<float>(d < 0 ? -d : d);
      started = true;
      for (TwoPointerGesture::Pointer* p : {&g.a, &g.b}) {
        p->*reference += static_cast<int32_t>(static_cast<float>(p->*current - p->*reference) * k);
      }
      RunHookNow(c, hook, horizontal ? sign : 0, horizontal ? 0 : sign);
      // A hook may have reset the gesture, and its pointers then no longer describe this movement.
      if (g.component.Expired()) return;
    }
  };
  if (HasHook(*c, 48) && (f & 1) != 0) {
    axis(&TwoPointerGesture::Pointer::currentX, &TwoPointerGesture::Pointer::referenceX, g.startedX, 48, true);
  }
  c = g.component.Lock();
  if (c && (f & 2) != 0 && HasHook(*c, 47)) {
    axis(&TwoPointerGesture::Pointer::currentY, &TwoPointerGesture::Pointer::referenceY, g.startedY, 47, false);
  }
}

}  // namespace hlx
