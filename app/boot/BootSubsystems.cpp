#include "app/boot/BootSubsystems.h"

#include <string_view>

#include "app/Application.h"
#include "app/SystemInfo.h"
#include "app/boot/FrameRenderer.h"
#include "app/client/ItemContainerStore.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/audio/SoundWiring.h"
#include "app/init/definitions/ValueTypeTable.h"
#include "app/init/scripts/VariableDomains.h"
#include "app/init/world/WorldWiring.h"
#include "app/parts/CacheUpdate.h"
#include "app/parts/Rendering.h"
#include "app/parts/RunOptions.h"
#include "app/parts/Settings.h"
#include "app/tick/DefinitionTicker.h"
#include "app/tick/Interface2D.h"
#include "app/tick/TickSubsystems.h"
#include "assets/pool/AssetWorkerPool.h"
#include "camera/CameraSystem.h"
#include "cache/ArchiveSet.h"
#include "definitions/DefinitionManager.h"
#include "model/jobs/ModelReleaseQueue.h"
#include "lighting/blocks/FeatureIds.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "settings/GraphicsSettings.h"
#include "text/TextMarkup.h"

namespace hlx {
namespace {

// The asset worker pool as the tick pumps it, with the services its
// requests poll: the cache manager's file requests and the definitions.
// Models the main thread releases leave their meshes to the workers.
class AssetPoolTicker final : public TickAssetPool, public AssetDefinitionContext {
 public:
  AssetPoolTicker(CacheManager& cache, const TickSubsystems& subsystems, int32_t threads)
      : archives_(cache), subsystems_(subsystems), pool_(&archives_, this, threads), release_(pool_) {}
  void PumpMainThread() override {
    release_.Flush();
    pool_.Update();
  }
  AssetWorkerPool& Pool() { return pool_; }
  AssetWorkerPool* WorkerPool() override { return &pool_; }
  ArchiveSet* Archives() override { return &archives_; }
  bool DefinitionsReady() const override {
    const DefinitionManager* definitions = subsystems_.DefinitionManagerOrNull();
    return definitions != nullptr && definitions->Ready();
  }

 private:
  ArchiveSet archives_;
  const TickSubsystems& subsystems_;
  AssetWorkerPool pool_;  // stopped and joined right after the queue ends
  ModelReleaseQueue release_;  // declared last: what it holds is freed first, on this thread
};

// The render features the boot enables, in this order.
constexpr int32_t kBootRenderFeatures[] = {
    kGammaCorrectInputs, kLowPrecision, kIrradianceLighting, kAmbientLighting, kDiffuseLighting, kAlbedoLighting,
    kZa7Material, kTextureAlbedoGlobal, kHdrScale, kSunlightDirectLighting, kIrradiance, kSunlightShadows,
    kSunlightShadowsQualityHigh, kTranslucentShadows, kVolumetricScattering, kGlobalEnvironmentmapping, kFogDistance,
    kDiffuseMap, kSpecularLighting, kLightScattering, kSkyboxLightScattering, kPointLighting,
    kPointLightingVertexData, kNormalMap, kTextureAtlas, kTextureForcedFlag, kCompressedNormals, kGuiMipmap,
    kAnimationVertex, kAnimationBillboard, kAnimationColourRgb, kAnimationColourHsl, kViewTransforms,
    kVertexTransforms2d, kVertexColour, kTint, kSkyboxTransition, kSkyboxTextureVisible, kPushToFarplane, kClipPlane,
    kClipPlaneClamp, kModelLod, kWaterParameters, kWaterDiffuseMaps, kWaterNormalMaps, kWaterExtinction,
    kViewportlookupscale, kViewportmap, kCausticsCompute, kCausticsOverwater, kBlurVertical, kReflection,
    kRefraction, kSoftParticles};

}  // namespace

BootStep ClientSubsystems::MakeDefinitionManager(CacheManager& cache, const StartupRecord&) {
  if (!parts_.subsystems.definitions) parts_.subsystems.definitions = std::make_unique<DefinitionTicker>(cache);
  // The value types that scripts and definition parameters name and the
  // attribute kinds of the definition decoders, built once, then the script machine's variable domains (their stores come with the
  // client init).
  RegisterValueTypes();
  RegisterAttributeKinds();
  parts_.variableDomains.RegisterAll();
  return BootStep::kDone;
}

BootStep ClientSubsystems::MakeAssetWorkerPool(CacheManager& cache) {
  // A previous pool stops (its workers joined, its lists released) before the new one starts.
  parts_.subsystems.assets.reset();
  parts_.subsystems.assets =
      std::make_unique<AssetPoolTicker>(cache, parts_.subsystems, AssetWorkerPool::kDefaultThreadCount);
  return BootStep::kDone;
}

BootStep ClientSubsystems::SetUpSceneRenderer() {
  // The frame needs the render device and its main context, which the
  // application made with its window; the scene renderer is still to come.
  // Its current world is the client's world update, once the client init made it.
  // Its camera is the camera system's active controller. Its render
  // features are the scene renderer's defines, once the renderer exists.
  ClientRendering& rendering = parts_.rendering;
  rendering.frameRenderer = std::make_unique<FrameRenderer>(
      parts_.window.get(),
      [&slot = parts_.members]() -> World* {
        ClientMembers* members = slot.get();
        return members != nullptr && members->world ? members->world->Get() : nullptr;
      },
      [&slot = parts_.members]() -> CameraController* {
        ClientMembers* members = slot.get();
        return members != nullptr && members->cameraSystem ? &members->cameraSystem->Active() : nullptr;
      },
      [&sound = parts_.sound]() -> SettingsMusic* { return sound ? &sound->music : nullptr; },
      [&subsystems = parts_.subsystems]() -> SceneRenderer* { return ClientRenderer(subsystems); });
  // A texture setting re-applies the samplers of the client's texture manager.
  rendering.frameRenderer->textureSource = [&rendering]() -> TextureManager* {
    return rendering.materialContext ? &rendering.materialContext->Textures() : nullptr;
  };
  // Texturing switched on or off rebuilds the client's NPC models.
  rendering.frameRenderer->entitySource = [&slot = parts_.members]() -> ClientEntities* {
    return slot ? slot->entities.get() : nullptr;
  };
  // The world scene's fog is the renderer's main scene view's.
  rendering.frameRenderer->sceneViewTarget = [&subsystems = parts_.subsystems]() -> SceneView* {
    auto* holder = subsystems.renderer.get();
    return holder != nullptr ? holder->CurrentSceneView() : nullptr;
  };
  // The interface-size setting reaches the renderer's interface scale.
  rendering.frameRenderer->interfaceScaleTarget = [&subsystems = parts_.subsystems]() -> InterfaceScaleController* {
    SceneRenderer* renderer = ClientRenderer(subsystems);
    return renderer != nullptr ? &renderer->interfaceScale : nullptr;
  };
  // The materials and texture manager the model builds read; a boot that
  // runs again keeps the loaded table.
  if (!rendering.materialContext)
    rendering.materialContext = std::make_unique<ClientMaterialContext>(parts_.cache.cacheManager.get());
  // The scene renderer over the main context; without one (no render
  // device) the frame keeps drawing through the main context alone. A
  // renderer that could not make its GPU objects leaves the boot going on
  // the loading frame; a quit meanwhile stops it.
  if (Application::MainContext() != nullptr && !host_.CreateRenderer() && host_.QuitRequested()) return BootStep::kFail;
  return BootStep::kDone;
}

GraphicsHost* ClientSubsystems::SettingsHost() { return parts_.rendering.frameRenderer.get(); }

RenderFeatureSet* ClientSubsystems::RenderPasses() { return parts_.rendering.frameRenderer.get(); }

bool TextSpriteLookup(const ClientRendering& rendering, int32_t set, int32_t index,
                      std::shared_ptr<TextureFrame>& out) {
  std::shared_ptr<SpriteSheet> sheet;
  const InlineImage* image =
      rendering.interface2D ? rendering.interface2D->SpriteSetEntry(set, index, sheet) : nullptr;
  if (image == nullptr) return false;
  out = image->handle;
  return true;
}

BootStep ClientSubsystems::MakeGpuObjectCache(CacheManager& cache) {
  // The keyed GPU-object cache of the sprites, over the sprite archive (a
  // client without its 2-D drawing yet makes it with its first Prepare).
  if (parts_.rendering.interface2D)
    parts_.rendering.interface2D->Sprites().SetArchive(&cache, cache.Archive(Interface2D::kSpriteArchive));
  // The markup's "sprite=set,index" tags (menu entries, item keywords,
  // mouse-over texts) draw the images of the application's sprite sets.
  SetSpriteLookup([&rendering = parts_.rendering](int32_t set, int32_t index, std::shared_ptr<TextureFrame>& out) {
    return TextSpriteLookup(rendering, set, index, out);
  });
  return BootStep::kDone;
}

BootStep ClientSubsystems::PrepareWorld(CacheManager&) {
  // The render features every world program starts from; the graphics
  // settings made next switch theirs from here. Each takes only where its
  // block accepts the device; model level of detail is left out on one
  // GPU vendor's drivers.
  if (RenderFeatureSet* features = RenderPasses()) {
    const RenderDevice* device = RenderDevice::Get();
    const bool modelLod = device == nullptr || device->capabilities.vendor != kGpuVendorArm;
    for (const int32_t feature : kBootRenderFeatures) {
      if (feature != kModelLod || modelLod) features->Enable(feature);
    }
  }
  // The item containers and the system record; the world view waits for the scene renderer.
  parts_.itemContainers.reset();
  parts_.itemContainers = std::make_unique<ItemContainerStore>(parts_.subsystems.DefinitionManagerOrNull());
  auto record = std::make_unique<ClientSystemRecord>();
  if (const SystemInfo* machine = SystemInfo::Get()) record->machine = *machine;
  if (const RenderContext* main = Application::MainContext()) {
    record->glRenderer = main->GlRenderer();
    record->glVersion = main->GlVersion();
  }
  parts_.systemRecord = std::move(record);
  return BootStep::kDone;
}

BootStep ClientSubsystems::InitClient() {
  host_.InitClient();
  return BootStep::kDone;
}

BootStep ClientSubsystems::MakeSoundManager(CacheManager& cache, GraphicsSettings&) {
  MakeClientSound({parts_.sound, parts_.subsystems, parts_.cache, parts_.settings, parts_.runOptions}, cache);
  return BootStep::kDone;
}

SettingCallbackTargets* ClientSubsystems::SettingTargets() { return parts_.rendering.frameRenderer.get(); }

BootStep ClientSubsystems::SetUpDeveloperConsole() {
  return host_.CreateDeveloperTools() ? BootStep::kDone : BootStep::kFail;
}

const char* ClientSubsystems::Missing(const char* stage) const {
  const std::string_view name = stage != nullptr ? stage : "";
  // The render device keeps no VSync option of its own: the swap interval
  // follows the graphics settings' "VSync" value once they are read.
  if (name == "renderer") return "the render device's VSync option (the \"VSync\" setting sets the swap interval)";
  // The settings and their callbacks act on the frame renderer of the renderer stage.
  if (name == "graphics settings" || name == "setting callbacks") {
    return parts_.rendering.frameRenderer ? nullptr : "the frame renderer";
  }
  return nullptr;
}

}  // namespace hlx
