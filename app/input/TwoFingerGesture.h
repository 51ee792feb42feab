// TwoFingerGesture: reports the start, the movement and the end of a gesture
// made with two fingers to its gesture listeners.
//
// The record is the first finger's start and offset, then the second's; an
// offset sample holds the current position minus the start and the time of
// the latest move. Listeners are registered callables the owner keeps alive.
// Main thread only (the listener list locks itself).
#pragma once

#include "app/input/ListenerList.h"
#include "app/input/TouchHandler.h"

namespace hlx {

struct TwoFingerRecord {
  TouchSample firstStart;
  TouchSample firstMoved;
  TouchSample secondStart;
  TouchSample secondMoved;
};

class TwoFingerGesture : public TouchHandler {
 public:
  using TouchHandler::TouchHandler;

  bool TouchDown(const TouchList& touches, uint64_t finger, float x, float y) override;
  bool TouchUp(const TouchList& touches, uint64_t finger, float x, float y) override;
  bool TouchMove(const TouchList& touches, uint64_t finger, float x, float y) override;

  InputListenerList<TwoFingerRecord> gestureListeners;

 private:
  bool Dispatch(TwoFingerRecord record) { return gestureListeners.Dispatch(record); }

  TouchSample firstStart_;
  TouchSample secondStart_;
  TouchSample firstMoved_;
  TouchSample secondMoved_;
};

}  // namespace hlx
