// RenderView: the unit in which the scene is drawn - one camera with its
// frustum, one render target with its clear settings, its viewports and the
// ordered list of passes that draw it, mirrored in a 32-bit pass mask.
//
// Views are plain records built on the caller's stack: Reset before use,
// Release (frees only heap storage of the lists) after the last drawing.
// The viewport list keeps one element and the pass list eight inline, so the
// common frame allocates nothing. Passes are borrowed; the view never owns
// them. Main thread only.
#pragma once

#include <cstdint>

#include "core/math/Frustum.h"
#include "render/gl/GlStateCache.h"
#include "render/pipeline/PipelineState.h"
#include "render/views/ViewMatrices.h"

namespace hlx {

class RenderPassBase;
class RenderTarget;

struct RenderView {
  static constexpr uint32_t kClearColour = 1;
  static constexpr uint32_t kClearDepth = 2;
  static constexpr uint32_t kClearStencil = 4;

  ViewMatrices camera;
  Frustum frustum;
  RenderTarget* target = nullptr;  // null: the view has no target of its own
  float clearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t clearFlags = 0;
  float clearDepth = 1.0f;
  int32_t clearStencil = 0;
  InlineList<Viewport, 1> viewports;
  InlineList<RenderPassBase*, 8> passes;  // in execution order
  uint8_t skyBoxMapView = 0;
  uint8_t preparePasses = 0;  // passes do their occlusion work only when set
  float minObjectExtent = 0.0f;
  float objectExtentLimit = 0.0f;
  uint32_t passMask = 0;
  float stippleClipNear[2] = {0.0f, 0.01f};
  float stippleClipFar[2] = {0.0f, 0.01f};

  // Every field to its empty value; frees nothing (Release first a view that
  // may hold heap storage).
  static void Reset(RenderView& view);
  // Appends the pass and sets bit (id & 31) of the mask; a pass may be added twice.
  static void AddPass(RenderView& view, RenderPassBase* pass);
  // Removes the last pass and clears its bit (nothing when empty).
  static void PopPass(RenderView& view);
  // Copies the camera and recomputes the frustum from it.
  static void SetCamera(RenderView& view, const ViewMatrices& camera);
  // Frees the heap storage of the pass and viewport lists.
  static void Release(RenderView& view);
};

}  // namespace hlx
