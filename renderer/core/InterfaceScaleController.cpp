/*
 * Works out how far the interface layer is scaled against the window and keeps the derived ratios
 * in step. ApplyPendingPercent turns a percentage into requestedScale and calls Recompute, which
 * reads the window size and hands it to RecomputeFor, where the results are stored. The ratios are
 * rewritten together, and only when one of the two base scales differs.
 */
#include "renderer/core/InterfaceScaleController.h"

#include <algorithm>
#include <cmath>

#include "render/gl/RenderContext.h"

namespace hlx {
namespace {

// Half away from zero, in single precision.
float RoundHalfAway(float value) { return std::round(value); }

}  // namespace

InterfaceScaleController::InterfaceScaleController(RenderContext* renderContext)
    : DeviceResource(1), context(renderContext) {}

void InterfaceScaleController::Recompute() {
  float width = 1.0f;
  float height = 1.0f;
  // At the 1 x 1 fallback the minimum-size step below gives s = 800, so a request is ignored.
  if (context != nullptr && context->Width() > 0 && context->Height() > 0) {
    width = static_cast<float>(context->Width());
    height = static_cast<float>(context->Height());
  }
  RecomputeFor(width, height);
}

void InterfaceScaleController::RecomputeFor(float w, float h) {
  // Written as negations so that NaN is refused along with zero and negative sizes.
  if (!(w > 0.0f) || !(h > 0.0f)) return;
  float newScale = std::min(1.0f, maxScale);
  if (requestedScale > 0.0f) {
    float tw = RoundHalfAway(requestedScale * w);
    float th = RoundHalfAway(requestedScale * h);
    if (!(tw >= 800.0f && th >= 600.0f)) {
      // For 1920 x 1080 at 0.5 the target is 960 x 540, too low. Width 800 would give height 450,
      // so height 600 decides: 1067 x 600, and s is about 0.556.
      const float fitHeight = RoundHalfAway(800.0f / w * h);
      if (tw < 800.0f && fitHeight >= 600.0f) {
        tw = 800.0f;
        th = fitHeight;
      } else {
        tw = RoundHalfAway(600.0f / h * w);
        th = 600.0f;
      }
    }
    const float s = std::max(th / h, tw / w);
    // A target barely smaller than the window (or larger) counts as no request.
    if (!(100.0f / s < 110.0f)) newScale = std::min(s, maxScale);
  }
  float newLayout = 1.0f;
  if (referenceWidth != 0 && referenceHeight != 0) {
    const float sw = RoundHalfAway(w * newScale);
    const float sh = RoundHalfAway(h * newScale);
    // The smaller ratio is taken so that both sides fit.
    newLayout = std::min(sh / static_cast<float>(referenceHeight), sw / static_cast<float>(referenceWidth));
  }
  if (newScale == scale && newLayout == layoutScale) return;
  changed = true;
  scale = newScale;
  layoutScale = newLayout;
  inverseLayoutScale = 1.0f / layoutScale;
  inverseScale = 1.0f / scale;
  scaleOverLayout = scale / layoutScale;
  layoutOverScale = layoutScale / scale;
}

void InterfaceScaleController::ApplyPendingPercent() {
  const int32_t p = pendingPercent;
  if (p == 0) return;
  if (p <= 100) {
    if (requestedScale >= 0.0f) {
      requestedScale = 0.0f;
      Recompute();
    }
  } else if (p <= 399) {
    const float r = 100.0f / static_cast<float>(p);
    if (requestedScale != r) {
      requestedScale = r;
      Recompute();
    }
  } else if (requestedScale != 0.25f) {
    requestedScale = 0.25f;
    Recompute();
  }
  pendingPercent = 0;
}

}  // namespace hlx
