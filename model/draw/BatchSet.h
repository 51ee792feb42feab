// BatchSet, BatchBucket, BatchInstance and RenderObjectRegistry: a render
// object of the scene renderer drawing many placed copies of model batches,
// and the list of render objects it registers with.
//
// The scene renderer takes sets from its pool (or the heap), fills their
// buckets (one per model batch, each with its instances) and owns them; a
// set registers itself with its owner's registry at construction and leaves
// it at destruction (the owner outlives its sets). Up to four buckets and
// each bucket's first instances live inside the set. Submission computes
// every instance's view depth, sorts each bucket far to near and hands the
// set to the scene renderer's record filing (BatchSetFiler).
//
// Threads: the recording (main) thread; the set takes no lock.
#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/draw/InlineVector.h"
#include "model/mesh/GpuBufferSet.h"

namespace hlx {

class DrawQueueTable;
class BatchSet;
struct FeatureSet;
struct RenderView;

struct RenderObjectRegistry {
  std::vector<const void*> objects;
};

struct BatchInstance {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float depth = 0.0f;
  float data[8] = {};  // the scene renderer's per-instance values; moved whole by the sort
};

struct BatchBucket {
  std::shared_ptr<void> reference;
  const void* batch = nullptr;
  const void* model = nullptr;
  InlineVector<BatchInstance, 8> instances;
  uint8_t skip = 0;
  uint32_t countA = 0;
  std::unique_ptr<uint8_t[]> arrayA;
  uint32_t countB = 0;
  std::unique_ptr<uint8_t[]> arrayB;

  BatchBucket() = default;
  BatchBucket(BatchBucket&& other) noexcept { *this = std::move(other); }
  BatchBucket& operator=(BatchBucket&& other) noexcept;
};

// The scene renderer's record filing of batch sets.
class BatchSetFiler {
 public:
  virtual ~BatchSetFiler() = default;
  virtual void FileBatchSet(BatchSet& set, DrawQueueTable& queues, const RenderView& view,
                            const FeatureSet& features) = 0;
};

// Two feature words from a list of feature numbers; numbers of 99 and above
// are ignored.
void MakeFeatureBits(const uint32_t* list, size_t count, uint64_t words[2]);

class BatchSet {
 public:
  explicit BatchSet(RenderObjectRegistry* owner);
  virtual ~BatchSet();
  BatchSet(const BatchSet&) = delete;
  BatchSet& operator=(const BatchSet&) = delete;

  void Submit(DrawQueueTable& queues, BatchSetFiler& renderer, const RenderView& view, const FeatureSet& features);

  uint64_t header[4] = {0, 0, 0, 0};
  uint32_t headerValue = 0;
  uint32_t flags = 5;
  float boundsMin[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  float boundsMax[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  float radius = -1.0f;
  GpuBufferSet drawState;
  std::shared_ptr<void> furtherReference;
  float parameter = 200.0f;
  RenderObjectRegistry* owner = nullptr;
  uint8_t mode = 0;
  uint8_t disabled = 0;
  InlineVector<BatchBucket, 4> buckets;
  std::vector<std::shared_ptr<void>> entries;
  float depthMin = FLT_MAX;
  float depthMax = -FLT_MAX;
};

}  // namespace hlx
