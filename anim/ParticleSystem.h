// ParticleSystem: the particle and effector type tables, the registry of
// live batches and the once-a-frame batch update pass; and the placement
// of a model instance's anchors into its batches.
//
// The system owns its tables (filled by whoever builds them from game
// definitions, before any pass) and a list of batch pointers (batches add
// and remove themselves under registryLock). The pass splits the registry
// between the thread pool's workers and the calling thread and returns only
// after every posted range is done, so a batch belongs to one thread at a
// time. Placement runs on the main thread between passes.
#pragma once

#include <cstdint>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

#include "anim/ParticleEmitter.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "model/RenderModel.h"

namespace hlx {

class AnimationPlayer;
class ThreadPool;

// A point under a 3 x 4 matrix stored as three axis columns followed by the
// translation (m0-m2 the x axis, m3-m5 y, m6-m8 z, m9-m11 the translation):
// how an emitter attachment is put on a skeleton bone.
Vector3 TransformPoint3x4(const Vector3& p, const float m[12]);

struct BatchRange {
  uint32_t first = 0;
  uint32_t end = 0;
};

// Posted ranges first, then the caller's own range (the last one, holding
// the remainder of the division). A single range means nothing is posted.
std::vector<BatchRange> SplitBatchRanges(uint32_t batchCount, uint32_t workerCount);

// Gives the index in `batches` of a batch that can hold an emitter of this
// anchor (an existing one of the same material, or one it appends). Built
// by the scene renderer.
class ParticleBatchSource {
 public:
  virtual ~ParticleBatchSource() = default;
  virtual uint32_t AcquireBatchSet(std::vector<ParticleBatch*>& batches, const ModelAnchor& anchor) = 0;
};

struct HiddenKey {
  int32_t key = 0;
  uint8_t flag = 0;
};

class ParticleSystem {
 public:
  static constexpr uint32_t kStalePasses = 50;

  std::vector<ParticleType> particleTypes;
  std::vector<EffectorType> effectorTypes;
  ParticleWorldQuery* worldQuery = nullptr;
  uint32_t workerCount = 1;

  void Register(ParticleBatch* batch);
  void Unregister(ParticleBatch* batch);
  uint32_t BatchCount();
  // Whether `batch` is registered now (the world's own objects register and
  // unregister theirs beside it, so a count says nothing of one batch).
  bool Holds(const ParticleBatch* batch);

  // Updates registered batches [first, end).
  void UpdateBatchRange(uint32_t first, uint32_t end, float elapsed);
  // The whole pass: ranges posted to pool (when given), the last range on
  // the calling thread, then a wait for every posted range.
  void UpdatePass(ThreadPool* pool, float elapsed);

  // Places the triple anchors (emitters) and point anchors (effectors) of
  // one drawn model instance under its world matrix. With a player, an
  // emitter point that names a bone (not -1) is first put on that bone as
  // the player's last sample poses it; the player's sample task must be done.
  void PlaceAnchors(const RenderModel& model, ParticleBatchSource& source, std::vector<ParticleBatch*>& batches,
                    const Matrix& world, const std::vector<HiddenKey>* hiddenKeys, AnimationPlayer* player = nullptr);

 private:
  static void UpdateBatch(ParticleBatch& batch, float elapsed);

  std::mutex registryLock;
  std::vector<ParticleBatch*> batches_;
  std::vector<std::future<void>> futures_;
};

}  // namespace hlx
