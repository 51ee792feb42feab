#include "app/boot/FrameRenderer.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <utility>

#include "app/Window.h"
#include "app/init/world/EntityWiring.h"
#include "camera/CameraController.h"
#include "core/diag/DiagnosticSink.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "renderer/core/InterfaceScaleController.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/SsaoBlurPass.h"
#include "renderer/views/SceneView.h"
#include "scene/mapsquare/MapReadiness.h"
#include "scene/node/SceneNode.h"
#include "world/update/World.h"
#include "render/atlas/MaterialDefinition.h"
#include "render/texman/TextureManager.h"
#include "render/textures/GlTexture.h"

namespace hlx {

bool ControllerSettingsCamera::FollowsViewDistance() const { return controller != nullptr && controller->IsReady(); }

void ControllerSettingsCamera::MarkForRecompute() {
  if (controller != nullptr) controller->InvalidateFarDistance();
}

void ControllerSettingsCamera::SetViewDistance(int distance) {
  // The world's view distance for its index plus the margin: what the
  // controller's far-distance rule gives for the same index.
  if (controller == nullptr) return;
  controller->farDistance = static_cast<double>(distance);
  controller->farDistanceDirty = false;
}

DeviceCapabilities CapabilitiesOfDevice(const GpuCapabilities& gpu, const GpuMemoryInfo& memory) {
  DeviceCapabilities c;
  // The device's level is its shader level: 2 below shading language 1.30,
  // 3 from it on.
  c.featureLevel = gpu.shaderLevel;
  c.performanceTier = memory.videoMemoryClass;
  c.hasAnisotropicFiltering = gpu.hasAnisotropy;
  c.maxColorTextureSamples = gpu.maxColorTextureSamples;
  c.maxDepthTextureSamples = gpu.maxDepthTextureSamples;
  c.hasTextureMultisample = gpu.hasMultisampleTextures;
  c.bloomFormatFlags = (gpu.canRenderR11fG11fB10f ? kBloomFormatR11fG11fB10f : 0u) |
                       (gpu.canRenderRgba16f ? kBloomFormatRgba16f : 0u) |
                       (gpu.canRenderRgba32f ? kBloomFormatRgba32f : 0u);
  c.lightingCapable = kLightingCapableWithoutDetectionRule;
  c.maxTexelOffset = gpu.maxProgramTexelOffset;
  c.gpuVendor = gpu.vendor;
  c.hasTextureBarrier = gpu.hasTextureBarrier;
  c.hasSwapControl = gpu.hasSwapControl;
  c.hasSwapControlTear = gpu.hasSwapControlTear;
  c.canopyCutoutCapable = gpu.hasOcclusionQuery;
  c.hasDepthTexture = gpu.hasDepthTextures;
  c.hasSrgbTextures = gpu.hasSrgbTextures;
  // A software rasteriser samples its textures decoded (BlockCompressedClassFor).
  c.hasBlockCompression = gpu.hasS3tc && !gpu.softwareRasteriser;
  c.hasBlockCompressionSecond = gpu.hasEtc2 && !gpu.softwareRasteriser;
  c.videoMemoryBytes = memory.availableVideoMemoryKb > 0 ? static_cast<uint64_t>(memory.availableVideoMemoryKb) * 1024u
                                                          : kVideoMemoryNotAvailable;
  return c;
}

FrameRenderer::FrameRenderer(Window* window, WorldSource currentWorld, CameraSource activeCamera, MusicSource music,
                             RendererSource sceneRenderer)
    : window_(window),
      currentWorld_(std::move(currentWorld)),
      activeCamera_(std::move(activeCamera)),
      music_(std::move(music)),
      sceneRenderer_(std::move(sceneRenderer)) {
  // What the device detected; without a device nothing is offered.
  const RenderDevice* device = RenderDevice::Get();
  DeviceCapabilities& c = capabilities_;
  if (device == nullptr) {
    c = DeviceCapabilities{};
    c.hasAnisotropicFiltering = c.hasTextureMultisample = c.hasTextureBarrier = false;
    c.hasSwapControl = c.hasSwapControlTear = c.hasDepthTexture = c.hasSrgbTextures = false;
    c.hasBlockCompression = c.hasBlockCompressionSecond = false;
    c.maxColorTextureSamples = c.maxDepthTextureSamples = 1;
    c.featureLevel = 2;  // the legacy level: none of the modern settings
    c.performanceTier = 0;
    c.bloomFormatFlags = 0;
    c.lightingCapable = c.canopyCutoutCapable = false;
    c.videoMemoryBytes = kVideoMemoryNotAvailable;
    return;
  }
  c = CapabilitiesOfDevice(device->capabilities, device->memory);
  // Said once a process: what the detection cannot tell the settings.
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  DiagnosticReport(nullptr, __FILE__, __LINE__,
                   "device capabilities: lighting is taken as capable (the detection has no lighting test)");
  if (c.videoMemoryBytes == kVideoMemoryNotAvailable) {
    DiagnosticReport(nullptr, __FILE__, __LINE__,
                     "device capabilities: available video memory not available (the driver answers neither the "
                     "NVX nor the ATI memory query); texturing's highest level is not chosen automatically");
  }
}

SettingsCamera* FrameRenderer::ActiveCamera() {
  camera_.controller = activeCamera_ ? activeCamera_() : nullptr;
  return camera_.controller != nullptr ? &camera_ : nullptr;
}

bool FrameRenderer::SetMultisampleCount(int samples) {
  if (samples > capabilities_.maxColorTextureSamples) return false;
  multisampleCount_ = samples;
  return true;
}

void FrameRenderer::SetAmbientOcclusionLevel(int level) {
  ambientOcclusionLevel_ = level;
  gAmbientOcclusionMode = level;
}

EffectDefineSet* FrameRenderer::Defines() const {
  SceneRenderer* renderer = Renderer();
  return renderer != nullptr ? &renderer->effectDefines : nullptr;
}

bool FrameRenderer::SupportsShadows() const { return IsSupported(kSunlightShadows); }

bool FrameRenderer::SupportsAmbientOcclusion() const { return IsSupported(kSsao); }

void FrameRenderer::SetShadowPassLevel(int level) {
  shadowPassLevel_ = level;
  if (EffectDefineSet* defines = Defines()) SetShadowQuality(*defines, level);
}

bool FrameRenderer::HasAmbientOcclusionPass() const {
  const SceneRenderer* renderer = Renderer();
  return renderer != nullptr && renderer->ssaoBlurPass != nullptr;
}

bool FrameRenderer::SupportsReflections() const { return IsSupported(kReflection); }

bool FrameRenderer::SupportsPlanarReflections() const { return IsSupported(kRefraction); }

void FrameRenderer::SetPostAntialiasing(bool on) {
  if (SceneRenderer* renderer = Renderer()) renderer->SetPostAntialiasing(on);
}

void FrameRenderer::SetPostAntialiasingQuality(int quality) {
  if (SceneRenderer* renderer = Renderer()) renderer->SetPostAntialiasingQuality(quality);
}

void FrameRenderer::SetBloom(bool on) {
  if (SceneRenderer* renderer = Renderer()) renderer->SetBloom(on);
}

void FrameRenderer::SetDepthOfField(bool on) {
  if (SceneRenderer* renderer = Renderer()) renderer->SetDepthOfField(on);
}

void FrameRenderer::SetFeaturePassLevel(int feature, int level) {
  // The reflection map and the caustics maps are made (or given back) by
  // their blocks for the level.
  if (EffectDefineSet* defines = Defines()) defines->SetLevel(feature, level);
}

bool FrameRenderer::SupportsVolumetricLighting() const { return IsSupported(kVolumetricScattering); }

bool FrameRenderer::IsSupported(int feature) const {
  // The feature's block answers for the device, as it does when the define
  // is first switched on.
  const EffectDefineSet* defines = Defines();
  const UniformBlock* block = defines != nullptr ? defines->Block(feature) : nullptr;
  return block != nullptr && block->IsSupported();
}

bool FrameRenderer::Enable(int feature) {
  Set(feature, true);
  return IsEnabled(feature);
}

void FrameRenderer::Set(int feature, bool on) {
  if (EffectDefineSet* defines = Defines()) defines->Set(feature, on);
}

bool FrameRenderer::IsEnabled(int feature) const {
  const EffectDefineSet* defines = Defines();
  return defines != nullptr && defines->IsRequested(feature);
}

void FrameRenderer::SetVolumetricSamples(int samples) {
  volumetricSamples_ = samples;
  EffectDefineSet* defines = Defines();
  if (auto* block = defines != nullptr ? defines->BlockAs<VolumetricScatteringBlock>(kVolumetricScattering) : nullptr) {
    block->sampleCount = samples;
  }
}

void FrameRenderer::SetVolumetricPassLevel(int level) {
  volumetricPassLevel_ = level;
  if (EffectDefineSet* defines = Defines()) defines->SetLevel(kVolumetricScattering, level);
}

void FrameRenderer::SetBloomParameters(const int (&parameters)[5]) {
  // Kept only: which of the bloom effect's values each of the five numbers
  // stands for is not known, so the effect keeps its own.
  for (int i = 0; i < 5; ++i) bloomParameters_[i] = parameters[i];
}

void FrameRenderer::SetAnisotropy(int anisotropy) {
  anisotropy_ = anisotropy;
  UpdateAnisotropicSamplers(static_cast<float>(anisotropy > 1 ? anisotropy : 1));
}

void FrameRenderer::ReapplySamplers() {
  if (TextureManager* textures = textureSource ? textureSource() : nullptr) textures->ReapplySamplers();
}

void FrameRenderer::SetTexturing(int level, int materialMode, int materialFormat) {
  texturing_[0] = level;
  texturing_[1] = materialMode;
  texturing_[2] = materialFormat;
  // The chosen value is the process-wide texturing mode the material atlases
  // and the material registration read; the change callback that follows
  // builds the atlases again under it.
  SetTexturingMode(level);
}

void FrameRenderer::SetMaterialFlags(bool first, bool second, bool third) {
  hlx::SetMaterialFlags(MaterialFlags{first, second, third});
}

void FrameRenderer::ResetMaterialTextureBookkeeping() {
  TextureManager* textures = textureSource ? textureSource() : nullptr;
  if (textures == nullptr) return;
  textures->ReleaseAtlasStagingBuffers();
  textures->RebuildMaterialAtlases();
}

void FrameRenderer::RebuildTexturedObjects() {
  if (ClientEntities* entities = entitySource ? entitySource() : nullptr) entities->RebuildTexturedModels();
}

void FrameRenderer::LeaveFullScreen() {
  if (window_ != nullptr && window_->GetMode() != Window::kModeWindowed) window_->LeaveFullscreen();
}

FrameRenderer::~FrameRenderer() {
  // Once SDL's video subsystem has ended the arrow is gone with it.
  if (arrow_ != nullptr && SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_FreeCursor(arrow_);
}

void FrameRenderer::UseSystemCursor() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  // The system arrow; the game's own cursors come with the interfaces. It is
  // this renderer's, not the process's: SDL frees every cursor when its
  // video subsystem ends, and a client started after that in the same
  // process would otherwise hand SDL a cursor that is gone and keep no arrow.
  if (arrow_ == nullptr) arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  if (arrow_ != nullptr) SDL_SetCursor(arrow_);
}

void FrameRenderer::SetSwapInterval(int interval) {
  swapInterval_ = interval;
  const RenderDevice* device = RenderDevice::Get();
  if (RenderContext* main = device != nullptr ? device->MainContext() : nullptr) main->SetSwapInterval(interval);
}

SettingsWorldScene* FrameRenderer::CurrentWorldScene() { return CurrentWorld() != nullptr ? &worldScene_ : nullptr; }

SceneView* FrameRenderer::WorldScene::View() const {
  return owner_.sceneViewTarget ? owner_.sceneViewTarget() : nullptr;
}

DistanceFogBlock* FrameRenderer::WorldScene::Fog() const {
  EffectDefineSet* defines = owner_.Defines();
  return defines != nullptr ? defines->BlockAs<DistanceFogBlock>(kFogDistance) : nullptr;
}

bool FrameRenderer::WorldScene::HasFog() const {
  const SceneView* view = View();
  return Fog() != nullptr && view != nullptr && static_cast<bool>(view->environment.applied);
}

float FrameRenderer::WorldScene::FogMaxDistance() const {
  const SceneView* view = View();
  return view != nullptr ? view->environment.appliedRecord.fogEnd : 0.0f;
}

int32_t FrameRenderer::WorldScene::FogDistanceParameter() const {
  const SceneView* view = View();
  return view != nullptr ? view->environment.appliedRecord.fogStart : 0;
}

// The fog's third parameter has no counterpart: this fog block's distances
// are its start and end alone.
void FrameRenderer::WorldScene::SetFog(float end, float start, float) {
  if (DistanceFogBlock* fog = Fog()) fog->distances.Settle({start, end});
}

// No program of the scene renderer reads a brightness offset (nothing says
// what it changes in the drawing), so there is nothing to set; said once.
void FrameRenderer::WorldScene::SetBrightnessOffset(float) {
  if (brightnessSaid_) return;
  brightnessSaid_ = true;
  DiagnosticReport(nullptr, __FILE__, __LINE__, "brightness: no program of the scene renderer reads an offset");
}

SettingsWorld* FrameRenderer::CurrentWorld() { return currentWorld_ ? currentWorld_() : nullptr; }

bool FrameRenderer::WorldScene::RequiredSquaresReady() const {
  return AreRequiredSquaresReady(owner_.currentWorld_ ? owner_.currentWorld_() : nullptr);
}

// The squares the world keeps built around its focus request their scenes
// again; the world's next load steps build them under the new setting.
void FrameRenderer::WorldScene::RebuildVisibleMapSquares() {
  RebuildRequiredSquares(owner_.currentWorld_ ? owner_.currentWorld_() : nullptr);
}

void FrameRenderer::SetInterfaceScale(int percent) {
  interfaceScale_ = percent;
  if (InterfaceScaleController* controller = interfaceScaleTarget ? interfaceScaleTarget() : nullptr) {
    controller->pendingPercent = percent;
  }
}

}  // namespace hlx
