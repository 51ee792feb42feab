// SceneRenderObjectPrepareRequest and SceneRenderObjectPrepareJob: the
// bounding boxes of a map square's scene render objects, computed on an asset
// worker from the square's list of descriptions.
//
// The square's holder makes a request (kind 40) around a pooled input that
// shares the description list, and submits it to the asset worker pool; the
// job turns every description into a PreparedSceneRenderObject (its box, a
// copy of the description, two empty lists and the ready byte) and answers
// the whole list as its result; the holder then makes its real objects on
// the main thread from the entries. Inputs (32 slots), jobs (16) and result
// lists (32) come from fixed pools and from the heap when a pool is full.
//
// Threads: the request and its input are made on the main thread; Poll and
// CreateJob run on the main thread inside the pool's update, the job on a
// worker. The description list is only read by the job.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/pool/AssetRequest.h"
#include "core/containers/SharedRef.h"

namespace hlx {

// One scene render object of a map square as the square's data describes it.
struct SceneRenderObjectDesc {
  int32_t x = 0;
  float y = 0.0f;  // the height
  int32_t z = 0;
  int32_t sizeX = 0;  // along the local X axis
  int32_t sizeZ = 0;  // along the local Z axis
  float rotation[4] = {0, 0, 0, 1};  // quaternion x, y, z, w
  int32_t sizeY = 0;  // along the local Y axis
};

struct SceneRenderObjectDescList final : AssetObject {
  std::vector<SceneRenderObjectDesc> descs;
};

struct PreparedSceneRenderObject {
  float boxMin[4] = {0, 0, 0, 0};
  float boxMax[4] = {0, 0, 0, -1.0f};
  SceneRenderObjectDesc desc;
  std::vector<uint32_t> listA;  // taken over by the real object on the main thread
  std::vector<uint32_t> listB;
  uint8_t ready = 0;
};

struct PreparedSceneRenderObjectList final : AssetObject {
  std::vector<PreparedSceneRenderObject> entries;
};

struct SceneRenderObjectPrepareInput final : AssetObject {
  int32_t squareX = 0;
  int32_t squareY = 0;
  uint8_t level = 0;
  SharedRef<SceneRenderObjectDescList> descs;
  int32_t value = 0;  // carried with the request; the job does not read it
};

inline constexpr int32_t kPrepareInputSlots = 32;
inline constexpr int32_t kPrepareJobSlots = 16;
inline constexpr int32_t kPreparedListSlots = 32;

// The box of an object from its description: the rotated half sizes,
// centred on 0 horizontally and on the height vertically.
void SceneRenderObjectBox(const SceneRenderObjectDesc& desc, float boxMin[4], float boxMax[4]);

class SceneRenderObjectPrepareJob final : public AssetJob {
 public:
  int32_t GetKind() const override { return kAssetJobRenderObjects; }
  // Always Done: without input the result stays empty (the pool then
  // records "no result").
  const AssetStatus& Run(void* context) override;
};

class SceneRenderObjectPrepareRequest final : public AssetRequest {
 public:
  static constexpr int32_t kInputValue = 64;

  SceneRenderObjectPrepareRequest(int32_t priority, int32_t squareX, int32_t squareY, uint8_t level,
                                  const SharedRef<SceneRenderObjectDescList>& descs, int32_t value = kInputValue);
  ~SceneRenderObjectPrepareRequest() override;

  // Done with the payload as input, Failed without one.
  const AssetStatus& Poll(ArchiveSet* cacheContext, AssetDefinitionContext* definitionContext) override;
  SharedRef<AssetJob> CreateJob() override;
  SharedRef<SceneRenderObjectPrepareInput> Payload() const { return payload_; }

 private:
  SharedRef<SceneRenderObjectPrepareInput> payload_;
};

// Slots of each pool in use now (for the pools' bookkeeping checks).
int32_t PrepareInputPoolInUse();
int32_t PrepareJobPoolInUse();
int32_t PreparedListPoolInUse();

}  // namespace hlx
