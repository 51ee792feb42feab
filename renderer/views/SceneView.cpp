#include "renderer/batches/ModelBatchSubmission.h"
#include "renderer/views/SceneView.h"

#include <algorithm>
#include <utility>

#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/scene/Scene.h"
#include "model/draw/SkyBoxRenderObject.h"
#include "render/gl/RenderDevice.h"
#include "render/resources/RendererConstants.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/EffectDefineSet.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/core/SceneShadowHost.h"
#include "renderer/batches/ParticleAnchorPlacement.h"
#include "renderer/passes/RenderPass.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/passes/ScreenPasses.h"
#include "renderer/views/MainViewPasses.h"
#include "renderer/views/SecondaryViews.h"
#include "renderer/views/SkyBoxMaps.h"
#include "renderer/views/SunShadowView.h"
#include "renderer/views/PointLightGathering.h"
#include "renderer/views/ViewPasses.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"

namespace hlx {

namespace {

int32_t TargetSamples(const RenderTarget* target) {
  if (target == nullptr || target->colourTextures.empty() || target->colourTextures.front() == nullptr) return 1;
  return target->colourTextures.front()->desc.samples;
}

void CopyCamera(CameraMatrices& out, const ViewMatrices& camera) {
  out.position = Vector3(camera.position[0], camera.position[1], camera.position[2]);
  out.view = camera.view;
  out.projection = camera.projection;
  out.viewProjection = camera.viewProjection;
}

}  // namespace

bool DrawsDeferred(const DeferredInputs& in) {
  return in.depthTextures && in.hasTarget && in.hasGbuffer && in.sameSize && in.ssaoRequested;
}

void SceneView::BuildMainView(RenderView& view, const ViewMatrices& camera, const Viewport& viewport, uint32_t flags) {
  RenderView::Reset(view);
  Viewport rect = viewport;
  rect.nearValue = 0.0f;
  rect.farValue = 1.0f;
  view.viewports.push_back(rect);
  RenderView::SetCamera(view, camera);
  view.preparePasses = (flags & kCheapView) == 0 ? 1 : 0;
  // A cube face's near plane (0.1 against a far plane of 100000) leaves the
  // sky's push towards the far plane in front of the ground below its eye.
  view.skyAtFarPlane = (flags & kCheapView) != 0 ? 1 : 0;
  view.minObjectExtent = 100.0f;
  view.objectExtentLimit = 200.0f;
  view.stippleClipNear[0] = 0.0f;
  view.stippleClipNear[1] = 50.0f;
  view.stippleClipFar[0] = 1750.0f;
  view.stippleClipFar[1] = 1250.0f;
}

CollectionView SceneView::MainCollectionView(const RenderView& view, int32_t visibilityClass) {
  CollectionView out;
  out.frustum = view.frustum;
  out.viewKind = visibilityClass;
  out.referenceView = visibilityClass;
  for (int i = 0; i < 3; ++i) out.cameraPosition[i] = view.cameraPosition[i];
  return out;
}

void SceneView::CollectVisibleEntries(SceneView& sv, const RenderView& view, int32_t frameNumber,
                                      int32_t visibilityClass) {
  if (sv.scene == nullptr) return;
  CollectEntries(sv, view, frameNumber, visibilityClass, sv.scene->viewState.visible);
}

void SceneView::CollectEntries(SceneView& sv, const RenderView& view, int32_t frameNumber, int32_t visibilityClass,
                               std::vector<VisibleEntry>& visible) {
  visible.clear();
  if (sv.scene == nullptr) return;
  if (sv.renderer == nullptr || sv.scene->root == nullptr) return;
  // The walk has already kept only what lies in the frustum and is large
  // enough for the view; the main view keeps every such leaf.
  static const CullCallback keepInFrustum = [](uint32_t, const Frustum&, int32_t, const Aabb&, const Obb&, CullResults&) {
    return true;
  };
  sv.walkedViews.assign(1, MainCollectionView(view, visibilityClass));
  // The scene's vector is the output: swapped in and back, so neither side
  // gives up its storage.
  sv.collected_.resize(1);
  sv.collected_[0].swap(visible);
  CollectViews(sv.renderer->threadPool, sv.scene->root, frameNumber, sv.walkedViews, keepInFrustum, sv.collected_);
  sv.collected_[0].swap(visible);
}

void SceneView::UpdateEnvironment(SceneView& sv, World* world, EffectDefineSet& defines, float cameraX,
                                  float cameraZ, float viewDistance, uint64_t nowMs) {
  const SquareEnvironment* square = nullptr;
  int32_t squareX = 0, squareZ = 0;
  // Positions west or south of the map have no square (and a negative shift
  // would name one that is not there).
  if (world != nullptr && cameraX >= 0.0f && cameraZ >= 0.0f && cameraX < 2.0e9f && cameraZ < 2.0e9f) {
    squareX = static_cast<int32_t>(cameraX) >> 15;
    squareZ = static_cast<int32_t>(cameraZ) >> 15;
    square = world->SquareEnvironmentAt(static_cast<int32_t>(cameraX), static_cast<int32_t>(cameraZ));
  }
  // The server's latest override of the environment, taken once.
  if (world != nullptr && world->environmentOverride.changed != 0) {
    sv.environment.SetOverride(std::move(world->environmentOverride.pending));
    world->environmentOverride.changed = 0;
  }
  sv.squareLighting = world != nullptr ? &world->probes : nullptr;
  UpdateEnvironment(sv, square, squareX, squareZ, defines, cameraX, cameraZ, viewDistance, nowMs);
}

void SceneView::UpdateEnvironment(SceneView& sv, const SquareEnvironment* square, int32_t squareX, int32_t squareZ,
                                  EffectDefineSet& defines, float cameraX, float cameraZ, float viewDistance,
                                  uint64_t nowMs) {
  SceneEnvironmentBlocks blocks;
  blocks.sunlight = defines.BlockAs<SunlightBlock>(kSunlightDirectLighting);
  blocks.sunShadows = defines.BlockAs<SunlightShadowsBlock>(kSunlightShadows);
  blocks.fog = defines.BlockAs<DistanceFogBlock>(kFogDistance);
  blocks.scattering = defines.BlockAs<SimpleScatteringBlock>(kLightScattering);
  blocks.volumetric = defines.BlockAs<VolumetricScatteringBlock>(kVolumetricScattering);
  blocks.grading = sv.renderer != nullptr ? &sv.renderer->environmentTransition : nullptr;
  blocks.sky = sv.sky;
  blocks.squareLighting = sv.squareLighting;
  // Programs that linearise their inputs want the environment's colours
  // linear as well.
  sv.environment.linearLighting = defines.IsRequested(kGammaCorrectInputs);
  // Without a sky box there is nothing to fade along with: a new area's
  // environment applies at once.
  sv.environment.hasSkyBox = sv.renderObjects.skyBox != nullptr;
  if (square != nullptr &&
      sv.environment.Update(*square, squareX, squareZ, cameraX, cameraZ, viewDistance, nowMs, blocks) &&
      sv.renderer != nullptr) {
    sv.renderer->StartEnvironmentExposure(sv.environment.appliedRecord, sv.environment.appliedDuration, nowMs);
  }
  UpdateEnvironmentCube(sv, defines, nowMs);
  sv.environment.Evaluate(nowMs, blocks);
  if (sv.renderer != nullptr) {
    sv.renderer->environmentTransition.Evaluate(nowMs);
    sv.renderer->ApplyEnvironment(sv.renderer->environmentTransition);
  }
}

bool SceneView::UpdateEnvironmentCube(SceneView& sv, EffectDefineSet& defines, uint64_t nowMs) {
  if (sv.renderObjects.skyBox == nullptr || sv.renderer == nullptr || sv.renderer->Host() == nullptr) return false;
  if (!defines.IsRequested(kGlobalEnvironmentmapping)) return false;
  auto* block = defines.BlockAs<GlobalEnvironmentMappingBlock>(kGlobalEnvironmentmapping);
  if (block == nullptr) return false;
  // The map is cleared to the sky colour the fog gave the scene last frame.
  block->UpdateCrossFade(sv.renderObjects.skyBox->cubeId, *sv.renderer->Host(), sv.environment.skyColour, sv.sky,
                         nowMs);
  sv.environmentCubeSteps += 1;
  return true;
}

void SceneView::MainClearColour(const EffectDefineSet& defines, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  const DistanceFogBlock* fog = defines.BlockAs<DistanceFogBlock>(kFogDistance);
  if (fog == nullptr) return;
  for (int i = 0; i < 3; ++i) out[i] = fog->evaluatedColour[i];
  // The fog's colour carries an alpha of 255 (a byte's full scale): the
  // target keeps only what a colour can hold.
  out[3] = std::clamp(fog->evaluatedColour[3], 0.0f, 1.0f);
}

void SceneView::Render(SceneView& sv, RenderTarget* target, World* world, int32_t frameNumber,
                       int32_t visibilityIndex, EffectDefineSet& defines, const ViewMatrices& camera,
                       const Viewport& viewport, uint32_t flags) {
  SceneRenderer* renderer = sv.renderer;
  const SceneView::StepMark mark = (flags & kCheapView) == 0 ? sv.stepMark : nullptr;
  gSceneFrameNumber.store(static_cast<uint32_t>(frameNumber));
  // 1. Forward or deferred.
  RenderDevice* device = RenderDevice::Get();
  const RenderTarget* gbuffer = renderer != nullptr ? renderer->gbufferTarget.get() : nullptr;
  DeferredInputs inputs;
  inputs.depthTextures = device != nullptr && device->capabilities.hasDepthTextures;
  inputs.hasTarget = target != nullptr;
  inputs.hasGbuffer = gbuffer != nullptr;
  inputs.sameSize = target != nullptr && gbuffer != nullptr && target->width == gbuffer->width &&
                    target->height == gbuffer->height;
  inputs.ssaoRequested = defines.IsRequested(kSsao) || defines.IsRequested(kHbao);
  const bool deferred = DrawsDeferred(inputs);
  sv.lastDeferred = deferred;
  sv.lastVisibilityClass = VisibilityClass(visibilityIndex);

  // Every view of this frame draws the squares with the world's hidden levels.
  sv.renderObjects.world = world;

  // 2. The main view.
  RenderView view;
  BuildMainView(view, camera, viewport, flags);
  sv.lastPassRuns.clear();
  view.passRunLog = &sv.lastPassRuns;

  // 3-4. Defines that follow from the target.
  if (deferred) {
    const auto* shadows = defines.BlockAs<SunlightShadowsBlock>(kSunlightShadows);
    const bool selection = defines.IsRequested(kSunlightShadows) && shadows != nullptr &&
                           shadows->cascadeSelection != 0 && renderer != nullptr &&
                           renderer->furtherTargets[0] != nullptr;
    defines.Set(kSunlightShadowsCascadeTextureSelection, selection);
    defines.Set(kDeferredShadows, false);
  }
  defines.Set(kMsaa, TargetSamples(target) > 1);

  // 6. Visibility: the nodes of the scene the main view sees.
  CollectVisibleEntries(sv, view, frameNumber, sv.lastVisibilityClass);
  if (renderer != nullptr) BeginModelBatches(*renderer, sv.scene, view);
  // The drawn objects' particle anchors go into their batch sets.
  if (renderer != nullptr && sv.scene != nullptr && renderer->particleContext.placement) {
    renderer->particleContext.placement->PlaceVisible(renderer->particleContext, sv.scene->viewState.visible,
                                                      static_cast<uint32_t>(frameNumber));
  }

  // 7. The point lights each square near the camera feeds to the shaders.
  if (world != nullptr && defines.IsRequested(kPointLighting)) {
    GatherVisiblePointLights(world->Cells(), view.cameraPosition, view.frustum, kPointLitDetailLevels);
  }
  // Viewport maps no draw showed for a while give their textures back.
  if (renderer != nullptr) {
    if (auto* viewportMaps = renderer->effectDefines.BlockAs<ViewportMapBlock>(kViewportmap)) {
      viewportMaps->cache.DropIdle(SteadyMilliseconds());
    }
  }

  // 8. Screen-space lookups scale by the viewport's size.
  if (defines.IsRequested(kViewportlookupscale)) {
    SetViewportLookupSize(defines, static_cast<float>(viewport.width), static_cast<float>(viewport.height));
  }

  // 10. The water reflection set-up.
  PrepareWaterReflection(sv, defines, view, renderer != nullptr ? renderer->FrameTime() : 0);

  // 11. The caustics camera follows the main camera.
  if (defines.IsRequested(kCaustics)) {
    const CausticsCamera caustics = CausticsCamera::Build(view, sv.waterLevel);
    sv.causticsEye = caustics.eye;
    sv.causticsLookAt = caustics.lookAt;
    sv.causticsCamera = caustics.camera;
    Frustum causticsFrustum;
    UpdateCausticsEntry(sv, defines, causticsFrustum);
  }

  // The camera's area sets the fog the passes and the main clear use. A
  // probe face is drawn under the environment the camera's views applied
  // (the one its probes stand for); its own eye's area must not start the
  // renderer's transitions towards another record.
  if ((flags & kCheapView) == 0) {
    float nearDepth = 0.0f, farDepth = 0.0f;
    ProjectionNearFar(camera.projection, nearDepth, farDepth);
    UpdateEnvironment(sv, world, defines, view.cameraPosition[0], view.cameraPosition[2], farDepth,
                      renderer != nullptr ? renderer->FrameTime() : 0);
  }

  // 12. The half-size refraction copy target.
  PrepareRefractionTarget(renderer, defines);

  // 13. The renderer's main camera.
  if (renderer != nullptr) {
    CopyCamera(renderer->mainCamera, view.Camera());
    renderer->mainFrustum.Set(view.viewMatrix, view.projectionMatrix);
  }

  // The renderables of the main view file their records for the main draw.
  if (renderer != nullptr) {
    SubmitMainView(sv.renderObjects, sv.mainLists, *renderer, view, defines,
                   sv.scene != nullptr ? &sv.scene->viewState.visible : nullptr, deferred);
  }

  // 15-17. The G-buffer pre-draw, the forward/geometry switch, the SSAO
  // block's target.
  if (deferred) PreDrawGbuffer(view, renderer, sv.mainLists, defines);
  SwitchMainPasses(renderer, deferred, (flags & kCheapView) != 0);
  if (defines.IsRequested(kSsao)) BindSsaoTarget(renderer, defines);
  if (mark != nullptr) mark(sv.stepMarkContext, "visibility and submission");

  // 18. The sky-box maps at the main viewport's size.
  DrawSkyBoxMaps(renderer, defines, viewport.width, viewport.height);
  if (mark != nullptr) mark(sv.stepMarkContext, "sky-box maps");

  // 19. The sun's shadow cascades, drawn before anything samples them.
  DrawSunShadowCascades(sv, view, defines, frameNumber, world != nullptr ? world->shadowSplit : 1.0f);
  if (mark != nullptr) mark(sv.stepMarkContext, "sun cascades");

  // 20-21. The water's reflection and caustics views.
  DrawReflectionView(sv, defines);
  DrawCausticsViews(sv, defines);
  if (mark != nullptr) mark(sv.stepMarkContext, "water reflection and caustics views");

  // The cascades' grid tasks read the main passes' occlusion images, which
  // the main draw refreshes from here on.
  if (renderer != nullptr) WaitForShadowGridTasks(renderer->shadowAtlas.get());

  // 22. The screen-space sunlight passes.
  RunScreenSpacePasses(view, renderer, sv.mainLists, defines, deferred);
  if (mark != nullptr) mark(sv.stepMarkContext, "screen-space passes");

  // 23. The main draw, on the fog colour of the camera's area.
  MainClearColour(defines, view.clearColour);
  DrawMainView(view, renderer, sv.mainLists, defines, target, deferred, viewport);
  if (mark != nullptr) mark(sv.stepMarkContext, "main draw");

  // 24-25. Object highlight, then occlusion depth: of the camera's views
  // only; a probe face would leave its own depth in the occlusion read-back
  // that the next main view tests against.
  if ((flags & kCheapView) == 0) {
    DrawHighlightStep(sv, view, defines);
    if (mark != nullptr) mark(sv.stepMarkContext, "object highlight");
    DrawOcclusionDepthStep(sv, view, defines);
    if (mark != nullptr) mark(sv.stepMarkContext, "occlusion depth");
  }

  // 26. Camera history.
  sv.previousCamera = view.Camera();
  sv.previousFrustum = view.frustum;
  sv.previousInverseViewProjection = view.viewProjection;
  sv.previousInverseViewProjection.Invert();
  sv.previousFrustumCopy = view.frustum;
  if (renderer != nullptr && renderer->forwardPass) renderer->forwardPass->sceneInput.reset();
  if (renderer != nullptr) EndModelBatches(*renderer);
  RenderView::Release(view);
  sv.mainLists.ReleaseAll();
}

}  // namespace hlx

namespace hlx {

CausticsCamera CausticsCamera::Build(const RenderView& mainView, int32_t waterLevel) {
  CausticsCamera out;
  const float* v = mainView.viewMatrix.m;
  const Vector3 forward(v[2], v[6], v[10]);
  const float level = static_cast<float>(waterLevel);
  out.eye = Vector3(mainView.cameraPosition[0] + 7500.0f * forward.x, level + 10000.0f,
                    mainView.cameraPosition[2] + 7500.0f * forward.z);
  LookAtMatrix(out.lookAt, out.eye, Vector3(out.eye.x, level, out.eye.z), kRendererAxisX, 0.1f);
  ViewMatrices::FromViewProjection(out.camera, out.lookAt, mainView.projectionMatrix);
  return out;
}

}  // namespace hlx
