#include "renderer/views/SunShadowView.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/math/Obb.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/scene/Scene.h"
#include "lighting/shadows/CascadeSplits.h"
#include "lighting/shadows/ShadowCasterCull.h"
#include "lighting/shadows/ShadowMapAtlas.h"
#include "model/node/TransformNode.h"
#include "model/draw/DrawQueueTable.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/passes/RenderPassBase.h"
#include "render/textures/RenderTarget.h"
#include "render/views/ViewMatrices.h"
#include "renderer/batches/ModelBatchRenderer.h"
#include "renderer/batches/ModelBatchSubmission.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/objects/MapSquareGeometry.h"
#include "renderer/objects/SceneRenderObject.h"
#include "renderer/passes/SunShadowCascadePass.h"
#include "renderer/views/SceneView.h"
#include "renderer/views/SunCascades.h"
#include "renderer/views/ViewPasses.h"

namespace hlx {

namespace {

Vector3 ToVector(const std::array<float, 3>& v) { return Vector3(v[0], v[1], v[2]); }

// The boxes of the main view's records: what the cascades shade.
void CollectReceivers(const DrawQueueTable& lists, std::vector<ShadowDrawItem>& out) {
  out.clear();
  for (uint32_t kind : {static_cast<uint32_t>(kGeometryPassId), static_cast<uint32_t>(kForwardPassId)}) {
    for (uint32_t slot = 0; slot < DrawQueueTable::kSlots; ++slot) {
      for (const DrawQueueEntry& entry : lists.Queue(kind, slot).entries) {
        ShadowDrawItem item;
        if (entry.record != nullptr && entry.record->OcclusionBounds(item.box)) {
          item.flags = 2;
          out.push_back(item);
        }
      }
    }
  }
}

// The scene's drawable nodes inside a cascade's frustum that cast into it
// (the caster cull against the main view), for visibility class
// `visibilityClass`, which is also the cascade's result slot.
const std::vector<VisibleEntry>* CollectCascade(SceneView& sv, const RenderView& mainView, const ShadowPass& cascade,
                                                int32_t frameNumber, int32_t visibilityClass) {
  if (sv.scene == nullptr || sv.scene->root == nullptr || sv.renderer == nullptr) return nullptr;
  ShadowCasterCullContext& context = sv.shadowCasterCull;
  for (int i = 0; i < 6; ++i) context.planes[i] = mainView.frustum.planes[i];
  context.sweepDirection = sv.sunDirection;
  context.cascade = &cascade;
  context.resultSlot = static_cast<uint32_t>(visibilityClass);
  // A nearer cascade's results count only when it was collected in the
  // same round (another view's cascades share the nodes).
  const CullCallback casts = [&context](uint32_t, const Frustum& frustum, int32_t kind, const Aabb&, const Obb& box,
                                        CullResults& results) {
    if (results.stamp != context.round) results = CullResults{context.round, {}};
    return ShadowCasterCullContext::Test(context, results.slots, frustum.planes, static_cast<uint32_t>(kind), box);
  };
  sv.walkedViews.resize(1);
  CollectionView& view = sv.walkedViews[0];
  view = CollectionView{};
  view.frustum = cascade.frustum;
  view.viewKind = visibilityClass;
  view.referenceView = visibilityClass;
  view.cameraPosition[0] = cascade.camera.position.x;
  view.cameraPosition[1] = cascade.camera.position.y;
  view.cameraPosition[2] = cascade.camera.position.z;
  sv.shadowVisible.resize(1);
  sv.shadowVisible[0].clear();
  CollectViews(sv.renderer->threadPool, sv.scene->root, frameNumber, sv.walkedViews, casts, sv.shadowVisible);
  return &sv.shadowVisible[0];
}

// The render-object casters of a cascade view: what every view of the scene
// submits (the persistent render objects, the live particle batch sets, the
// map squares the cascade sees), filed for the view's caster pass. The sky
// casts nothing.
void SubmitCasters(SceneView& sv, RenderView& view, EffectDefineSet& defines, const std::vector<VisibleEntry>* visible,
                   uint64_t now) {
  DrawQueueTable& lists = sv.secondaryLists;
  lists.ReleaseAll();
  sv.renderObjects.SubmitObjects(lists, *sv.renderer, view, defines, visible, now);
}

// Clears the whole atlas: depth (and stencil of a packed depth-stencil
// texture) to the far plane, the colour to "fully lit" where it is read: the
// translucency map when translucent shadows are on, and always the colour
// that holds the depth on an atlas without depth textures.
void ClearShadowAtlas(RenderContext& context, RenderTarget& atlas, int32_t side, bool depthTextures,
                      bool translucentShadows) {
  const DefaultRenderStates& states = DefaultRenderStates::Get();
  context.SetFramebuffer(&atlas);
  context.SetViewport(Viewport{0, 0, side, side, 0.0f, 1.0f});
  context.SetScissor(true, 0, 0, side, side);
  if (!depthTextures) {
    context.SetBlendState(states.blend[0]);
    context.Clear(&atlas, 1.0f, 1.0f, 1.0f, 1.0f);
  } else if (translucentShadows && !atlas.ColourTextures().empty()) {
    context.SetBlendState(states.blend[0]);
    context.Clear(&atlas, 1.0f, 0.0f, 0.0f, 0.0f);
  }
  if (atlas.HasDepth()) {
    context.SetDepthStencilState(states.depthStencil[0]);
    context.ClearDepthStencil(&atlas, DepthClearFlags(GetThreadDepthTexture(atlas)), 1.0f, 0);
  }
  context.SetScissor(false, 0, 0, 0, 0);
}

}  // namespace

int32_t DrawSunShadowCascades(SceneView& sv, const RenderView& mainView, EffectDefineSet& defines,
                              int32_t frameNumber, float splitSetting) {
  sv.lastCascadesDrawn = 0;
  SceneRenderer* renderer = sv.renderer;
  if (renderer == nullptr || !defines.IsRequested(kSunlightShadows)) return 0;
  auto* block = defines.BlockAs<SunlightShadowsBlock>(kSunlightShadows);
  ShadowMapAtlas* atlas = renderer->shadowAtlas.get();
  SunShadowCascadePass* pass = renderer->shadowCasterPass.get();
  if (block == nullptr || atlas == nullptr || pass == nullptr || !atlas->Target()) return 0;
  const uint64_t now = renderer->FrameTime();

  // 1. The sun's direction at the frame's time.
  SunDirectionBlend sun;
  if (const auto* sunlight = defines.BlockAs<SunlightBlock>(kSunlightDirectLighting)) {
    const Vec3Transition& d = sunlight->state.params.sunDirection;
    sun = SunDirectionBlend{d.startTime, ToVector(d.startValue), d.endTime, ToVector(d.endValue)};
  } else {
    LightingParams defaults;
    LightingParams::SetDefaults(defaults);
    sun.to = ToVector(defaults.sunDirection.endValue);
  }
  sv.previousSunDirection = sv.sunDirection;
  sv.sunDirection = sun.Evaluate(now);

  // 2. Last frame's maps stay only for a still camera, a settled sun and
  // the same atlas.
  const RenderDevice* device = RenderDevice::Get();
  const bool depthTextures = device != nullptr && device->capabilities.hasDepthTextures;
  RenderTarget* atlasTarget = atlas->Target().get();
  bool reuse = CascadesReusable(depthTextures, mainView.cameraPosition, sv.previousCamera.position,
                                mainView.viewMatrix, sv.previousCamera.view, sun.InTransition(now));
  if (sv.shadowAtlasSeen != atlasTarget) reuse = false;
  sv.shadowAtlasSeen = atlasTarget;
  sv.reuseCascades = reuse ? 1 : 0;

  // 3. The split weight follows the world's setting, frozen or not.
  const ShadowSettings& settings = atlas->settings;
  block->splitWeight = CascadeSplitWeight(settings.splitParameters[0], splitSetting);
  if (block->frozen != 0) return 0;
  if (!(sv.sunDirection.LengthSquared() > 0.0f)) return 0;  // no sun, nothing casts

  // 4. The sun camera, the splits and the cascades due this frame.
  const Vector3 eye(mainView.cameraPosition[0], mainView.cameraPosition[1], mainView.cameraPosition[2]);
  const Matrix sunView = ShadowLookAt(eye, sv.sunDirection, SunViewUp(sv.sunDirection));
  atlas->nearBoundExtension = settings.depthOffset;
  atlas->UpdateCascadeTextureMatrices(settings.cascadeDepthBias);
  const std::array<float, 4> splits = ComputeCascadeSplits(settings, block->splitWeight);
  const int32_t count = std::clamp(atlas->cascadeCount, 1, ShadowMapAtlas::kCascades);
  std::array<bool, 4> due{};
  for (int32_t i = 0; i < count; ++i) {
    ShadowPass& cascade = atlas->Pass(i);
    const size_t k = static_cast<size_t>(i);
    const uint32_t interval = static_cast<uint32_t>(std::max(settings.cascadeUpdateSteps[k], 1));
    due[k] = ScheduleCascade(sv.cascadeFrameCounters[k], interval, reuse);
    cascade.redraw = due[k];
    if (!due[k]) continue;
    cascade.FitFrustum(renderer->mainCamera, sunView, i == 0 ? 0.0f : splits[k - 1], splits[k]);
    // On a kept atlas a redrawn cascade clears its own region (its new fit
    // makes the old depths meaningless); otherwise the whole atlas is
    // cleared below.
    cascade.clearFirst = reuse;
    cascade.colourRead = !depthTextures || defines.IsRequested(kTranslucentShadows);
    cascade.mainCamera = &renderer->mainCamera;
  }

  // 5-6. Nothing of the atlas is kept: it is cleared as a whole.
  if (!reuse && renderer->renderContext != nullptr) {
    const bool translucent = defines.IsRequested(kTranslucentShadows);
    ClearShadowAtlas(*renderer->renderContext, *atlasTarget, atlas->side, depthTextures, translucent);
    // The depth reads "fully lit" where it is a compared depth texture; the
    // translucency colour where it was cleared with it.
    atlas->NoteWholeClear(depthTextures && atlasTarget->HasDepth(),
                          translucent && !atlasTarget->ColourTextures().empty());
    sv.atlasClears += 1;
  }

  // 7. Each due cascade draws the casters it sees into its region.
  static int32_t rounds = 0;  // main thread only
  rounds = rounds == INT32_MAX ? 0 : rounds + 1;
  sv.shadowCasterCull.round = rounds;
  CollectReceivers(sv.mainLists, pass->receivers);
  for (int32_t i = 0; i < count; ++i) {
    if (!due[static_cast<size_t>(i)]) continue;
    ShadowPass& cascade = atlas->Pass(i);
    RenderView view;
    RenderView::Reset(view);
    view.target = atlasTarget;
    view.viewports.push_back(Viewport{0, 0, atlas->side, atlas->side, 0.0f, 1.0f});
    ViewMatrices camera;
    ViewMatrices::FromViewProjection(camera, cascade.camera.view, cascade.camera.projection);
    RenderView::SetCamera(view, camera);
    view.frustum = cascade.frustum;
    view.preparePasses = 1;
    pass->cascade = &cascade;
    RenderView::AddPass(view, pass);
    const std::vector<VisibleEntry>* visible = CollectCascade(sv, mainView, cascade, frameNumber, i + 2);
    SubmitCasters(sv, view, defines, visible, now);
    // The models the cascade sees file their caster records; their draws
    // put the cascade camera in front of their model matrices.
    ModelBatchRenderer* batches = renderer->modelBatches.get();
    const std::vector<VisibleEntry>* mainVisible = batches != nullptr ? batches->visible : nullptr;
    if (batches != nullptr && visible != nullptr) {
      auto* transforms = defines.BlockAs<ViewTransformsBlock>(kViewTransforms);
      batches->visible = visible;
      batches->SetView(&view);
      batches->SetShadowViewMatrix(transforms != nullptr ? transforms->image.viewProjection.m : nullptr);
      SubmitVisibleEntities(view, renderer, sv.secondaryLists, defines);
    }
    SetUpViewPasses(view, renderer, sv.secondaryLists, &defines, nullptr);
    RunViewPasses(view, renderer, renderer->renderContext, sv.secondaryLists, &defines, nullptr);
    pass->AfterDraw(sv.secondaryLists);
    if (batches != nullptr && visible != nullptr) {
      batches->visible = mainVisible;
      batches->SetView(&mainView);
      batches->SetShadowViewMatrix(nullptr);
    }
    RenderView::PopPass(view);
    RenderView::Release(view);
    sv.secondaryLists.ReleaseAll();
    pass->cascade = nullptr;
    sv.lastCascadesDrawn += 1;
  }
  sv.cascadesDrawn += static_cast<uint64_t>(sv.lastCascadesDrawn);

  // 8. What the receivers sample the atlas with.
  Matrix inverseSunView = sunView;
  inverseSunView.Invert();
  CascadeShadowInputs inputs;
  inputs.splits = splits;
  inputs.atlasSize = atlas->side;
  inputs.tileSize = static_cast<uint32_t>(std::max(atlas->regionSize, 0));
  inputs.border = atlas->inverseSide;
  inputs.fadeValue = std::clamp(block->fade.At(now), 0.0f, 1.0f);
  inputs.cascadeCount = static_cast<uint32_t>(count);
  inputs.fadeStartFraction = settings.fadeStartFraction;
  inputs.nearDistance = settings.nearDistance;
  inputs.farDistance = settings.maxDistance;
  inputs.distanceFraction = settings.lowQualityDepthFraction;
  for (int32_t i = 0; i < count; ++i) {
    const ShadowPass& cascade = atlas->Pass(i);
    const size_t k = static_cast<size_t>(i);
    // From the sun's view space (what the receivers compute) to the
    // cascade's clip space, and from the world to it.
    Matrix toCascade;
    Matrix::Multiply(toCascade, inverseSunView, cascade.camera.view);
    Matrix::Multiply(inputs.projectionA[k], toCascade, cascade.camera.projection);
    inputs.projectionB[k] = cascade.camera.viewProjection;
    inputs.quadrant[k] = atlas->textureMatrices[k];
    inputs.sphere[k][0] = cascade.sphere.centre.x;
    inputs.sphere[k][1] = cascade.sphere.centre.y;
    inputs.sphere[k][2] = cascade.sphere.centre.z;
    inputs.sphere[k][3] = cascade.sphere.radius;
  }
  BuildCascadeShadowData(block->image, inputs);
  block->buffer.Upload(&block->image);
  block->sunViewImage = sunView;
  block->viewBuffer.Upload(sunView.m);
  return sv.lastCascadesDrawn;
}

}  // namespace hlx
