// TimedObject, TimedObjectFactory and TimedObjectList: the world objects the
// server places for a while (effects at a spot), kept as records that are
// rebuilt after the world is replaced, and the objects made from them.
//
// The list owns its records (at most kMaxRecords) and its objects; an
// object's transform node belongs to the object. A record lives at most
// kRecordLifeSeconds after its creation or last rebuild; an object lives
// until it is finished and its effects have died out. The factory (the kind
// of object the packets make) outlives the list. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include "core/state/ClientStates.h"
#include "model/node/TransformNode.h"

namespace hlx {

// One object made from a record.
class TimedObject {
 public:
  virtual ~TimedObject() = default;
  // Its end flag is set and its animation is done (or it has none).
  virtual bool IsFinished() = 0;
  // Every attached effect has no live parts left (true without effects).
  virtual bool EffectsDone() = 0;
  virtual void Tick(uint32_t tick) = 0;
  // 1: the records that made it go with it.
  int32_t removalMode = 0;
};

// The constructor parameters of a timed object, handed on unchanged.
struct TimedObjectRecord {
  TimedObject* object = nullptr;  // the object made from it (owned by the list), or null
  int64_t createdSeconds = 0;     // steady clock, whole seconds
  float value0 = 0.0f;
  int32_t values[5] = {0, 0, 0, 0, 0};
  float value1 = 0.0f;
  int32_t value2 = 0;
  float value3 = 0.0f;
  int32_t level = 0;
};

class TimedObjectFactory {
 public:
  virtual ~TimedObjectFactory() = default;
  // A new object of the record placed under root; null when it cannot be made.
  virtual std::unique_ptr<TimedObject> Make(const TimedObjectRecord& record, TransformNode* root) = 0;
};

class TimedObjectList {
 public:
  static constexpr int64_t kRecordLifeSeconds = 180;
  static constexpr size_t kMaxRecords = 256;
  // Objects the server may have placed at once; beyond it new ones are refused.
  static constexpr size_t kMaxObjects = 1024;
  static constexpr int32_t kStateNormal = 0;
  static constexpr int32_t kStateKeep = 1;
  static constexpr int32_t kStateRebuild = 2;

  // Keeps the record of an object to be rebuilt later; false when full.
  bool AddRecord(const TimedObjectRecord& record);
  // An object made by the packets, owned by the list from now on (null,
  // and the object dropped, when the list already holds kMaxObjects).
  TimedObject* AddObject(std::unique_ptr<TimedObject> object);
  // One tick: records past their life go, a pending rebuild makes every
  // object again under root (null: no current world, every record goes),
  // finished objects whose effects died go, the others tick.
  void Tick(uint32_t tick, int64_t nowSeconds, TransformNode* root, TimedObjectFactory* factory);
  // Removes (destroys) every object the predicate picks; the records that
  // named one stay, without their object.
  size_t RemoveObjects(const std::function<bool(TimedObject&)>& pick);
  // A client-state change: every object goes; the records go too unless kept
  // (kept ones are rebuilt once the client is logged in again).
  void OnClientState(int32_t oldState, int32_t newState);

  int32_t stateWord = kStateNormal;
  std::list<TimedObjectRecord> records;
  std::list<std::unique_ptr<TimedObject>> objects;
};

}  // namespace hlx
