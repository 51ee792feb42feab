// InterfaceScaleController: turns the window size and a requested interface
// scale into the scale of the 2-D interface layer, never below 800 x 600
// interface pixels at the window's aspect ratio, and the ratio of that
// layer to a reference layout rectangle when one is set.
//
// A member of the scene renderer and a device resource (category 1) whose
// window-size notification recomputes it. `changed` is set whenever the
// scale or the layout scale changes; its readers clear it. The window size
// comes from the render context the renderer draws through (absent: 1 x 1).
// Main thread only.
#pragma once

#include <cstdint>

#include "render/resources/DeviceResource.h"

namespace hlx {

class RenderContext;

class InterfaceScaleController final : public DeviceResource {
 public:
  explicit InterfaceScaleController(RenderContext* context);

  // Recomputes the scale and the layout scale from the current inputs.
  void Recompute();
  // The same for an explicit window size (pixels).
  void RecomputeFor(float windowWidth, float windowHeight);
  // The interface-size setting's percentage, applied by the renderer's
  // tick: 100 or less clears the request, 101 .. 399 asks for 100 / p, 400
  // or more for 0.25. 0 means nothing pending.
  void ApplyPendingPercent();

  void ReleaseGpuObjects() override {}
  void OnDeviceReset(int32_t) override {}
  void Rebuild(const WindowSizeEvent*) override { Recompute(); }

  float maxScale = 1.0f;
  RenderContext* context = nullptr;  // not owned
  bool changed = true;
  float requestedScale = 0.0f;       // 0 or less: no request
  int32_t referenceX = 0, referenceY = 0, referenceWidth = 0, referenceHeight = 0;
  float layoutScale = 1.0f;
  float inverseLayoutScale = 1.0f;
  float scale = 1.0f;
  float scaleOverLayout = 1.0f;
  float inverseScale = 1.0f;
  float layoutOverScale = 1.0f;
  int32_t pendingPercent = 0;
};

}  // namespace hlx
