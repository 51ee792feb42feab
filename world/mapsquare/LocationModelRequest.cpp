/*
 * Takes one ground fit from its input to its result. MakeLocationModelInput gathers the references
 * and height grids, Poll derives the footprint and contour fields inside that same object and
 * publishes it to the job, Run works on a copy of the model, and Finish completes the copy. `data`
 * and `input` refer to one object, so what Poll writes is what Run reads. Run answers Done on
 * success and failure alike; the difference shows only in whether `result` is set.
 */
#include "world/mapsquare/LocationModelRequest.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "core/memory/FixedPool.h"
#include "model/jobs/ModelBuildRequest.h"

namespace hlx {

namespace {

using LocationModelRequestPool = FixedPool<LocationModelRequest, kLocationModelRequestSlots>;
using LocationModelInputPool = FixedPool<LocationModelInput, kLocationModelInputSlots>;
using LocationModelJobPool = FixedPool<LocationModelJob, kLocationModelJobSlots>;
using LocationModelResultPool = FixedPool<LocationModelResult, kLocationModelResultSlots>;

}  // namespace

// For p = 0x08042010 the bytes from the lowest up are 16, 32, 4 and 8, which gives {256, 512, 16,
// 32}. The first two values reach at most 4080, the last two at most 1020.
std::array<int32_t, 4> LocationTiltCorners(uint32_t p) {
  return {static_cast<int32_t>(p & 0xFF) * 16, static_cast<int32_t>((p >> 8) & 0xFF) * 16,
          static_cast<int32_t>((p >> 16) & 0xFF) * 4, static_cast<int32_t>((p >> 24) & 0xFF) * 4};
}

const AssetStatus& LocationModelJob::Run(void*) {
  // The early returns below leave this empty, which is how a run without a model is told from a
  // finished one.
  result.Reset();
  auto* in = static_cast<LocationModelInput*>(input.get());
  if (in == nullptr || !in->model) return kAssetDone;
  SharedRef<RenderModel> copy = MakePooledModel();
  if (!copy) return kAssetDone;
  copy->Copy(*in->model, 1);
  std::array<float, 16> transform{};
  uint8_t fitted = 0;
  const bool anyGrid = !in->groundHeights.Empty() || !in->secondHeights.Empty();
  // Without a grid or with mode 0 the copy goes out unbent, still as a valid result with `fitted`
  // 0.
  if (anyGrid && in->contourMode != 0) {
    if (in->contourMode == kLocationTiltContourMode) {
      const std::array<int32_t, 4> corners = LocationTiltCorners(in->contourParameters);
      Matrix tilt;
      ContourTiltMatrix(tilt, corners[0], corners[1], corners[2], corners[3], in->rotation, in->groundHeights,
                        in->placementValue);
      // The vertices stay as they are here and the tilt travels beside the model. Without a tilt
      // `transform` is all zeros, not an identity matrix, so it may be read only when `fitted` is
      // 1.
      std::copy(std::begin(tilt.m), std::end(tilt.m), transform.begin());
      fitted = 1;
    } else {
      copy->FitToGround(in->contourMode, static_cast<int32_t>(in->contourParameters), in->footprintX, in->footprintZ,
                        in->rotation, in->groundHeights, in->secondHeights, in->placementValue);
      // Bent vertices make every mesh's uploaded data stale: a new serial
      // tells the consumers that compare serials.
      copy->serial = RenderModel::NextSerial();
    }
  }
  SharedRef<LocationModelResult> out = LocationModelResultPool::Acquire();
  if (!out) return kAssetDone;
  out->model = std::move(copy);
  out->fitted = fitted;
  out->transform = transform;
  result = SharedRef<AssetObject>(out);
  return kAssetDone;
}

const AssetStatus& LocationModelRequest::Poll(ArchiveSet*, AssetDefinitionContext*) {
  auto* in = static_cast<LocationModelInput*>(data.get());
  if (in == nullptr || !in->model || !in->definition || !in->secondDefinition || in->rotation > 3) {
    return kAssetFailed;
  }
  in->footprintX = in->secondDefinition->value14 * kLocationFootprintUnit;
  in->footprintZ = in->secondDefinition->value15 * kLocationFootprintUnit;
  // A footprint of 2 by 3 tiles is 1024 by 1536 units; at rotation 1 or 3 it becomes 1536 by 1024.
  if ((in->rotation & 1) != 0) std::swap(in->footprintX, in->footprintZ);
  in->contourMode = in->definition->mode;
  // The cast keeps the bit pattern: the tilt mode takes it apart byte by byte, the other modes
  // cast it back to a signed value.
  in->contourParameters = static_cast<uint32_t>(in->definition->modeValue);
  // Shares the object instead of copying it, so the fields above must be set before this line.
  input = data;
  return kAssetDone;
}

SharedRef<AssetJob> LocationModelRequest::CreateJob() { return SharedRef<AssetJob>(LocationModelJobPool::Acquire()); }

SharedRef<AssetObject> LocationModelRequest::Finish(const SharedRef<AssetObject>& finishedJobResult) {
  auto* fittedResult = static_cast<LocationModelResult*>(jobResult.get());
  auto* in = static_cast<LocationModelInput*>(data.get());
  // `data` still holds the input here, which keeps the original model alive to take the texture
  // sets from.
  if (fittedResult != nullptr && fittedResult->model && in != nullptr && in->model) {
    fittedResult->model->textureSets = in->model->textureSets;
  }
  return finishedJobResult;
}

SharedRef<LocationModelInput> MakeLocationModelInput(const SharedRef<LocationDefinition>& definition,
                                                     const SharedRef<LocationDefinition>& secondDefinition,
                                                     const SharedRef<RenderModel>& model, uint8_t rotation,
                                                     int32_t placementValue, ContourGrid& groundHeights,
                                                     ContourGrid& secondHeights) {
  if (rotation > 3) return SharedRef<LocationModelInput>();
  SharedRef<LocationModelInput> in = LocationModelInputPool::Acquire();
  // Both early returns come before the grids are moved, so a caller that gets an empty input still
  // has its heights.
  if (!in) return in;
  in->definition = definition;
  in->secondDefinition = secondDefinition;
  in->model = model;
  in->rotation = rotation;
  in->placementValue = placementValue;
  in->groundHeights = std::move(groundHeights);
  in->secondHeights = std::move(secondHeights);
  // A move alone need not leave its source empty; clearing makes the callers' grids definitely so.
  groundHeights.Clear();
  secondHeights.Clear();
  return in;
}

SharedRef<LocationModelRequest> MakeLocationModelRequest(const SharedRef<LocationModelInput>& input) {
  SharedRef<LocationModelRequest> request = LocationModelRequestPool::Acquire();
  // An empty input is accepted here and turns into Failed when Poll runs.
  if (request) request->data = SharedRef<AssetObject>(input);
  return request;
}

}  // namespace hlx
