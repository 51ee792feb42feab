/*
 * Stores group records in one growing vector and finds them through buckets of indices into it, so
 * Records() keeps the order of adding whatever the hashing does. The other function turns a
 * location into an effect record when it has something to give.
 */
#include "scene/mapsquare/SceneBuildRecords.h"

namespace hlx {

GroupRecordMap::GroupRecordMap(size_t buckets) : buckets_(buckets == 0 ? 1 : buckets) {}

void GroupRecordMap::Rehash(size_t buckets) {
  buckets_.assign(buckets, {});
  for (size_t i = 0; i < records_.size(); ++i) {
    // Front insertion in index order leaves the newest record first, as a plain add does.
    auto& chain = buckets_[BucketOf(records_[i].key, buckets)];
    chain.insert(chain.begin(), i);
  }
}

SceneGroupRecord& GroupRecordMap::FindOrAddGroupRecord(int32_t key, size_t& bucket, bool& added) {
  bucket = BucketOf(key, buckets_.size());
  for (size_t i : buckets_[bucket]) {
    if (records_[i].key == key) {
      added = false;
      return records_[i];
    }
  }
  SceneGroupRecord r;
  r.key = key;
  records_.push_back(r);
  // The new record is already in the vector, so Rehash files it too and only the other branch
  // links it by hand. With 7 buckets the eighth record grows them to 15.
  if (records_.size() > buckets_.size()) {
    Rehash(buckets_.size() * 2 + 1);
  } else {
    auto& chain = buckets_[bucket];
    chain.insert(chain.begin(), records_.size() - 1);
  }
  bucket = BucketOf(key, buckets_.size());
  added = true;
  // The reference lasts until the next add, which may move the vector's storage.
  return records_.back();
}

const SceneGroupRecord* GroupRecordMap::Find(int32_t key) const {
  for (size_t i : buckets_[BucketOf(key, buckets_.size())]) {
    if (records_[i].key == key) return &records_[i];
  }
  return nullptr;
}

SceneGroupRecord* GroupRecordMap::Find(int32_t key) {
  return const_cast<SceneGroupRecord*>(static_cast<const GroupRecordMap*>(this)->Find(key));
}

bool AppendLocationEffectRecord(const LocationEffectSource& l, std::vector<LocationEffectRecord>& list) {
  // Strength 0 still passes when there are points.
  if (l.strength <= 0 && l.points.empty()) return false;
  LocationEffectRecord r;
  r.strength = l.strength;
  for (int32_t i = 0; i < 3; ++i) r.parameters[i] = l.parameters[i];
  r.rangeA = l.rangeA;
  r.rangeB = l.rangeB;
  r.kind = l.kind;
  r.points = l.points;
  if (!l.points.empty()) {
    r.listA = l.listA;
    r.listB = l.listB;
    r.listC = l.listC;
  }
  r.x = static_cast<float>(l.tileX);
  r.z = static_cast<float>(l.tileZ);
  r.level = l.level;
  list.push_back(std::move(r));
  return true;
}

}  // namespace hlx
