/*
 * Selects the job kinds whose empty input PrepareJobInput fills, and drops a dying request's
 * references.
 */
#include "assets/pool/AssetRequest.h"

namespace hlx {

bool JobKindTakesInput(int32_t kind) {
  switch (kind) {
    case kAssetJobAnimationData:
    case kAssetJobLocationBatch:
    case kAssetJobLocationModel:
    case kAssetJobSceneBuild:
    case kAssetJobRenderObjects:
    case kAssetJobModelBuild:
      return true;
    // Kind 51, for one, lands here, so PrepareJobInput leaves its input untouched.
    default:
      return false;
  }
}

AssetRequest::~AssetRequest() {
  result.Reset();
  jobResult.Reset();
  input.Reset();
}

}  // namespace hlx
