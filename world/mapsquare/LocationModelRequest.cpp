#include "world/mapsquare/LocationModelRequest.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/memory/FixedPool.h"
#include "model/jobs/ModelBuildRequest.h"

namespace hlx {

namespace {

using LocationModelRequestPool = FixedPool<LocationModelRequest, kLocationModelRequestSlots>;
using LocationModelInputPool = FixedPool<LocationModelInput, kLocationModelInputSlots>;
using LocationModelJobPool = FixedPool<LocationModelJob, kLocationModelJobSlots>;
using LocationModelResultPool = FixedPool<LocationModelResult, kLocationModelResultSlots>;

void LocationTiltNormalise(float v[3]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length <= 0.0f) return;
  for (int i = 0; i < 3; ++i) v[i] /= length;
}

void LocationTiltCross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The ground's rise over a sample distance, as a slope; 0 without a distance,
// a limit or a known height on either side.
float LocationTiltSlope(int32_t low, int32_t high, int32_t distance, int32_t limit) {
  if (distance <= 0 || limit <= 0 || low == kNoHeight || high == kNoHeight) return 0.0f;
  const int64_t rise = std::clamp<int64_t>(int64_t{high} - low, -2 * int64_t{limit}, 2 * int64_t{limit});
  return static_cast<float>(rise) / static_cast<float>(2 * distance);
}

}  // namespace

std::array<int32_t, 4> LocationTiltCorners(uint32_t p) {
  return {static_cast<int32_t>(p & 0xFF) * 16, static_cast<int32_t>((p >> 8) & 0xFF) * 16,
          static_cast<int32_t>((p >> 16) & 0xFF) * 4, static_cast<int32_t>((p >> 24) & 0xFF) * 4};
}

void ComputeGroundTilt(std::array<float, 16>& transform, const std::array<int32_t, 4>& corners, uint8_t rotation,
                       int32_t footprintX, int32_t footprintZ, const GroundGrid& grid, int32_t base) {
  auto sample = [&](int32_t x, int32_t z) {
    return SampleGroundHeight(x, z, footprintX, footprintZ, rotation, grid, base);
  };
  const int32_t a = corners[0], b = corners[1];
  const float slopeX = LocationTiltSlope(sample(-a, 0), sample(a, 0), a, corners[2]);
  const float slopeZ = LocationTiltSlope(sample(0, -b), sample(0, b), b, corners[3]);
  float axisX[3] = {1.0f, slopeX, 0.0f};
  float axisZ[3] = {0.0f, slopeZ, 1.0f};
  float axisY[3];
  LocationTiltNormalise(axisX);
  LocationTiltNormalise(axisZ);
  LocationTiltCross(axisZ, axisX, axisY);
  LocationTiltNormalise(axisY);
  LocationTiltCross(axisX, axisY, axisZ);
  transform.fill(0.0f);
  for (int i = 0; i < 3; ++i) {
    transform[static_cast<size_t>(i)] = axisX[i];
    transform[static_cast<size_t>(4 + i)] = axisY[i];
    transform[static_cast<size_t>(8 + i)] = axisZ[i];
  }
  const int32_t centre = sample(0, 0);
  transform[13] = centre == kNoHeight ? 0.0f : static_cast<float>(centre);
  transform[15] = 1.0f;
}

const AssetStatus& LocationModelJob::Run(void*) {
  result.Reset();
  auto* in = static_cast<LocationModelInput*>(input.get());
  if (in == nullptr || !in->model) return kAssetDone;
  SharedRef<RenderModel> copy = MakePooledModel();
  if (!copy) return kAssetDone;
  copy->Copy(*in->model, 1);
  std::array<float, 16> transform{};
  uint8_t fitted = 0;
  const bool anyGrid = !in->groundHeights.empty() || !in->secondHeights.empty();
  if (anyGrid && in->contourMode != 0) {
    if (in->contourMode == kLocationTiltContourMode) {
      const GroundGrid& grid = in->groundHeights.empty() ? in->secondHeights : in->groundHeights;
      ComputeGroundTilt(transform, LocationTiltCorners(in->contourParameters), in->rotation, in->footprintX,
                        in->footprintZ, grid, in->placementValue);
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
  if ((in->rotation & 1) != 0) std::swap(in->footprintX, in->footprintZ);
  in->contourMode = in->definition->mode;
  in->contourParameters = static_cast<uint32_t>(in->definition->modeValue);
  input = data;
  return kAssetDone;
}

SharedRef<AssetJob> LocationModelRequest::CreateJob() { return SharedRef<AssetJob>(LocationModelJobPool::Acquire()); }

SharedRef<AssetObject> LocationModelRequest::Finish(const SharedRef<AssetObject>& finishedJobResult) {
  auto* fittedResult = static_cast<LocationModelResult*>(jobResult.get());
  auto* in = static_cast<LocationModelInput*>(data.get());
  if (fittedResult != nullptr && fittedResult->model && in != nullptr && in->model) {
    fittedResult->model->textureSets = in->model->textureSets;
  }
  return finishedJobResult;
}

SharedRef<LocationModelInput> MakeLocationModelInput(const SharedRef<LocationDefinition>& definition,
                                                     const SharedRef<LocationDefinition>& secondDefinition,
                                                     const SharedRef<RenderModel>& model, uint8_t rotation,
                                                     int32_t placementValue, GroundGrid& groundHeights,
                                                     GroundGrid& secondHeights) {
  if (rotation > 3) return SharedRef<LocationModelInput>();
  SharedRef<LocationModelInput> in = LocationModelInputPool::Acquire();
  if (!in) return in;
  in->definition = definition;
  in->secondDefinition = secondDefinition;
  in->model = model;
  in->rotation = rotation;
  in->placementValue = placementValue;
  in->groundHeights = std::move(groundHeights);
  in->secondHeights = std::move(secondHeights);
  groundHeights.clear();
  secondHeights.clear();
  return in;
}

SharedRef<LocationModelRequest> MakeLocationModelRequest(const SharedRef<LocationModelInput>& input) {
  SharedRef<LocationModelRequest> request = LocationModelRequestPool::Acquire();
  if (request) request->data = SharedRef<AssetObject>(input);
  return request;
}

}  // namespace hlx
