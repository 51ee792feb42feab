// SceneRenderer: the one object that owns what drawing the 3-D scene needs
// between two frames -- the effect defines with their feature blocks and
// the shadow-map atlas, the shader program cache, the render-target pool
// with the scene targets at the render resolution, the binding-slot
// registries, the interface scale, the shared object pool, the post-process
// chain with its settings stack, the built-in GPU resources and a worker
// pool of its own. It is the host of its feature blocks (texture units,
// frame clock, targets) and of its chain.
//
// The client builds exactly one during its staged boot, once the render
// device and its main context exist (ClientApplication::CreateRenderer),
// keeps the only pointer and destroys it at shutdown before the render
// system's teardown. Members are named as the rest of the renderer uses
// them; later parts of the renderer add theirs beside them.
//
// Device resource (category 2): ReleaseGpuObjects (ReleaseResources) drops
// every GPU object -- the chain's, the scene targets, the built-ins, the
// feature blocks' -- and keeps the CPU-side state; OnDeviceReset(0) does the
// same and OnDeviceReset(1) builds everything again from that state (the
// chain keeps its effects and settings). The shadow-map atlas is a device
// resource of its own and follows the same reset. Rebuild (the window-size
// notification) re-creates the scene targets and builds the chain again. Frame
// listener: OnFrameEnd runs after the window's buffers were swapped and
// retires what the frame no longer needs. Every release step tolerates
// members whose GPU objects are already gone, so ReleaseResources may run
// twice and the destructor may follow it.
//
// Threads: construction, ticks, frames, resets and destruction on the main
// thread; GL work goes through the main render context (immediate in the
// client). `threadPool` runs the passes' and particles' jobs and is stopped
// (workers joined) in the destructor before any other member goes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/CameraMatrices.h"
#include "core/math/Frustum.h"
#include "core/threads/ThreadPool.h"
#include "lighting/blocks/UniformBlock.h"
#include "lighting/blocks/ViewDrawListCache.h"
#include "lighting/shadows/CascadeBoundsDebugPass.h"
#include "lighting/shadows/ShadowMapAtlas.h"
#include "lighting/state/EnvironmentTransition.h"
#include "postfx/PostProcessChain.h"
#include "model/draw/DrawQueueTable.h"
#include "render/resources/DeviceResource.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/RendererConstants.h"
#include "render/targets/GlobalRTManager.h"
#include "renderer/batches/AreaGroupTable.h"
#include "renderer/batches/ModelBatchRenderer.h"
#include "renderer/core/BindingSlotRegistry.h"
#include "renderer/core/EffectDefineSet.h"
#include "renderer/core/InterfaceScaleController.h"
#include "renderer/core/PanoramaCapture.h"
#include "renderer/core/PostProcessSettingsStack.h"
#include "renderer/core/ProbeCapturePool.h"
#include "renderer/core/RendererProgramCache.h"
#include "renderer/core/SceneRendererHost.h"
#include "render/resources/SharedObjectPool.h"
#include "renderer/core/TextureParamTable.h"
#include "renderer/batches/ParticleBatchSet.h"
#include "renderer/batches/ParticleGeometry.h"

namespace hlx {

struct EnvironmentRecord;
class ArchiveSet;
class CacheManager;
class CausticsPass;
class ObjectHighlightPass;
class OcclusionDepthPass;
class ReflectionPass;
class SkyBoxMapView;
class DepthCopyPass;
class ForwardPass;
class GeometryPass;
class ScreenQuadMesh;
class SsaoBlurPass;
class SpritePass;
class SunlightPass;
class SunShadowCascadePass;
class RenderContext;
class RenderTarget;
struct ArchiveInfo;

// What the client hands the renderer at construction.
struct SceneRendererSetup {
  RenderContext* renderContext = nullptr;    // the device's main context
  ArchiveSet* archiveSet = nullptr;          // the client's archive set (may be null)
  CacheManager* cache = nullptr;             // the cache the definition tables load from (may be null)
  // The client's cache archives 52, 55, 54, 8, 26, 29 and 27 (null: absent).
  const ArchiveInfo* archives[7] = {};
  SceneRendererHost* host = nullptr;         // required
  uint64_t buildTime = 0;                    // stamp of the program preload list
  // Hardware threads the machine reports (0 when unknown).
  uint32_t hardwareThreads = 0;
};

// A built-in holder: the texture units it was given, by well-known id.
struct BuiltInHolder {
  std::vector<uint32_t> textureUnits;
};

// The particle geometry: its units and the sizes of its streamed vertices
// (the quad index buffer is the batch draw resources').
struct ParticleGeometryHolder : BuiltInHolder {
  static constexpr uint32_t kQuads = 16383;
  uint32_t vertexCapacity = 0;
  uint32_t indexCount = 0;
};

// The volumetric scattering geometry: four zeroed 32-byte vertices and the
// depth-stencil state it draws with.
struct ScatteringHolder : BuiltInHolder {
  static constexpr uint32_t kVertexBytes = 128;
  std::vector<uint8_t> vertexData;
  VertexBuffer vertexBuffer;
  bool inUse = false;
  struct DepthStencilRecord {
    uint32_t stencilFail = 0, depthFail = 0, pass = 0, function = 0;  // both faces
    uint8_t stencilEnable = 0, depthEnable = 0;
    float depthValue = 0.0f;
    uint32_t depthFunction = 0;
    uint8_t masks[3] = {0, 0, 0};
  } depthStencil;
};

// The SSAO parameters the blur pass reads (radius first, blur parameter last).
struct SsaoParams {
  float values[12] = {1.0f, 0.1f, 0.0f, 0.8f, 12.0f, 2.0f, 0.9f, 20.0f, 5.0f, 48.0f, 1.0f, 0.5f};
  const bool* enable = nullptr;
  // The values every creation and every device reset sets.
  void Reset() {
    values[0] = 250.0f;
    values[5] = 2.75f;
    values[11] = 0.1f;
  }
};

class MapSquareWaterSets;

// Work handed to the renderer that has not completed yet: its completion
// status (absent until the work reports one; 1 is complete) and its list
// of queued items with the list's active byte.
struct PendingSubmission {
  bool hasStatus = false;
  int32_t status = 0;
  std::vector<uint32_t> items;
  bool active = false;
};

// What the frame pass records of the pending submissions: 1 while any
// entry has active queued work and is not complete, else 0 when the list
// is empty or every entry is complete, else 2 (some entry incomplete,
// none with active work).
int32_t PendingSubmitStateOf(const std::vector<PendingSubmission>& pending);

// The defines the renderer requests for every frame, whatever the graphics
// settings: the terms every world program needs.
void EnableStandingDefines(EffectDefineSet& defines);

class SceneRenderer final : public DeviceResource,
                            public FrameListener,
                            public SceneBlockHost,
                            public PostProcessHost,
                            public PostSettingsTextureSource {
 public:
  static constexpr int32_t kCategory = 2;
  static constexpr int32_t kInterfaceDefaultUnits = 16;
  // Texture-unit ids of the built-in holders.
  static constexpr uint32_t kCausticsUnitId = 9;
  static constexpr uint32_t kWaterUnitIds[4] = {10, 11, 12, 13};
  static constexpr uint32_t kSharedUnitIdA = 13;
  static constexpr uint32_t kSharedUnitIdB = 14;

  // Construction: the members, registered with the render device; nothing
  // is drawn and no scene target exists yet (SetUp).
  explicit SceneRenderer(const SceneRendererSetup& setup);
  ~SceneRenderer() override;
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // The rest of the set-up: the render resolution from the window,
  // the built-in resources, the scene targets, the SSAO parameters and the
  // post-process chain, then the "ShaderManager" node (null: none). True
  // when the built-in set-up, the target configuration and the chain's
  // creation all succeeded; all steps run.
  bool SetUp(std::shared_ptr<FileSystemSqlStore> shaderStore);

  // ---- device resource
  void ReleaseGpuObjects() override { ReleaseResources(); }
  void OnDeviceReset(int32_t phase) override;
  void Rebuild(const WindowSizeEvent*) override { OnWindowResized(); }
  void ReleaseResources();
  void ReleaseRenderTargets();
  // Hands the scene targets to the passes that draw into or read them.
  void HandTargetsToPasses();
  void ReleaseBuiltInResources();
  bool CreateBuiltInResources();

  // ---- resolution and targets
  // Releases the targets, reads the window's size, configures anew and
  // builds the post-process chain again.
  bool OnWindowResized();
  void ComputeRenderResolution(uint32_t windowWidth, uint32_t windowHeight);
  bool ConfigureRenderTargets(int32_t requestedSamples);
  // The window's size in pixels (1 x 1 when it cannot be read).
  void WindowSize(uint32_t& width, uint32_t& height) const;

  // ---- frame and tick
  void OnFrameEnd() override;
  // The renderer's share of the 20 ms game tick.
  void Tick();
  uint64_t TickCount() const { return tickCount_; }
  uint64_t FrameEndCount() const { return frameEndCount_; }
  // Draws left out because their program was still being built (a failed
  // build is not counted). A view that is drawn once and kept, such as a
  // probe face, compares it across its draw and is drawn again later.
  uint64_t drawsAwaitingPrograms = 0;

  // The index in `handles` of the particle batch set that takes the emitter
  // of `anchor` (a new set appended when none fits).
  int64_t AcquireBatchSet(std::vector<BatchSetHandle>& handles, const ModelAnchor& anchor) {
    return hlx::AcquireBatchSet(particleContext, handles, anchor);
  }

  // Worker pool size for H reported hardware threads: max(2, H / 2).
  static uint32_t WorkerCountFor(uint32_t hardwareThreads);

  // ---- what the feature blocks ask of their renderer
  int32_t AcquireTextureUnit(int32_t key) override;
  uint64_t FrameTime() const override;
  GlobalRTManager& RenderTargets() override { return rtManager; }

  // ---- what the post-process chain asks of its renderer
  GlobalRTManager& PostRenderTargets() override { return rtManager; }
  uint64_t PostFrameTime() override { return FrameTime(); }
  // The chain's full-screen programs get the renderer's feature blocks'
  // uniform-block bindings, like every scene program.
  void BindUniformBlocks(ShaderProgram& program, PipelineState& state) override;
  // The stack starts again from the chain's own defaults, with the world
  // effects the graphics settings switched (below).
  void ResetPostProcessSettings(PostProcessChain& chain) override;
  // The colour-remap tables come from the client's textures.
  std::shared_ptr<GlTexture> RemapTexture(int32_t id, bool volume) override;
  // The client above the renderer (never null for a renderer set up by the
  // client; tests may leave it out).
  SceneRendererHost* Host() const { return host_; }
  // (Re)builds the chain with the renderer as its host; true when every
  // program was built.
  bool BuildPostChain();

  // ---- members
  RenderContext* renderContext = nullptr;
  ArchiveSet* archiveSet = nullptr;
  const ArchiveInfo* archives[7] = {};
  int32_t particleSeedA = 0;
  int32_t particleSeedB = 1;
  // The draw lists of the secondary views, read by the viewport-map block;
  // before the blocks, so it outlives them.
  ViewDrawListCache viewDrawLists;
  // The 99 effect defines with the twenty real feature blocks, filled at
  // construction; the sun-shadow block draws into `shadowAtlas`.
  EffectDefineSet effectDefines;
  RendererProgramCache programCache;
  TextureParamTable textureParams;  // loaded by the tick once its archive is local
  GlobalRTManager rtManager;
  // After the pool it takes its target from, before the blocks go.
  std::unique_ptr<ShadowMapAtlas> shadowAtlas;
  BindingSlotRegistry textureUnits;
  BindingSlotRegistry uniformBindings;
  InterfaceScaleController interfaceScale;
  // The objects entity drawing shares with the renderer by reference (the
  // occlusion query sets the canopy cutout measures with): one list, a
  // device resource that lets go of them all on a device reset; the frame
  // end reads back the results of those in use.
  SharedObjectPool sharedObjects;
  SceneRenderer* sceneOwner = nullptr;
  CameraMatrices mainCamera;
  Frustum mainFrustum;
  std::unique_ptr<BuiltInHolder> waterHolder;
  std::unique_ptr<BuiltInHolder> groundHolder;
  std::unique_ptr<ParticleGeometryHolder> particleHolder;
  std::unique_ptr<BuiltInHolder> tileHolder;
  std::unique_ptr<BuiltInHolder> billboardHolder;
  std::unique_ptr<ScatteringHolder> scatteringHolder;
  std::unique_ptr<ProbeCapturePool> probeCapture;
  // Render-target handles (empty: no target).
  std::shared_ptr<RenderTarget> gbufferTarget;
  std::shared_ptr<RenderTarget> ssaoTarget;
  std::shared_ptr<RenderTarget> forwardTarget;
  std::shared_ptr<RenderTarget> furtherTargets[2];
  // The 360-degree capture (sized by the forward target), the panorama flag
  // its passes read and the main view's view distance it sets.
  PanoramaCapture panoramaCapture{*this};
  uint8_t panorama = 0;
  float mainViewDistance = PanoramaCapture::kViewDistance;
  std::shared_ptr<RenderTarget> spriteTargets[3];
  // The occlusion depth, object highlight, reflection and caustics passes
  // (after the pool they give their targets back to). Made at construction;
  // the reflection pass starts switched on.
  std::unique_ptr<OcclusionDepthPass> occlusionDepthPass;
  std::unique_ptr<ObjectHighlightPass> objectHighlightPass;
  std::unique_ptr<ReflectionPass> reflectionPass;
  std::unique_ptr<CausticsPass> causticsPass;
  // The sky-box map views and the draw lists their maps are drawn through.
  std::vector<std::shared_ptr<SkyBoxMapView>> skyBoxMapViews;
  DrawQueueTable renderObjectLists;
  void CreateSecondaryPasses();
  // The target configuration's share of those passes: the forward target
  // for the highlight, the occlusion depth pass reset to its size.
  void HandTargetsToSecondaryPasses();
  void DropSecondaryPassTargets();
  // The post-process chain and the stack of settings records applied to
  // it; both after the pool, which they hand their targets back to.
  PostProcessChain postChain;
  PostProcessSettingsStack postSettings{postChain, *this};
  // What the chain did in the last world frame (other views run the same
  // chain after it).
  PostProcessChain::RunRecord worldPostRun;
  // What the graphics settings ask of the world's post-processing: FXAA
  // and its quality level, bloom (only where the chain could bloom when it
  // was built) and depth of field. Each setter writes the bottom settings
  // record, the one the world frame runs with, so the next world frame
  // (and every rebuild of the chain) follows it.
  void SetPostAntialiasing(bool on);
  void SetPostAntialiasingQuality(int32_t quality);
  void SetBloom(bool on);
  void SetDepthOfField(bool on);
  bool PostAntialiasing() const { return postAntialiasing_; }
  int32_t PostAntialiasingQuality() const { return postAntialiasingQuality_; }
  bool Bloom() const { return bloom_; }
  bool DepthOfField() const { return depthOfField_; }
  // The blend of the colour-grading tables between the environment left
  // and the one entered (started by the scene view's environment step,
  // evaluated by it every frame).
  EnvironmentTransition environmentTransition;
  // Hands the evaluated blend of `record` (its weighted table ids) to the
  // top post-process settings record, so the tone-map effect grades with
  // the tables of the environment the camera stands in.
  void ApplyEnvironment(const EnvironmentTransition& record);
  // Starts the chain's six exposure values of the top post-process settings
  // record towards those of an environment record over `duration` ms (at
  // once for 0) and takes its eye-adaptation switch.
  void StartEnvironmentExposure(const EnvironmentRecord& record, uint64_t duration, uint64_t now);
  SsaoParams ssaoParams;
  int32_t clipRect[6] = {-1, -1, -1, -1, -1, -1};
  uint32_t renderWidth = 0;
  uint32_t renderHeight = 0;
  int32_t sampleCount = 1;
  // Paged items by the page holding them; idle slots are evicted by the
  // tick, everything is released largest-first with the GPU resources.
  AreaGroupTable areaGroups;
  // The client world's water objects, submitted to every view like the
  // renderer's other persistent render objects (not owned; null while no
  // world has water).
  MapSquareWaterSets* waterSets = nullptr;
  // The scene passes (after the pool and chain whose targets they hold;
  // their own GPU objects go with them). The forward pass is switched on
  // from the start; the scene view switches it and the geometry pass.
  std::unique_ptr<GeometryPass> geometryPass;
  std::unique_ptr<ForwardPass> forwardPass;
  std::unique_ptr<SsaoBlurPass> ssaoBlurPass;
  std::unique_ptr<DepthCopyPass> depthCopyPass;
  std::unique_ptr<SunlightPass> sunlightPass;
  // Draws the casters of one sun-shadow cascade into the atlas.
  std::unique_ptr<SunShadowCascadePass> shadowCasterPass;
  // The cascade-volume pass: the sun-shadow cascades' volumes drawn over
  // the scene (a developer view). Its geometry is built at construction;
  // it draws into the forward target while the targets exist.
  std::unique_ptr<CascadeBoundsDebugPass> cascadeVolumePass;
  // Draws the interface's model sprites (item icons, model components).
  std::unique_ptr<SpritePass> spritePass;
  // The full-screen strip of the renderer's own screen-space steps.
  std::unique_ptr<ScreenQuadMesh> screenQuad;
  // Model submission's host and the drawer of the passes' model records.
  std::unique_ptr<ModelBatchRenderer> modelBatches;
  // The vec4 water records upload as "uWaterFeatureFlags": all 1 except
  // while the refraction layers are drawn.
  std::array<float, 4> waterFeatureFlags = kWaterFeatureFlagsDefault;
  // The submissions not complete yet, and their state as the last frame
  // pass found it (PendingSubmitStateOf).
  std::vector<PendingSubmission> pendingSubmissions;
  int32_t pendingSubmitState = 0;
  // The GPU objects every batch draw shares (a frame listener for as long
  // as the renderer lives), what every particle draw adds to them, and the
  // live particle batch sets with their shared state; before the pool, so
  // its workers are gone first.
  std::unique_ptr<BatchDrawResources> batchResources;
  // The owners of the process-wide water and ground layouts, filled at
  // set-up and emptied when the renderer goes.
  std::unique_ptr<StaticLayoutOwner> staticLayouts[2];
  std::unique_ptr<ParticleGeometry> particleGeometry;
  ParticleContext particleContext;
  ThreadPool threadPool;

 private:
  SceneRendererHost* host_;
  CacheManager* cache_;
  uint64_t tickCount_ = 0;
  uint64_t frameEndCount_ = 0;
  // Rewrites the world's settings record from the four switches below.
  void ApplyPostSettingSwitches();
  bool postAntialiasing_ = false;
  int32_t postAntialiasingQuality_ = 1;  // the chain's own FXAA level
  bool bloom_ = true;                   // as far as the device allows
  bool bloomPossible_ = false;          // the chain's bloom when it was built
  bool depthOfField_ = false;
};

}  // namespace hlx
