/*
 * Keeps the registry of particle batches, advances them in a pass shared between pool workers and
 * the calling thread, and places a model's anchors into batches. PlaceAnchors finds or creates the
 * emitters and effectors and gives them world positions; UpdatePass then splits the registry into
 * index ranges, and UpdateBatch runs the emitters and gathers bounds and particle totals. The
 * registry lock covers adding, removing and looking up batches, while the pass reads the list
 * without it, so registration and placement must stay out of a running pass.
 */
#include "anim/ParticleSystem.h"

#include <algorithm>

#include "anim/AnimationPlayer.h"
#include "core/threads/ThreadPool.h"

namespace hlx {

// Ten batches on four workers give chunks of 2: 0-2, 2-4, 4-6 and 6-10, the last taking the
// remainder. With fewer batches than workers, each batch gets its own range. A worker count of 0
// is raised to 1, which avoids a division by zero.
std::vector<BatchRange> SplitBatchRanges(uint32_t n, uint32_t w) {
  std::vector<BatchRange> ranges;
  if (n == 0) return ranges;
  if (w == 0) w = 1;
  uint32_t chunk = 1;
  uint32_t parts = n;
  if (n > w) {
    chunk = n / w;
    parts = w;
  }
  if (parts < 2) {
    ranges.push_back({0, n});
    return ranges;
  }
  for (uint32_t k = 0; k + 1 < parts; ++k) ranges.push_back({k * chunk, (k + 1) * chunk});
  ranges.push_back({(parts - 1) * chunk, n});
  return ranges;
}

void ParticleSystem::Register(ParticleBatch* batch) {
  std::lock_guard<std::mutex> lock(registryLock);
  batches_.push_back(batch);
}

// Erasing shifts the later batches to lower indices, and the ranges of a pass are indices, so this
// must not happen while one runs. An unregistered pointer is ignored.
void ParticleSystem::Unregister(ParticleBatch* batch) {
  std::lock_guard<std::mutex> lock(registryLock);
  batches_.erase(std::remove(batches_.begin(), batches_.end(), batch), batches_.end());
}

uint32_t ParticleSystem::BatchCount() {
  std::lock_guard<std::mutex> lock(registryLock);
  return static_cast<uint32_t>(batches_.size());
}

bool ParticleSystem::Holds(const ParticleBatch* batch) {
  std::lock_guard<std::mutex> lock(registryLock);
  return std::find(batches_.begin(), batches_.end(), batch) != batches_.end();
}

// Bounds and total are rebuilt from zero on each call. Hidden emitters are still simulated, so
// they reappear in the right state, but add to neither.
void ParticleSystem::UpdateBatch(ParticleBatch& batch, float elapsed) {
  batch.bounds = Aabb{};
  batch.particleTotal = 0;
  for (size_t j = 0; j < batch.emitters.size();) {
    ParticleEmitter& emitter = batch.emitters[j];
    if (!emitter.placed) {
      if (!emitter.hidden) batch.particleTotal += static_cast<int32_t>(emitter.particles.size());
      ++j;
      continue;
    }
    emitter.updateCount += 1;
    // Place sets placedAtCount to the current count, so an emitter that is no longer placed is
    // dropped on the 51st pass after its last placement.
    if (emitter.updateCount - emitter.placedAtCount > kStalePasses) {
      // Swapping with the last emitter avoids shifting the others. j is not advanced, because the
      // emitter moved into this slot has not been updated in this pass yet.
      emitter.Swap(batch.emitters.back());
      batch.emitters.pop_back();
      continue;
    }
    Aabb box;
    emitter.Update(box, elapsed);
    if (!emitter.hidden) {
      // An inverted box is not merged, and the emitter's particles then stay out of the total too.
      if (box.max.x >= box.min.x && box.max.y >= box.min.y && box.max.z >= box.min.z) {
        batch.bounds.ExtendPoint(box.min);
        batch.bounds.ExtendPoint(box.max);
        batch.particleTotal += static_cast<int32_t>(emitter.particles.size());
      }
    }
    ++j;
  }
}

void ParticleSystem::UpdateBatchRange(uint32_t first, uint32_t end, float elapsed) {
  // The registry does not change during a pass; the batches of the range
  // belong to this thread until the pass ends.
  for (uint32_t i = first; i < end && i < batches_.size(); ++i) UpdateBatch(*batches_[i], elapsed);
}

void ParticleSystem::UpdatePass(ThreadPool* pool, float elapsed) {
  const uint32_t n = BatchCount();
  // Without a pool the worker count is 1, which yields a single range, so the posting loop below
  // never touches the null pool.
  const std::vector<BatchRange> ranges = SplitBatchRanges(n, pool != nullptr ? workerCount : 1);
  if (ranges.empty()) return;
  futures_.clear();
  for (size_t k = 0; k + 1 < ranges.size(); ++k) {
    const BatchRange r = ranges[k];
    // The range is captured by value because r is gone by the time a worker may run the task.
    futures_.push_back(pool->Post([this, r, elapsed] { UpdateBatchRange(r.first, r.end, elapsed); }, "ParticleBatches"));
  }
  // The caller works through its own range before it waits, so it runs alongside the workers.
  UpdateBatchRange(ranges.back().first, ranges.back().end, elapsed);
  for (std::future<void>& f : futures_) f.wait();
  futures_.clear();
}

namespace {

// The binary search needs the keys sorted in ascending order. A missing list, a missing key or a
// zero flag all mean visible.
bool IsHidden(const std::vector<HiddenKey>* keys, int32_t key) {
  if (keys == nullptr) return false;
  const auto it = std::lower_bound(keys->begin(), keys->end(), key,
                                   [](const HiddenKey& k, int32_t value) { return k.key < value; });
  return it != keys->end() && it->key == key && it->flag != 0;
}

// The fourth component of 1 lets the matrix's translation take part; the resulting fourth
// component is dropped without a divide.
void TransformPoint(const Matrix& m, const AnchorPoint& p, float out[3]) {
  const float in[4] = {p.x, p.y, p.z, 1.0f};
  float r[4];
  m.TransformVector4(in, r);
  out[0] = r[0];
  out[1] = r[1];
  out[2] = r[2];
}

}  // namespace

Vector3 TransformPoint3x4(const Vector3& p, const float m[12]) {
  return Vector3{m[0] * p.x + m[3] * p.y + m[6] * p.z + m[9], m[1] * p.x + m[4] * p.y + m[7] * p.z + m[10],
                 m[2] * p.x + m[5] * p.y + m[8] * p.z + m[11]};
}

namespace {

// Puts each point that names a bone (not -1) on that bone as the player
// poses it; a run of points on one bone reads its matrix once.
void PoseAnchorPoints(AnimationPlayer* player, AnchorPoint* points, int count) {
  if (player == nullptr) return;
  BoneMatrix bone;
  int32_t boneOf = -1;
  for (int i = 0; i < count; ++i) {
    AnchorPoint& point = points[i];
    // Points whose value lies outside 0 to 0xFFFF keep their model position. This also keeps -1
    // free as the starting mark for no matrix read yet.
    if (point.value < 0 || point.value > 0xFFFF) continue;
    if (point.value != boneOf) {
      // Starts from a fresh matrix so that nothing of the previous bone is carried into this one.
      bone = BoneMatrix{};
      player->ApplyBones(&bone, 1, IndexPairs{}, point.value);
      boneOf = point.value;
    }
    const Vector3 at = TransformPoint3x4(Vector3{point.x, point.y, point.z}, bone.m);
    point.x = at.x;
    point.y = at.y;
    point.z = at.z;
  }
}

}  // namespace

void ParticleSystem::PlaceAnchors(const RenderModel& model, ParticleBatchSource& source,
                                  std::vector<ParticleBatch*>& batches, const Matrix& world,
                                  const std::vector<HiddenKey>* hiddenKeys, AnimationPlayer* player) {
  for (const AnchorRef& anchor : model.tripleAnchors) {
    if (!anchor) continue;
    // The three points on their bones; the second and third take the first
    // point's matrix when they name its bone.
    AnchorPoint posed[3] = {anchor->points[0], anchor->points[1], anchor->points[2]};
    // Works on copies: the anchor is shared, and posing its own points would add the bone's
    // transform again at the next placement.
    PoseAnchorPoints(player, posed, 3);
    const bool hidden = IsHidden(hiddenKeys, anchor->trailing);
    ParticleBatch* batch = nullptr;
    ParticleEmitter* emitter = nullptr;
    for (ParticleBatch* b : batches) {
      for (ParticleEmitter& e : b->emitters) {
        // Emitters are matched by the identity of the anchor, not by its id, so two anchors of one
        // type keep separate particles.
        if (e.definition.get() == anchor.get()) {
          batch = b;
          emitter = &e;
          break;
        }
      }
      if (batch != nullptr) break;
    }
    if (batch == nullptr) {
      // The source may append to batches, so the returned index is checked against the new size
      // before use.
      const uint32_t index = source.AcquireBatchSet(batches, *anchor);
      if (index >= batches.size() || batches[index] == nullptr) continue;
      batch = batches[index];
    }
    float p[3][3];
    for (int k = 0; k < 3; ++k) TransformPoint(world, posed[k], p[k]);
    ParticleSystem* system = batch->system;
    if (system == nullptr || system->particleTypes.empty() || system->effectorTypes.empty()) continue;
    if (emitter == nullptr) {
      if (batch->emitters.size() >= ParticleBatch::kMaxBatchEntries) continue;
      batch->emitters.emplace_back(anchor, system, batch);
      batch->changed = 1;
      // Taken after the insertion, since growing the vector can move its emitters and invalidate
      // earlier pointers.
      emitter = &batch->emitters.back();
    }
    emitter->hidden = hidden ? 1 : 0;
    // Hidden emitters are placed too, which keeps them from going stale.
    emitter->Place(p[0], p[1], p[2]);
  }
  for (const AnchorRef& anchor : model.pointAnchors) {
    if (!anchor) continue;
    // ApplyEffectors searches only the emitter's own batch, so an effector needs a record in each
    // batch of the instance.
    for (ParticleBatch* batch : batches) {
      ParticleSystem* system = batch->system;
      if (system == nullptr || system->particleTypes.empty() || system->effectorTypes.empty()) continue;
      ParticleEffector* record = nullptr;
      for (ParticleEffector& e : batch->effectors) {
        if (e.definition.get() == anchor.get()) {
          record = &e;
          break;
        }
      }
      if (record == nullptr) {
        if (batch->effectors.size() >= ParticleBatch::kMaxBatchEntries) continue;
        ParticleEffector fresh;
        // An id outside the table leaves the record without a type: it acts on nothing.
        if (anchor->id < system->effectorTypes.size()) fresh.type = &system->effectorTypes[anchor->id];
        fresh.definition = anchor;
        fresh.system = system;
        fresh.batch = batch;
        batch->effectors.push_back(std::move(fresh));
        record = &batch->effectors.back();
      }
      if (record->type != nullptr) {
        const float* d = record->type->direction;
        for (int k = 0; k < 3; ++k) {
          // Uses only the three axis rows, so translation has no effect on the direction. Scale
          // does: a world scale of 2 doubles the direction, and with it the push of kind 0
          // effectors before falloff.
          record->direction[k] = d[0] * world.m[0 * 4 + k] + d[1] * world.m[1 * 4 + k] + d[2] * world.m[2 * 4 + k];
        }
      }
      AnchorPoint at = anchor->points[0];
      PoseAnchorPoints(player, &at, 1);
      float pos[3];
      TransformPoint(world, at, pos);
      if (pos[0] != record->position[0] || pos[1] != record->position[1] || pos[2] != record->position[2]) {
        for (int k = 0; k < 3; ++k) record->position[k] = pos[k];
      }
      record->stamps[1] = record->stamps[0];
    }
  }
}

}  // namespace hlx
