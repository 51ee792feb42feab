/*
 * Turns object descriptions into axis-aligned boxes: the request's constructor packs its arguments
 * into an input, Poll publishes it, and Run fills a result list through SceneRenderObjectBox. The
 * description list is shared, not copied, so it must stay unchanged while a job may read it. A
 * request without a payload fails in Poll, whereas a job without an input or a result list still
 * ends as done, with an empty result.
 */
#include "lighting/scene/SceneRenderObjectPrepare.h"

#include <cmath>

#include "core/memory/FixedPool.h"

namespace hlx {

namespace {

using PrepareInputPool = FixedPool<SceneRenderObjectPrepareInput, kPrepareInputSlots>;
using PrepareJobPool = FixedPool<SceneRenderObjectPrepareJob, kPrepareJobSlots>;
using PreparedListPool = FixedPool<PreparedSceneRenderObjectList, kPreparedListSlots>;

}  // namespace

int32_t PrepareInputPoolInUse() { return PrepareInputPool::Get().inUse(); }
int32_t PrepareJobPoolInUse() { return PrepareJobPool::Get().inUse(); }
int32_t PreparedListPoolInUse() { return PreparedListPool::Get().inUse(); }

void SceneRenderObjectBox(const SceneRenderObjectDesc& desc, float boxMin[4], float boxMax[4]) {
  // The quaternion is used as given, without normalizing; the rows are unit axes only if its
  // length is 1.
  const float x = desc.rotation[0], y = desc.rotation[1], z = desc.rotation[2], w = desc.rotation[3];
  // Rows: the rotated local X, Y and Z axes.
  const float r[3][3] = {
      {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w)},
      {2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w)},
      {2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y)},
  };
  const float hx = static_cast<float>(desc.sizeX) * 0.5f;
  const float hy = static_cast<float>(desc.sizeY) * 0.5f;
  const float hz = static_cast<float>(desc.sizeZ) * 0.5f;
  float e[3];
  // Summing absolute values gives the farthest reach of the eight corners along each world axis. A
  // quarter turn about Y with sizeX 512, sizeY 256 and sizeZ 1024 gives e = (512, 128, 256), so at
  // height 100 the box runs from -28 to 228 vertically.
  for (int j = 0; j < 3; ++j) e[j] = std::fabs(hx * r[0][j]) + std::fabs(hy * r[1][j]) + std::fabs(hz * r[2][j]);
  boxMin[0] = -e[0], boxMin[1] = desc.y - e[1], boxMin[2] = -e[2], boxMin[3] = 0.0f;
  boxMax[0] = e[0], boxMax[1] = desc.y + e[1], boxMax[2] = e[2], boxMax[3] = -1.0f;
}

const AssetStatus& SceneRenderObjectPrepareJob::Run(void*) {
  // The cast is unchecked, so the input must be of the type Poll hands over.
  auto* in = static_cast<SceneRenderObjectPrepareInput*>(input.get());
  if (in == nullptr) {
    result.Reset();
    return kAssetDone;
  }
  SharedRef<PreparedSceneRenderObjectList> list = PreparedListPool::Acquire();
  if (!list) {
    result.Reset();
    return kAssetDone;
  }
  // Without descriptions the result is a list with no entries, not an empty reference.
  if (in->descs) {
    const std::vector<SceneRenderObjectDesc>& descs = in->descs->descs;
    // Reserved once, so the loop below never reallocates.
    if (list->entries.capacity() < descs.size()) list->entries.reserve(descs.size());
    for (const SceneRenderObjectDesc& desc : descs) {
      PreparedSceneRenderObject& entry = list->entries.emplace_back();
      SceneRenderObjectBox(desc, entry.boxMin, entry.boxMax);
      entry.desc = desc;
      entry.ready = 1;
    }
  }
  result = list;
  return kAssetDone;
}

SceneRenderObjectPrepareRequest::SceneRenderObjectPrepareRequest(int32_t priority, int32_t squareX, int32_t squareY,
                                                                 uint8_t level,
                                                                 const SharedRef<SceneRenderObjectDescList>& descs,
                                                                 int32_t value)
    : AssetRequest(kAssetJobRenderObjects, priority) {
  SharedRef<SceneRenderObjectPrepareInput> in = PrepareInputPool::Acquire();
  if (in) {
    in->squareX = squareX;
    in->squareY = squareY;
    in->level = level;
    in->descs = descs;
    in->value = value;
  }
  payload_ = in;
}

SceneRenderObjectPrepareRequest::~SceneRenderObjectPrepareRequest() { payload_.Reset(); }

const AssetStatus& SceneRenderObjectPrepareRequest::Poll(ArchiveSet*, AssetDefinitionContext*) {
  if (!payload_) return kAssetFailed;
  input = payload_;
  return kAssetDone;
}

SharedRef<AssetJob> SceneRenderObjectPrepareRequest::CreateJob() { return PrepareJobPool::Acquire(); }

}  // namespace hlx
