/*
 * Draws the scene again from the water's cameras and runs two late steps of the main view, with
 * SceneView carrying the state between the calls. PrepareWaterReflection must come first in a
 * frame: it leaves the request flag, water level and clip plane that UpdateCausticsEntry and
 * DrawReflectionView read later. Drawing follows one path, in which render objects and visible
 * nodes submit records into a queue table and DrawViewPasses then runs the view's passes over it.
 * The water views use the secondary lists and change defines only inside an override scope, while
 * the highlight and occlusion steps borrow the caller's main view and its lists.
 */
#include "renderer/views/SecondaryViews.h"

#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/scene/Scene.h"
#include "lighting/scene/WaterReflection.h"
#include "render/targets/GlobalRTManager.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/textures/RenderTarget.h"
#include "renderer/batches/ModelBatchRenderer.h"
#include "renderer/batches/ModelBatchSubmission.h"
#include "renderer/core/EffectDefineSet.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/ObjectHighlightPass.h"
#include "renderer/passes/OcclusionDepthPass.h"
#include "renderer/passes/PassTargets.h"
#include "renderer/passes/ReflectionPass.h"
#include "renderer/passes/RenderPass.h"
#include "renderer/views/SceneView.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/views/MainViewPasses.h"
#include "renderer/views/ViewPasses.h"
#include "scene/node/SceneDrawPass.h"

namespace hlx {

namespace {

// Zero restricts nothing. A restricted run sets one bit per pass id instead, as
// DrawOcclusionDepthStep does with its shift.
constexpr uint32_t kAllPasses = 0;

// The visibility class of the nodes the mirrored camera collects.
constexpr int32_t kReflectionVisibilityClass = 6;

// Drawing a view: the scene view's render objects (and the map squares its
// visibility walk kept) submit into `lists` for the view's passes, then the
// passes selected by `mask` run over them.
void DrawView(SceneView& sv, RenderView& view, DrawQueueTable& lists, EffectDefineSet& defines, uint32_t mask) {
  // Collects nothing itself: the nodes are those the main view's visibility step left in the
  // scene's view state, so that step has to run earlier in the frame. Without a scene, null is
  // passed and the render objects submit alone.
  SceneRenderer* renderer = sv.renderer;
  const std::vector<VisibleEntry>* visible = sv.scene != nullptr ? &sv.scene->viewState.visible : nullptr;
  sv.renderObjects.SubmitView(lists, *renderer, view, defines, visible, renderer->FrameTime());
  DrawViewPasses(view, renderer, lists, defines, mask);
}

// A view with a camera of its own: the nodes that camera sees are collected
// first; the render objects and those nodes' map squares submit as in
// DrawView, and the nodes' models (actors, locations) file their records for
// the view's passes as the main view's do.
void DrawViewOfEntities(SceneView& sv, RenderView& view, DrawQueueTable& lists, EffectDefineSet& defines,
                        uint32_t mask, int32_t visibilityClass) {
  // The collected nodes land in sv.secondaryEntities, which the next call overwrites, so no
  // pointer into it may outlive this view.
  SceneRenderer* renderer = sv.renderer;
  SceneView::CollectEntries(sv, view, static_cast<int32_t>(gSceneFrameNumber.load()), visibilityClass,
                            sv.secondaryEntities);
  const std::vector<VisibleEntry>* visible = sv.scene != nullptr ? &sv.secondaryEntities : nullptr;
  sv.renderObjects.SubmitView(lists, *renderer, view, defines, visible, renderer->FrameTime());
  if (visible != nullptr && renderer->modelBatches) {
    // The batch renderer walks the main view's nodes; for this view it
    // walks the ones this camera collected, then the main view's again.
    ModelBatchRenderer& batches = *renderer->modelBatches;
    // The batch renderer is shared with the main view, so its list is swapped only around this one
    // submission. Left in place, the pointer would make later main-view work walk the mirrored
    // camera's nodes.
    const std::vector<VisibleEntry>* main = batches.visible;
    batches.visible = visible;
    SubmitVisibleEntities(view, renderer, lists, defines, SceneDrawPass::kFrameView);
    batches.visible = main;
  }
  DrawViewPasses(view, renderer, lists, defines, mask);
}

// When GetOrInsert yields no slot the override is dropped and the define keeps its frame value.
void SetOverride(DefineOverrides& overrides, int32_t id, bool on) {
  if (bool* value = overrides.GetOrInsert(id)) *value = on;
}

// Starts at the origin with the full 0 to 1 depth range. Width and height may differ, as they can
// for the reflection target.
Viewport Square(int32_t width, int32_t height) { return Viewport{0, 0, width, height, 0.0f, 1.0f}; }

}  // namespace

// All four channels are zeroed first, so the early return leaves a defined colour and alpha stays
// 0 even when the fog fills in red, green and blue.
void ReflectionClearColour(const EffectDefineSet& defines, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  const DistanceFogBlock* fog = defines.BlockAs<DistanceFogBlock>(kFogDistance);
  if (fog == nullptr) return;
  for (int i = 0; i < 3; ++i) out[i] = fog->evaluatedColour[i];
}

// The request is dropped before any early return, so a frame without a scene, entry or visible
// water cannot reuse the last frame's request. The level and clip plane do keep their old values
// then, and count only while the flag is 1.
void PrepareWaterReflection(SceneView& sv, EffectDefineSet& defines, const RenderView& mainView, uint64_t nowMs) {
  sv.reflectionRequested = 0;
  // Seconds since the previous set-up: 5000 then 5016 ms gives 0.016. The first call, or a clock
  // that stood still or went back, gives 0, which also keeps the unsigned subtraction from
  // wrapping.
  const float stepSeconds =
      sv.lastReflectionMs != 0 && nowMs > sv.lastReflectionMs ? static_cast<float>(nowMs - sv.lastReflectionMs) / 1000.0f
                                                                : 0.0f;
  // Stored ahead of the returns below, so frames without a scene do not pile up into one large
  // step later.
  sv.lastReflectionMs = nowMs;
  ReflectionMapBlock* entry = defines.BlockAs<ReflectionMapBlock>(kReflection);
  if (sv.scene == nullptr || entry == nullptr) return;
  WaterReflection& reflection = sv.scene->viewState.reflection;
  WaterReflectionCamera camera;
  camera.matrices = mainView.Camera();
  camera.frustum = mainView.frustum;
  const bool requested = defines.IsRequested(kReflection);
  // Runs even when reflection is not requested, so the reflection still receives the flag and the
  // elapsed time; only the hand-over to the scene view depends on the request.
  reflection.Update(requested, *entry, camera, *sv.scene, stepSeconds, false, nullptr);
  if (!requested || !reflection.waterSeen) return;
  sv.reflectionRequested = 1;
  sv.waterLevel = reflection.reflectionLevel;
  for (int i = 0; i < 4; ++i) sv.reflectionClipPlane[i] = reflection.clipPlane[i];
}

void PrepareRefractionTarget(SceneRenderer* renderer, EffectDefineSet& defines) {
  if (!defines.IsRequested(kRefraction)) return;
  RefractionBlock* entry = defines.BlockAs<RefractionBlock>(kRefraction);
  RenderTarget* source = renderer != nullptr ? renderer->forwardTarget.get() : nullptr;
  GlTexture* colour = TargetColour(source);
  GlTexture* depth = TargetDepth(source);
  if (entry != nullptr && colour != nullptr && depth != nullptr) {
    TextureDesc colourDesc = colour->desc;
    // The shift halves and rounds down: 1921 by 1081 becomes 960 by 540.
    colourDesc.width >>= 1;
    colourDesc.height >>= 1;
    // The copy is single-sampled whatever the forward target uses.
    colourDesc.samples = 1;
    // Without this define the layer count is the one carried over from the forward colour texture.
    if (defines.IsRequested(kTransblurency)) colourDesc.depth = 4;
    TextureDesc depthDesc = depth->desc;
    depthDesc.width >>= 1;
    depthDesc.height >>= 1;
    depthDesc.format = 22;
    depthDesc.samples = 1;
    constexpr uint32_t kTextureArray = 0x8C1A;  // GL_TEXTURE_2D_ARRAY
    std::shared_ptr<RenderTarget> made =
        renderer->rtManager.CreateNamedRenderTarget("RefractionRT", kTextureArray, &colourDesc, 1, depthDesc,
                                                   RenderTargetFlags::kDiscardContents);
    if (entry->target) renderer->rtManager.Release(entry->target);
    entry->target = std::move(made);
  }
  // Looks at the entry's target rather than the one just made: if the forward target lacked a
  // colour or depth texture, a target from an earlier call stays in use.
  GlTexture* madeColour = entry != nullptr ? TargetColour(entry->target.get()) : nullptr;
  GlTexture* madeDepth = entry != nullptr ? TargetDepth(entry->target.get()) : nullptr;
  if (madeColour == nullptr) {
    // Both go off together, since transblurency only adds layers to this same target.
    defines.Clear(kRefraction);
    defines.Clear(kTransblurency);
    return;
  }
  madeColour->ApplySamplerIfChanged(SamplerState::TrilinearClamp());
  // Point sampling returns stored depths, where filtering would blend values across an edge into a
  // depth that no surface has.
  if (madeDepth != nullptr) madeDepth->ApplySamplerIfChanged(SamplerState::PointClamp());
}

// Reads the camera and water level already in the scene view, so both must be current before the
// call. The frustum is set even when there is no caustics entry.
void UpdateCausticsEntry(SceneView& sv, EffectDefineSet& defines, Frustum& frustum) {
  frustum.Set(sv.causticsCamera.view, sv.causticsCamera.projection);
  CausticsBlock* entry = defines.BlockAs<CausticsBlock>(kCaustics);
  if (entry == nullptr) return;
  entry->viewProjection = sv.causticsCamera.viewProjection;
  entry->waterPlaneHeight = static_cast<float>(sv.waterLevel);
}

void DrawReflectionView(SceneView& sv, EffectDefineSet& defines) {
  SceneRenderer* renderer = sv.renderer;
  if (renderer == nullptr || !renderer->reflectionPass) return;
  // Both tests matter: the flag says water was in view at set-up, and the define may have been
  // switched off since.
  if (sv.reflectionRequested == 0 || !defines.IsRequested(kReflection)) return;
  ReflectionMapBlock* entry = defines.BlockAs<ReflectionMapBlock>(kReflection);
  if (entry == nullptr || !entry->target) return;
  // 1. The view.
  RenderView view;
  RenderView::Reset(view);
  view.target = entry->target.get();
  view.viewports.push_back(Square(entry->size[0], entry->size[1]));
  view.clearFlags = RenderView::kClearColour | RenderView::kClearDepth;
  ReflectionClearColour(defines, view.clearColour);
  RenderView::SetCamera(view, entry->camera);
  view.preparePasses = 1;
  // 2. What the mirrored scene leaves out, and the fog it keeps.
  DefineOverrides overrides;
  for (int32_t id : {kPointLighting, kDeferredShadows, kSunlightShadows, kCaustics, kLightScattering,
                     kVolumetricScattering}) {
    SetOverride(overrides, id, false);
  }
  // The target is cleared to the fog colour, so keeping the fog on lets distant mirrored geometry
  // fade into that background.
  SetOverride(overrides, kFogDistance, true);
  // Reflection must be off here because this view draws into that entry's own target, and GL
  // leaves sampling a texture that is also being rendered to undefined.
  for (int32_t id : {kHdrScale, kReflection, kRefraction, kSsao}) SetOverride(overrides, id, false);
  // 3. The clip plane at the water.
  if (ClipPlaneBlock* clip = defines.BlockAs<ClipPlaneBlock>(kClipPlane)) clip->SetPlane(sv.reflectionClipPlane);
  // 4. Drawn under the overrides.
  DefineOverrideScope scope;
  scope.Apply(defines, overrides);
  RenderView::AddPass(view, renderer->reflectionPass.get());
  DrawViewOfEntities(sv, view, sv.secondaryLists, defines, kAllPasses, kReflectionVisibilityClass);
  // Restored before the overrides are released and before any later step reads the frame's
  // defines.
  scope.Restore();
  overrides.Release();
  sv.secondaryLists.ReleaseAll();
  RenderView::Release(view);
  sv.reflectionViewsDrawn += 1;
}

void DrawCausticsViews(SceneView& sv, EffectDefineSet& defines) {
  SceneRenderer* renderer = sv.renderer;
  if (renderer == nullptr || !renderer->causticsPass || !defines.IsRequested(kCaustics)) return;
  CausticsBlock* entry = defines.BlockAs<CausticsBlock>(kCaustics);
  RenderContext* context = PassContext(renderer);
  if (entry == nullptr || context == nullptr) return;
  RenderTarget* first = entry->targets.integerTarget.get();
  RenderTarget* second = entry->targets.computeTarget.get();
  RenderTarget* third = entry->targets.floatTarget.get();
  // The first and third maps share this size; the second has its own. A missing map or a size of
  // zero or less skips the whole step, so the maps are never partly updated by it.
  const int32_t s1 = entry->targets.sizes[0];
  const int32_t s2 = entry->targets.sizes[1];
  if (first == nullptr || second == nullptr || third == nullptr || s1 <= 0 || s2 <= 0) return;
  // 1. The first map starts empty.
  context->SetViewport(Square(s1, s1));
  context->SetFramebuffer(first);
  context->SetBlendState(DefaultRenderStates::Get().blend[0]);
  context->Clear(first, 0.0f, 0.0f, 0.0f, 0.0f);
  // 2. The caustics into the second map, from the camera above the water.
  RenderView view;
  RenderView::Reset(view);
  view.viewports.push_back(Square(s2, s2));
  view.target = second;
  // No clear, so the pass draws over whatever the second map already holds.
  view.clearFlags = 0;
  RenderView::SetCamera(view, sv.causticsCamera);
  RenderView::AddPass(view, renderer->causticsPass.get());
  {
    DefineOverrides overrides;
    SetOverride(overrides, kSunlightShadows, false);
    SetOverride(overrides, kReflection, false);
    DefineOverrideScope scope;
    scope.Apply(defines, overrides);
    DrawView(sv, view, sv.secondaryLists, defines, kAllPasses);
    // The frame's values return before the second drawing applies its own set, so the two sets of
    // overrides never stack.
    scope.Restore();
  }
  // 3. The same view into the third map, cleared, with the stencil variant.
  view.viewports.clear();
  // The old viewport was removed first; pushing alone would leave the second map's size at the
  // front of the list.
  view.viewports.push_back(Square(s1, s1));
  view.target = third;
  view.clearFlags = RenderView::kClearColour;
  for (float& c : view.clearColour) c = 0.0f;
  {
    DefineOverrides overrides;
    SetOverride(overrides, kSunlightShadows, false);
    SetOverride(overrides, kCausticsStencil, true);
    SetOverride(overrides, kReflection, false);
    DefineOverrideScope scope;
    scope.Apply(defines, overrides);
    // The pass is still in the list: the second drawing runs it twice over
    // the same lists.
    RenderView::AddPass(view, renderer->causticsPass.get());
    DrawView(sv, view, sv.secondaryLists, defines, kAllPasses);
    scope.Restore();
  }
  // Released only after both drawings, as they share these lists.
  sv.secondaryLists.ReleaseAll();
  RenderView::Release(view);
  sv.causticsViewsDrawn += 1;
}

void DrawHighlightStep(SceneView& sv, RenderView& mainView, EffectDefineSet& defines) {
  SceneRenderer* renderer = sv.renderer;
  if (renderer == nullptr || !renderer->objectHighlightPass) return;
  RenderView::AddPass(mainView, renderer->objectHighlightPass.get());
  // The render objects, then the frame's visible entities: an outlined
  // actor is one of them.
  const std::vector<VisibleEntry>* visible = sv.scene != nullptr ? &sv.scene->viewState.visible : nullptr;
  sv.renderObjects.SubmitView(sv.mainLists, *renderer, mainView, defines, visible, renderer->FrameTime());
  SubmitVisibleEntities(mainView, renderer, sv.mainLists, defines, SceneDrawPass::kFrameView);
  DrawViewPasses(mainView, renderer, sv.mainLists, defines, kAllPasses);
  // Every added pass is popped, so the borrowed main view goes back with the pass list it came
  // with and a later step does not run the highlight again.
  RenderView::PopPass(mainView);
}

void DrawOcclusionDepthStep(SceneView& sv, RenderView& mainView, EffectDefineSet& defines) {
  SceneRenderer* renderer = sv.renderer;
  if (renderer == nullptr || !renderer->occlusionDepthPass || !renderer->forwardPass) return;
  // Both lists receive records; only the occlusion depth pass runs.
  RenderView::AddPass(mainView, renderer->forwardPass.get());
  // Added last and popped first, with one pop for each of the two passes; the counts have to stay
  // equal if a pass is added here.
  RenderView::AddPass(mainView, renderer->occlusionDepthPass.get());
  // The mask holds the single bit of this pass: an id of 5 would give 32. The forward pass is in
  // the view for its records alone.
  DrawView(sv, mainView, sv.mainLists, defines, 1u << kOcclusionDepthPassId);
  RenderView::PopPass(mainView);
  RenderView::PopPass(mainView);
}

}  // namespace hlx
