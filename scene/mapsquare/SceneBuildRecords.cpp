#include "scene/mapsquare/SceneBuildRecords.h"

namespace hlx {

GroupRecordMap::GroupRecordMap(size_t buckets) : buckets_(buckets == 0 ? 1 : buckets) {}

void GroupRecordMap::Rehash(size_t buckets) {
  buckets_.assign(buckets, {});
  for (size_t i = 0; i < records_.size(); ++i) {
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
  if (records_.size() > buckets_.size()) {
    Rehash(buckets_.size() * 2 + 1);
  } else {
    auto& chain = buckets_[bucket];
    chain.insert(chain.begin(), records_.size() - 1);
  }
  bucket = BucketOf(key, buckets_.size());
  added = true;
  return records_.back();
}

bool AppendLocationEffectRecord(const LocationEffectSource& l, std::vector<LocationEffectRecord>& list) {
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

void RotateByQuaternion(float v[3], const float q[4]) {
  // v' = v + 2w(q x v) + 2 q x (q x v)
  const float cx = q[1] * v[2] - q[2] * v[1];
  const float cy = q[2] * v[0] - q[0] * v[2];
  const float cz = q[0] * v[1] - q[1] * v[0];
  const float ccx = q[1] * cz - q[2] * cy;
  const float ccy = q[2] * cx - q[0] * cz;
  const float ccz = q[0] * cy - q[1] * cx;
  v[0] += 2.0f * q[3] * cx + 2.0f * ccx;
  v[1] += 2.0f * q[3] * cy + 2.0f * ccy;
  v[2] += 2.0f * q[3] * cz + 2.0f * ccz;
}

void ModelGroup::Rotate(float x, float y, float z, float w) {
  const float q[4] = {x, y, z, w};
  auto turn = [&](EffectPoint& p) {
    float v[3] = {p.x, p.y, p.z};
    RotateByQuaternion(v, q);
    p.x = v[0];
    p.y = v[1];
    p.z = v[2];
  };
  for (ModelGroupPointSet& set : pointSets) {
    for (EffectPoint& p : set.points) turn(p);
    set.changed = true;
  }
  for (EffectPoint& p : attachmentsA) turn(p);
  for (EffectPoint& p : attachmentsB) turn(p);
}

}  // namespace hlx
