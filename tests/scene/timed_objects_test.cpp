// The timed objects: records kept for 180 seconds, rebuilt after a client
// state change that kept them, objects removed once finished with their
// effects gone.
#include <gtest/gtest.h>

#include <memory>

#include "scene/effects/TimedObjectList.h"

namespace hlx {
namespace {

struct ObjectLog {
  int32_t made = 0;
  int32_t ticks = 0;
  int32_t destroyed = 0;
};

class CountedObject : public TimedObject {
 public:
  explicit CountedObject(ObjectLog* log) : log_(log) {}
  ~CountedObject() override { ++log_->destroyed; }
  bool IsFinished() override { return finished; }
  bool EffectsDone() override { return effectsDone; }
  void Tick(uint32_t) override { ++log_->ticks; }
  bool finished = false;
  bool effectsDone = true;

 private:
  ObjectLog* log_;
};

class CountedFactory : public TimedObjectFactory {
 public:
  std::unique_ptr<TimedObject> Make(const TimedObjectRecord&, TransformNode*) override {
    ++log.made;
    return std::make_unique<CountedObject>(&log);
  }
  ObjectLog log;
};

TimedObjectRecord RecordAt(int64_t seconds) {
  TimedObjectRecord r;
  r.createdSeconds = seconds;
  return r;
}

TEST(TimedObjects, RecordsExpireAfter180Seconds) {
  TimedObjectList list;
  list.AddRecord(RecordAt(1000 - 181));
  list.AddRecord(RecordAt(1000 - 180));
  list.Tick(5, 1000, nullptr, nullptr);
  ASSERT_EQ(list.records.size(), 1u);
  EXPECT_EQ(list.records.front().createdSeconds, 820);
  for (size_t i = list.records.size(); i < TimedObjectList::kMaxRecords; ++i) list.AddRecord(RecordAt(1000));
  EXPECT_FALSE(list.AddRecord(RecordAt(1000)));
}

TEST(TimedObjects, RebuildAfterKeptStateChange) {
  CountedFactory factory;
  TransformNode* root = TransformNode::Create(4);
  {
    TimedObjectList list;
    list.AddRecord(RecordAt(100));
    list.AddRecord(RecordAt(150));
    list.stateWord = TimedObjectList::kStateKeep;
    list.OnClientState(25, 30);
    EXPECT_EQ(list.stateWord, TimedObjectList::kStateRebuild);
    list.Tick(7, 200, root, &factory);
    EXPECT_EQ(factory.log.made, 2);
    EXPECT_EQ(list.objects.size(), 2u);
    EXPECT_EQ(list.records.front().createdSeconds, 200);
    EXPECT_EQ(list.stateWord, TimedObjectList::kStateNormal);
    EXPECT_EQ(factory.log.ticks, 2);

    // Without a world, a rebuild drops every record and returns to normal.
    TimedObjectList empty;
    empty.AddRecord(RecordAt(100));
    empty.stateWord = TimedObjectList::kStateRebuild;
    empty.Tick(8, 200, nullptr, &factory);
    EXPECT_TRUE(empty.records.empty());
    EXPECT_EQ(empty.stateWord, TimedObjectList::kStateNormal);

    // A state change in the normal state drops objects and records.
    list.OnClientState(30, 10);
    EXPECT_TRUE(list.objects.empty());
    EXPECT_TRUE(list.records.empty());
    EXPECT_EQ(factory.log.destroyed, 2);
  }
  TransformNode::Destroy(root);
}

TEST(TimedObjects, FinishedObjectsGoOnceTheirEffectsDie) {
  ObjectLog log;
  TimedObjectList list;
  auto* a = static_cast<CountedObject*>(list.AddObject(std::make_unique<CountedObject>(&log)));
  auto* b = static_cast<CountedObject*>(list.AddObject(std::make_unique<CountedObject>(&log)));
  TimedObjectRecord kept = RecordAt(0);
  kept.object = a;
  list.AddRecord(kept);
  TimedObjectRecord dropped = RecordAt(0);
  dropped.object = b;
  list.AddRecord(dropped);
  b->removalMode = 1;
  a->finished = true;
  a->effectsDone = false;  // effects still alive: stays
  list.Tick(1, 10, nullptr, nullptr);
  EXPECT_EQ(list.objects.size(), 2u);
  a->effectsDone = true;
  b->finished = true;
  list.Tick(2, 10, nullptr, nullptr);
  EXPECT_TRUE(list.objects.empty());
  ASSERT_EQ(list.records.size(), 1u);  // the record of the removal-mode-1 object went with it
  EXPECT_EQ(list.records.front().object, nullptr);  // the other no longer names its object
  EXPECT_EQ(log.destroyed, 2);
}

}  // namespace
}  // namespace hlx
