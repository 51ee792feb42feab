// LocationModelRequest, LocationModelInput, LocationModelJob and
// LocationModelResult: fitting a placed location's built model to the ground
// on the asset workers (job kind 12).
//
// The world update makes the input with MakeLocationModelInput once the
// location's model is built and hands it to a request from the request pool
// (MakeLocationModelRequest). Poll completes the input (footprint in fine
// units, x and z exchanged for rotations 1 and 3; contour mode and
// parameters from the definition) and hands it over; the job copies the
// model and either bends the copy's vertices to the ground (the model's
// ground contour operation) or computes a tilt transform for it
// (ContourTiltMatrix over the ground grid, with the four corner values); Finish gives the copy the texture sets of the
// original (the copy leaves them out) and answers the result.
//
// Ownership: the input holds one reference to each definition and to the
// original model and owns its two height grids (moved in from the caller).
// The job owns its copy until the result takes it. Requests (160), inputs
// (160), jobs (128) and results (160) come from fixed pools, the heap when
// a pool is full.
//
// Bounds: a rotation above 3 is refused by the maker (empty input) and by
// Poll (Failed); a missing input, model or definition fails the request.
// A job without model leaves no result, so the request ends without one
// (error 1) and never hands out a half-fitted model.
//
// Threads: the maker, Poll and Finish run on the main thread; Run on one
// asset worker, reading the input only after Poll handed it over.
#pragma once

#include <array>
#include <cstdint>

#include "assets/pool/AssetPools.h"
#include "assets/pool/AssetRequest.h"
#include "core/containers/SharedRef.h"
#include "definitions/types/LocationDefinition.h"
#include "model/RenderModel.h"

namespace hlx {

inline constexpr int32_t kLocationModelRequestSlots = 160;
inline constexpr int32_t kLocationModelRequestPriority = 8192;
inline constexpr int32_t kLocationFootprintUnit = 512;
inline constexpr int32_t kLocationTiltContourMode = 3;

class LocationModelInput final : public AssetObject {
 public:
  SharedRef<LocationDefinition> definition;
  SharedRef<LocationDefinition> secondDefinition;  // whose footprint is used
  SharedRef<RenderModel> model;
  uint8_t rotation = 0;
  int32_t placementValue = 0;
  ContourGrid groundHeights;
  ContourGrid secondHeights;  // the upper grid
  int32_t footprintX = 0;  // set by Poll
  int32_t footprintZ = 0;
  int32_t contourMode = 0;
  uint32_t contourParameters = 0;
};

class LocationModelResult final : public AssetObject {
 public:
  SharedRef<RenderModel> model;
  uint8_t fitted = 0;  // 1: `transform` holds a tilt
  std::array<float, 16> transform{};
};

class LocationModelJob final : public AssetJob {
 public:
  int32_t GetKind() const override { return kAssetJobLocationModel; }
  // Always Done; an input without model leaves `result` empty.
  const AssetStatus& Run(void* context) override;
};

class LocationModelRequest final : public AssetRequest {
 public:
  LocationModelRequest() : AssetRequest(kAssetJobLocationModel, kLocationModelRequestPriority) {}

  const AssetStatus& Poll(ArchiveSet* cacheContext, AssetDefinitionContext* definitionContext) override;
  SharedRef<AssetJob> CreateJob() override;
  SharedRef<AssetObject> Finish(const SharedRef<AssetObject>& finishedJobResult) override;
  SharedRef<AssetObject>* GetData() override { return &data; }

  LocationModelResult* Result() const { return static_cast<LocationModelResult*>(result.get()); }

  SharedRef<AssetObject> data;  // the LocationModelInput
};

// The four corner values of a tilt packed in the contour parameters: bytes
// 0 and 1 times 16 (the footprint the tilt samples, x and z), bytes 2 and 3
// times 4 (the most it tilts about x and about z).
std::array<int32_t, 4> LocationTiltCorners(uint32_t contourParameters);

// A filled input (empty when the rotation is above 3 or memory ran out);
// the grids are moved in, the callers' left empty.
SharedRef<LocationModelInput> MakeLocationModelInput(const SharedRef<LocationDefinition>& definition,
                                                     const SharedRef<LocationDefinition>& secondDefinition,
                                                     const SharedRef<RenderModel>& model, uint8_t rotation,
                                                     int32_t placementValue, ContourGrid& groundHeights,
                                                     ContourGrid& secondHeights);

// A request from the request pool holding `input`.
SharedRef<LocationModelRequest> MakeLocationModelRequest(const SharedRef<LocationModelInput>& input);

}  // namespace hlx
