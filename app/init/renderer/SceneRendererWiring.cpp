#include "app/init/renderer/SceneRendererWiring.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include "app/ClientApplication.h"
#include "app/FrameClock.h"
#include "app/boot/FrameRenderer.h"
#include "app/init/ClientInit.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/login/LoginController.h"
#include "app/boot/StartupRecord.h"
#include "app/client/ClientObject.h"
#include "app/tick/Interface2D.h"
#include "cache/CacheManager.h"
#include "cache/FileSystemStore.h"
#include "cache/FolderListener.h"
#include "lighting/scene/Scene.h"
#include "renderer/passes/OcclusionDepthPass.h"
#include "renderer/views/WorldViewport.h"
#include "render/textures/RenderTarget.h"
#include "render/textures/TextureFormat.h"
#include "render/atlas/MaterialDefinition.h"
#include "render/texfiles/TextureFile.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "scene/mapsquare/SceneWalks.h"
#include "settings/GraphicsSettings.h"

namespace hlx {
namespace {

// The renderer's archives, in the order it keeps them.
constexpr int32_t kRendererArchives[7] = {52, 55, 54, 8, 26, 29, 27};

}  // namespace

ClientSceneRenderer::ClientSceneRenderer(SceneRendererParts parts) : parts_(std::move(parts)) {
  if (RenderDevice* device = RenderDevice::Get()) listening_ = device->AddBackBufferSizeListener(kSizeListenerList, this);
}

ClientSceneRenderer::~ClientSceneRenderer() {
  if (listening_) {
    if (RenderDevice* device = RenderDevice::Get()) device->RemoveBackBufferSizeListener(this);
  }
  // The world's instances were made with this renderer: they go with it.
  if (ClientMembers* members = parts_.members.get(); members != nullptr && members->world) {
    if (World* world = members->world->Get(); world != nullptr) {
      if (SceneView* view = SceneViewOf(world)) view->renderObjects.skyBox = nullptr;
      world->ReleaseSceneInstances();
    }
  }
  if (probeView) probeView->renderObjects.skyBox = nullptr;
  // The probes give their capture sets back to the renderer's pool.
  probes.reset();
  probeView.reset();
  skyPass.reset();
  particles.reset();
  renderer.reset();
}

void ClientSceneRenderer::Update() {
  if (renderer) renderer->Tick();
  if (particles) particles->Tick();
}

int32_t ClientSceneRenderer::ViewportWidth() const {
  return renderer ? static_cast<int32_t>(renderer->renderWidth) : 0;
}

int32_t ClientSceneRenderer::ViewportHeight() const {
  return renderer ? static_cast<int32_t>(renderer->renderHeight) : 0;
}

bool ClientSceneRenderer::DisplaySettings(WindowDisplaySettings& out) {
  if (!parts_.shell.GetWindow()) return false;
  out = WindowDisplaySettings{};
  if (parts_.rendering.frameRenderer) out.renderScale = parts_.rendering.frameRenderer->RenderScale();
  return true;
}

uint64_t ClientSceneRenderer::FrameTimeMs() { return GetFrameClock().frameTimeMs; }

std::shared_ptr<GlTexture> ClientSceneRenderer::RemapTexture(int32_t id, bool volume) {
  if (!parts_.rendering.materialContext || id < 0) return nullptr;
  const TextureManager::TextureRef& texture = parts_.rendering.materialContext->Textures().GetHALTexture(
      kTextureEncodedImage, static_cast<uint32_t>(id), kFormatClassRgba, 0, volume);
  if (!texture) return nullptr;
  // The chain keeps the table beyond the frame: the reference rides along
  // with the pointer, so the cache may drop its entry meanwhile.
  TextureManager::TextureRef keep = texture;
  return std::shared_ptr<GlTexture>(keep.get(), [keep](GlTexture*) mutable { keep = TextureManager::TextureRef(); });
}

std::shared_ptr<GlTexture> ClientSceneRenderer::LoadCubeTexture(int32_t id) {
  if (!parts_.rendering.materialContext || id < 0) return nullptr;
  RenderDevice* device = RenderDevice::Get();
  const GpuCapabilities* caps = device != nullptr ? &device->capabilities : nullptr;
  uint32_t formats = BlockCompressedClassFor(caps, kFormatClassDxt1, GetTexturingMode());
  if (caps != nullptr && caps->hasSrgbTextures) formats |= kFormatClassSrgb;
  const TextureManager::TextureRef& texture = parts_.rendering.materialContext->Textures().GetHALTexture(
      kTextureCube, static_cast<uint32_t>(id), formats, 1, false);
  if (!texture) return nullptr;
  TextureManager::TextureRef keep = texture;
  return std::shared_ptr<GlTexture>(keep.get(), [keep](GlTexture*) mutable { keep = TextureManager::TextureRef(); });
}

void ClientSceneRenderer::OnBackBufferSize(int32_t width, int32_t height) {
  if (RenderDevice* device = RenderDevice::Get()) device->NotifyWindowSize(width, height);
}

SceneView* ClientSceneRenderer::SceneViewOf(const World* world) const {
  if (world == nullptr || renderer == nullptr) return nullptr;
  auto* view = dynamic_cast<SceneView*>(world->CurrentSceneInstance());
  return view != nullptr && view->renderer == renderer.get() ? view : nullptr;
}

SceneView* ClientSceneRenderer::CurrentSceneView() const {
  const ClientMembers* members = parts_.members.get();
  return members != nullptr && members->world ? SceneViewOf(members->world->Get()) : nullptr;
}

ClientSceneRenderer* ClientSceneEntry(const TickSubsystems& subsystems) {
  ClientSceneRenderer* holder = subsystems.renderer.get();
  return holder != nullptr && holder->renderer != nullptr ? holder : nullptr;
}

void ClientSceneRenderer::DrawWorldFrame(const WorldFrameDraw& frame) {
  pickMark = -1;
  if (renderer == nullptr) return;
  RenderTarget* target = renderer->forwardTarget.get();
  // While loading, the previous scene image is composed again.
  if (frame.world != nullptr && !frame.frozen && target != nullptr) {
    // The world's current scene instance is the main view's state; the
    // first world frame of a renderer has the world make one.
    if (SceneViewOf(frame.world) == nullptr) frame.world->AddSceneInstance();
  }
  SceneView* sceneView = frame.world != nullptr && !frame.frozen && target != nullptr ? SceneViewOf(frame.world) : nullptr;
  if (sceneView != nullptr) {
    frameNumber += 1;
    // A world frame with its renderer ready draws the occluders onto the
    // scene's own depth.
    if (renderer->occlusionDepthPass) renderer->occlusionDepthPass->depthMode = 2;
    // The client world's current scene is the one drawn (clearing the scenes
    // replaces it, so it is looked up every frame).
    ClientMembers* members = parts_.members.get();
    sceneView->scene = members != nullptr && members->world ? members->world->Scenes().Current() : nullptr;
    // The sky pass, before the views draw: the model the environment of the
    // camera's area asked for last frame is built and faded in.
    if (skyModels == nullptr) skyModels = std::make_unique<ClientSkyModels>(parts_.skyWorkers, parts_.skyFiles);
    if (skyPass == nullptr) skyPass = std::make_unique<SkyPass>();
    skyPass->Update(*skyModels, renderer->FrameTime());
    sceneView->sky = &skyPass->Sky();
    sceneView->renderObjects.skyBox = skyPass->Object();
    // The areas' environments are kept per floor: the camera's focus names
    // the floor whose record applies (a focus without one stands on the
    // ground floor).
    sceneView->environment.level = std::clamp(frame.focus.level, 0, 3);
    // The squares' probe captures see the sky: once it has faded to a new
    // environment's, they are captured again.
    sceneView->environment.lightingRefresh = true;
    // The environment probes' face of this frame, before the main view.
    if (probeView == nullptr || probeView->renderer != renderer.get()) {
      probes.reset();
      probeView = std::make_unique<SceneView>(renderer.get());
      probes = std::make_unique<WorldProbeCapture>(*renderer, parts_.shell.Pool());
    }
    probeView->scene = sceneView->scene;
    probeView->renderObjects.skyBox = skyPass->Object();
    probes->Update(*frame.world, *probeView, frame.focus.x, frame.focus.z, frame.focus.level, GetFrameClock().frameTimeMs,
                   static_cast<int32_t>(frameNumber));
    canopy.Update(parts_.members.get(), parts_.session, parts_.settings, *renderer, frame);
    ViewMatrices camera;
    ViewMatrices::FromViewProjection(camera, frame.view, frame.projection);
    ReportWorldView(camera.viewProjection, frame);
    // The scene fills its whole target; the composition puts it into the
    // game view's rectangle.
    Viewport whole;
    whole.width = target->width;
    whole.height = target->height;
    SceneView::Render(*sceneView, target, frame.world, static_cast<int32_t>(frameNumber), -1,
                      renderer->effectDefines, camera, whole, 0);
    // The main view's walk stamped what it saw with the frame's number at
    // its visibility class, which is the pick walk's mark index.
    if (sceneView->scene != nullptr && sceneView->scene->root != nullptr &&
        sceneView->lastVisibilityClass == kPickMarkIndex) {
      pickMark = static_cast<int32_t>(frameNumber);
    }
    canopy.MeasureAfterScene(*renderer, sceneView->previousCamera.viewProjection);
  }
  Viewport output;
  output.x = frame.output.x;
  output.y = frame.output.y;
  output.width = frame.output.width;
  output.height = frame.output.height;
  ComposeWorldView(*renderer, output, static_cast<float>(frame.deltaSeconds));
}

void ClientSceneRenderer::ReportWorldView(const Matrix& viewProjection, const WorldFrameDraw& frame) {
  if (!parts_.runOptions.DebugOutput()) return;
  const int32_t output[4] = {frame.output.x, frame.output.y, frame.output.width, frame.output.height};
  bool same = reported_ && std::equal(output, output + 4, reportedOutput_);
  for (int i = 0; i < 16 && same; ++i) {
    same = std::fabs(viewProjection.m[i] - reportedViewProjection_.m[i]) <= 1e-6f * (1.0f + std::fabs(viewProjection.m[i]));
  }
  if (same) return;
  reported_ = true;
  reportedViewProjection_ = viewProjection;
  std::copy(output, output + 4, reportedOutput_);
  const float* m = viewProjection.m;
  Log(LogLevel::kDebug, log_tag::kClient,
      "world view %u: view-projection %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g "
      "%.9g %.9g; game view %d %d %d %d",
      frameNumber, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15],
      output[0], output[1], output[2], output[3]);
}

bool ClientCanopyCutout::Update(const ClientMembers* members, const ClientSignInSession& session,
                                const ClientSettings& settings, SceneRenderer& renderer, const WorldFrameDraw& frame) {
  ClientEntities* entities = members != nullptr ? members->entities.get() : nullptr;
  const int32_t index = session.loginController ? session.loginController->account.localPlayerIndex : -1;
  Actor* player = entities != nullptr && index >= 0 ? entities->players.Find(index).get() : nullptr;
  CanopyFrame f;
  f.hasEntity = player != nullptr && player->transform != nullptr;
  if (player != measured) {
    querySet.reset();  // a new character has no query set of its own yet
    measured = player;
  }
  // A device loss dropped the renderer's sets: their queries went with the
  // old GL context and the frame end no longer reads them.
  if (querySet && !renderer.sharedObjects.Holds(querySet.get())) querySet.reset();
  f.setting = settings.graphicsSettings ? settings.graphicsSettings->Value(GraphicsSettingId::CanopyCutout) : 0;
  f.viewport.x = frame.output.x;
  f.viewport.y = frame.output.y;
  f.viewport.width = frame.output.width;
  f.viewport.height = frame.output.height;
  f.viewport.mode = 6;
  f.viewport.enableA = 1;
  f.viewport.enableB = 1;
  f.dt = static_cast<float>(frame.deltaSeconds);
  RenderDevice* device = RenderDevice::Get();
  f.queriesSupported = device != nullptr && device->capabilities.hasOcclusionQuery;
  if (f.hasEntity) {
    const ScreenSpan& capsule = player->pickShape.capsule;
    f.rect.valid = capsule.visible != 0;
    f.rect.x0 = capsule.x0;
    f.rect.y0 = capsule.y0;
    f.rect.x1 = capsule.x1;
    f.rect.y1 = capsule.y1;
    f.rect.margin = capsule.size;
    f.bounds = TransformNode::GetWorldBounds(player->transform);
  }
  if (const RenderTarget* target = renderer.forwardTarget.get()) {
    f.targetWidth = target->width;
    f.targetHeight = target->height;
  }
  f.camera = frame.eye;
  f.view = frame.view;
  f.projection = frame.projection;
  output = CanopyCutout::Update(stats, f.hasEntity, querySet, renderer.sharedObjects, f);
  measuring = f.hasEntity && CanopyCutout::MeasuringOn(f);
  bounds = f.bounds;
  if (auto* block = renderer.effectDefines.BlockAs<StippleCutoutBlock>(kStippleTransparencyCutout)) {
    for (int i = 0; i < 4; ++i) {
      block->posDepthVisibility[i] = output[static_cast<size_t>(i)];
      block->startRangeMinAlpha[i] = output[static_cast<size_t>(i) + 4];
    }
  }
  return f.hasEntity;
}

void ClientCanopyCutout::MeasureAfterScene(SceneRenderer& renderer, const Matrix& viewProjection) {
  if (!measuring || !querySet || renderer.renderContext == nullptr || renderer.forwardTarget == nullptr) return;
  RenderContext& context = *renderer.renderContext;
  // One record measures the whole character.
  if (querySet->records.empty()) querySet->AddRecord(context);
  if (box == nullptr) box = std::make_shared<OcclusionBoxDraw>();
  // The scene's depth: the G-buffer's when the scene is lit deferred, else
  // the forward target's.
  const std::shared_ptr<RenderTarget>& depth = renderer.gbufferTarget ? renderer.gbufferTarget : renderer.forwardTarget;
  OcclusionBoxDraw::Measure(context, *querySet->records.front(), OcclusionBoxDraw::Box(box, depth, bounds, viewProjection));
  queriesIssued += 1;
}


SceneRenderer* ClientRenderer(const TickSubsystems& subsystems) {
  auto* holder = subsystems.renderer.get();
  return holder != nullptr ? holder->renderer.get() : nullptr;
}

void FollowInterfaceScale(const TickSubsystems& subsystems, ClientMembers* members, const ClientRendering& rendering) {
  const SceneRenderer* scene = ClientRenderer(subsystems);
  if (scene == nullptr) return;
  const InterfaceScaleController& scale = scene->interfaceScale;
  if (members != nullptr && members->clientObject) members->clientObject->interfaceTransform.scale = scale.scale;
  Renderer2D* drawing = rendering.interface2D ? rendering.interface2D->Renderer() : nullptr;
  if (drawing == nullptr || drawing->Owner().viewport.scale == scale.inverseScale) return;
  drawing->Owner().viewport.scale = scale.inverseScale;
  // A fitted rectangle's factor is relative to the scale: fit it again.
  int32_t x = 0, y = 0, w = 0, h = 0;
  drawing->GetFitRect(x, y, w, h);
  if (w > 0 && h > 0) {
    drawing->SetFitRect(x, y, w, h);
  } else {
    drawing->UpdateViewport(true);
  }
}

bool ClientApplication::CreateRenderer() {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = MainContext();
  if (device == nullptr || main == nullptr) return false;
  // 24. A previous renderer goes (writing its preload list) before the new
  // one reads the window.
  if (rendering.materialContext) rendering.materialContext->SetTextureParameters(nullptr);
  subsystems.renderer.reset();
  auto holder = std::make_unique<ClientSceneRenderer>(SceneRendererParts{
      *this, clientMembers, rendering, clientSettings, signInSession, runOptions, ClientWorkersOf(subsystems),
      ClientModelFilesOf(ClientAssetParts{subsystems, cacheUpdate})});
  SceneRendererSetup setup;
  setup.renderContext = main;
  setup.archiveSet = rendering.materialContext ? rendering.materialContext->Archives() : nullptr;
  setup.cache = cacheUpdate.cacheManager.get();
  for (int i = 0; i < 7; ++i)
    setup.archives[i] = cacheUpdate.cacheManager ? cacheUpdate.cacheManager->Archive(kRendererArchives[i]) : nullptr;
  setup.host = holder.get();
  setup.buildTime = static_cast<uint64_t>(GetBuildDate());
  setup.hardwareThreads = std::thread::hardware_concurrency();
  holder->renderer = std::make_unique<SceneRenderer>(setup);
  SceneRenderer& renderer = *holder->renderer;
  // A renderer made after the interface-size setting was applied takes it
  // up with its first tick.
  if (rendering.frameRenderer)
    renderer.interfaceScale.pendingPercent = rendering.frameRenderer->InterfaceScalePercent();
  holder->particles = std::make_unique<ClientParticles>(cacheUpdate.cacheManager.get(), rendering, renderer);
  subsystems.renderer = std::move(holder);
  // Model builds wait for the renderer's texture parameters, which its tick loads.
  if (rendering.materialContext) rendering.materialContext->SetTextureParameters(&renderer.textureParams);
  // Viewport maps are textures of the client's texture manager.
  if (auto* viewportMaps = renderer.effectDefines.BlockAs<ViewportMapBlock>(kViewportmap)) {
    viewportMaps->cache.textures = rendering.materialContext ? &rendering.materialContext->Textures() : nullptr;
  }
  // Textured ground samples the material atlas through the TEXTURE_ATLAS
  // define; each ground object asks for it only while the Texturing setting
  // requests TEXTURE_ALBEDO_GLOBAL, so the define itself stays on.
  renderer.effectDefines.Set(kTextureAtlas, true);
  // 25, 26. The "ShaderManager" table lives in the cache folder; without a
  // known folder there is no store (never one relative to the working folder).
  std::shared_ptr<FileSystemSqlStore> store;
  if (!StoreFolderHost::CurrentCacheFolder().empty()) {
    const std::string title = cacheUpdate.startupRecord ? cacheUpdate.startupRecord->game->Title : std::string();
    store = FileSystemSqlStore::Acquire(RendererProgramCache::kStoreName, FolderKind::Cache, title, false);
  }
  const bool ready = renderer.SetUp(std::move(store));
  // 27 to 29. The renderer stays installed after a failure; the boot decides,
  // and the user is told nothing here: only a debug run hears of it.
  if (!ready) {
    Log(LogLevel::kDebug, log_tag::kClient,
        "scene renderer: its built-in objects, scene targets or post chain could not be made");
    return false;
  }
  ReportBootProgress(15.0f);
  if (QuitRequested()) return false;
  // 30. The swap interval follows the settings once they exist (ApplySwapInterval).
  // 34.
  ReportBootProgress(16.0f);
  return !QuitRequested();
}

}  // namespace hlx
