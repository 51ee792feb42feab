// SwipeDetector: classifies a finished stroke of one or more fingers as a
// swipe up, down, left or right and reports it to its gesture listeners.
//
// Each finger's path is kept from touch-down to lift; when the last finger
// lifts, the paths are classified and dropped. The detector owns the paths;
// listeners are registered callables their owners keep alive. Main thread
// only (the listener list locks itself).
#pragma once

#include <vector>

#include "app/input/ListenerList.h"
#include "app/input/TouchHandler.h"
#include "core/containers/HashTable.h"

namespace hlx {

enum class SwipeDirection : int32_t { Up = 1, Down = 2, Left = 3, Right = 4 };

struct SwipeRecord {
  TouchSample start;  // mean start position and time of the fingers, id -1
  TouchSample end;    // mean end position and time, id -1
  int32_t direction = 0;
  int32_t fingerCount = 0;
};

class SwipeDetector : public TouchHandler {
 public:
  using TouchHandler::TouchHandler;

  bool TouchDown(const TouchList& touches, uint64_t finger, float x, float y) override;
  bool TouchUp(const TouchList& touches, uint64_t finger, float x, float y) override;
  bool TouchMove(const TouchList& touches, uint64_t finger, float x, float y) override;

  InputListenerList<SwipeRecord> gestureListeners;

 private:
  using Path = std::vector<TouchSample>;  // time order, first = touch-down
  using PathTable = HashTable<uint64_t, Path, IntegerKeyHash, HeapHashAlloc>;

  void Classify();

  PathTable active_;    // maximum load factor 1.0, the tables' default
  PathTable finished_;
};

}  // namespace hlx
