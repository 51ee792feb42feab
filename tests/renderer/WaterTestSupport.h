// Water bodies for the renderer's GL tests: a square body at height 0 over
// the middle half of a top-down view, its submission once the water program
// of a pass is ready, and the draw of its record over the whole window.
#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "model/draw/DrawProgram.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/objects/WaterRenderObject.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/passes/SceneDrawContext.h"

namespace hlx::test {

// A body over square-local [-8192, 8191] in x and z at height 0: drawn
// from above over the whole square it covers the middle half of the window.
inline void WaterQuadLists(std::vector<uint16_t>& indices, std::vector<WaterVertex>& vertices) {
  const int16_t lo = -8192, hi = 8191;
  const int16_t corners[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
  vertices.clear();
  for (const auto& c : corners) {
    WaterVertex v{};
    v.x = c[0], v.surface = 0, v.z = c[1], v.depth = 40;
    v.colour[0] = 40, v.colour[1] = 90, v.colour[2] = 160, v.colour[3] = 255;
    vertices.push_back(v);
  }
  // Both windings, so that no culling setting hides the body.
  indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
}

inline WaterBounds WaterQuadBounds() {
  WaterBounds b;
  b.min[0] = -8192, b.min[1] = 0, b.min[2] = -8192;
  b.max[0] = 8191, b.max[1] = 0, b.max[2] = 8191;
  return b;
}

// The body of WaterQuadLists, in `colour` when one is given.
inline SharedRef<WaterRenderObject> QuadWater(int32_t enabled = 1, const uint8_t* colour = nullptr) {
  std::vector<uint16_t> indices;
  std::vector<WaterVertex> vertices;
  WaterQuadLists(indices, vertices);
  if (colour != nullptr) {
    for (WaterVertex& v : vertices) std::copy(colour, colour + 3, v.colour);
  }
  return WaterRenderObject::Create(nullptr, WaterQuadBounds(), enabled, WaterDefinition{}, indices, vertices, nullptr);
}

// A view with the forward pass looking straight down on square-local world
// units 0 to 32768 (the record's placement adds 16383 to x and z), x to the
// right, z up. False when the renderer has no view-transform block.
inline bool TopDownWaterView(SceneRenderer& renderer, RenderView& view) {
  RenderView::Reset(view);
  RenderView::AddPass(view, renderer.forwardPass.get());
  Matrix viewProjection;
  for (float& m : viewProjection.m) m = 0.0f;
  viewProjection.m[0] = 2.0f / 32768.0f;
  viewProjection.m[9] = 2.0f / 32768.0f;
  viewProjection.m[12] = -1.0f;
  viewProjection.m[13] = -1.0f;
  viewProjection.m[15] = 1.0f;
  Matrix identity;
  const float eye[3] = {16384.0f, 50000.0f, 16384.0f};
  auto* transforms = renderer.effectDefines.BlockAs<ViewTransformsBlock>(kViewTransforms);
  if (transforms == nullptr) return false;
  transforms->Write(eye, identity, identity, viewProjection);
  return true;
}

// The program may finish its link on the renderer's workers: submits until
// the pass's slot is ready, then once more into emptied lists. False when
// the slot never became ready.
inline bool SubmitWaterWhenReady(SceneRenderer& renderer, WaterRenderObject& water, DrawQueueTable& lists,
                                 RenderView& view, int32_t passId) {
  EffectDefineSet& defines = renderer.effectDefines;
  for (int attempt = 0; attempt < 2000 && !water.material.slots[passId].Ready(); ++attempt) {
    lists.ReleaseAll();
    water.Submit(lists, renderer, view, defines);
    if (!water.material.slots[passId].Ready()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!water.material.slots[passId].Ready()) return false;
  lists.ReleaseAll();
  water.Submit(lists, renderer, view, defines);
  return true;
}

// Draws the first record of the pass's blended list (3) over a window of
// width x height.
inline void DrawFirstWaterRecord(SceneRenderer& renderer, DrawQueueTable& lists, RenderView& view, int32_t passId,
                                 int32_t width, int32_t height) {
  PipelineState state;
  const Viewport full{0, 0, width, height, 0.0f, 1.0f};
  state.GetOutput().SetViewports(&full, 1);
  SceneDrawContext scene;
  scene.renderer = &renderer;
  scene.defines = &renderer.effectDefines;
  scene.view = &view;
  scene.passId = passId;
  lists.Queue(passId, 3).entries[0].record->Draw(MakePassArguments(state, scene));
  state.Release();
  glFinish();
}

}  // namespace hlx::test
