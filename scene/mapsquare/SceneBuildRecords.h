// Records of the jobs that build a map square's static scene: the group
// records with empty tile bounds kept in a hashed map, the effect records a
// batch collects from its locations and the entries of the geometry lists.
// (A model group turns as a whole through RenderModel::Rotate.)
//
// Built and used on one asset worker at a time; plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlx {

// One group of a built scene (a roof region of the ground, a model group):
// where its run of vertices starts, how many cells and triangles it has,
// and the tiles it covers.
struct SceneGroupRecord {
  int32_t key = 0;
  int32_t firstVertex = 0;
  int32_t cellCount = 0;
  int32_t triangleCount = 0;
  int32_t minX = 999, maxX = -2, minZ = 999, maxZ = -2;  // empty until the first tile widens them
  int32_t last = 0;
};

// Buckets chained by key; the bucket of a key is its sign-extended 64-bit
// value modulo the bucket count. Grows (doubling plus one) past one entry per bucket.
class GroupRecordMap {
 public:
  explicit GroupRecordMap(size_t buckets = 7);
  // The record of a key, added with the defaults when missing (added = true).
  SceneGroupRecord& FindOrAddGroupRecord(int32_t key, size_t& bucket, bool& added);
  SceneGroupRecord& FindOrAddGroupRecord(int32_t key) {
    size_t bucket = 0;
    bool added = false;
    return FindOrAddGroupRecord(key, bucket, added);
  }
  // The record of a key, or null.
  SceneGroupRecord* Find(int32_t key);
  const SceneGroupRecord* Find(int32_t key) const;
  // Every record, in the order the keys were added.
  const std::vector<SceneGroupRecord>& Records() const { return records_; }
  static size_t BucketOf(int32_t key, size_t buckets) {
    return static_cast<size_t>(static_cast<uint64_t>(static_cast<int64_t>(key)) % buckets);
  }
  size_t Buckets() const { return buckets_.size(); }
  size_t Size() const { return records_.size(); }

 private:
  void Rehash(size_t buckets);
  std::vector<SceneGroupRecord> records_;
  std::vector<std::vector<size_t>> buckets_;  // indices into records_
};

struct EffectPoint {
  float x = 0, y = 0, z = 0;
};

// What a location of the build contributes to the batch's effects.
struct LocationEffectSource {
  int32_t strength = -1;
  uint16_t parameters[3] = {255, 0, 0};
  int32_t rangeA = 256, rangeB = 256;
  uint8_t kind = 0;
  std::vector<EffectPoint> points;
  int32_t listA = 0, listB = 0;
  uint8_t listC = 0;
  int32_t tileX = 0, tileZ = 0;
  int8_t level = 0;
};

struct LocationEffectRecord {
  int32_t strength = -1;
  uint16_t parameters[3] = {255, 0, 0};
  int32_t rangeA = 256, rangeB = 256;
  uint8_t kind = 0;
  std::vector<EffectPoint> points;
  int32_t listA = 0, listB = 0;
  uint8_t listC = 0;
  float x = 0.0f;
  int32_t spare = 0;
  float z = 0.0f;
  int32_t level = 0;
};

// Appends a record when the location has a strength above 0 or a point list.
bool AppendLocationEffectRecord(const LocationEffectSource& location, std::vector<LocationEffectRecord>& list);

// A new entry of a geometry list: all zero but for -1, 1.0 and 1.
struct GeometryListEntry {
  uint32_t words[8] = {0xFFFFFFFFu, 0, 0x3F800000u, 0, 0, 0, 0, 1};
};

}  // namespace hlx
