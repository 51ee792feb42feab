#include "app/boot/BootSubsystems.h"

#include "app/ClientApplication.h"
#include "app/ClientConsole.h"
#include "app/SystemInfo.h"
#include "app/boot/FrameRenderer.h"
#include "app/client/ItemContainerStore.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/audio/SoundWiring.h"
#include "app/init/definitions/ValueTypeTable.h"
#include "app/init/world/WorldWiring.h"
#include "app/tick/DefinitionTicker.h"
#include "app/tick/Interface2D.h"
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
  AssetPoolTicker(CacheManager& cache, const ClientApplication& app, int32_t threads)
      : archives_(cache), app_(app), pool_(&archives_, this, threads), release_(pool_) {}
  void PumpMainThread() override {
    release_.Flush();
    pool_.Update();
  }
  AssetWorkerPool& Pool() { return pool_; }
  AssetWorkerPool* WorkerPool() override { return &pool_; }
  ArchiveSet* Archives() override { return &archives_; }
  bool DefinitionsReady() const override {
    const DefinitionManager* definitions = app_.DefinitionManagerOrNull();
    return definitions != nullptr && definitions->Ready();
  }

 private:
  ArchiveSet archives_;
  const ClientApplication& app_;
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
  if (!app_.subsystems.definitions) app_.subsystems.definitions = std::make_unique<DefinitionTicker>(cache);
  // The value types that scripts and definition parameters name and the
  // attribute kinds of the definition decoders, built once, then the script machine's variable domains (their stores come with the
  // client init).
  RegisterValueTypes();
  RegisterAttributeKinds();
  app_.variableDomains.RegisterAll();
  return BootStep::kDone;
}

BootStep ClientSubsystems::MakeAssetWorkerPool(CacheManager& cache) {
  // A previous pool stops (its workers joined, its lists released) before the new one starts.
  app_.subsystems.assets.reset();
  app_.subsystems.assets = std::make_unique<AssetPoolTicker>(cache, app_, AssetWorkerPool::kDefaultThreadCount);
  return BootStep::kDone;
}

BootStep ClientSubsystems::SetUpSceneRenderer() {
  // The frame needs the render device and its main context, which the
  // application made with its window; the scene renderer is still to come.
  // Its current world is the client's world update, once the client init made it.
  // Its camera is the camera system's active controller. Its render
  // features are the scene renderer's defines, once the renderer exists.
  app_.rendering.frameRenderer = std::make_unique<FrameRenderer>(
      app_.GetWindow(),
      [&app = app_]() -> World* {
        ClientMembers* members = app.clientMembers.get();
        return members != nullptr && members->world ? members->world->Get() : nullptr;
      },
      [&app = app_]() -> CameraController* {
        ClientMembers* members = app.clientMembers.get();
        return members != nullptr && members->cameraSystem ? &members->cameraSystem->Active() : nullptr;
      },
      [&app = app_]() -> SettingsMusic* { return app.sound ? &app.sound->music : nullptr; },
      [&app = app_]() -> SceneRenderer* { return ClientRenderer(app); });
  // A texture setting re-applies the samplers of the client's texture manager.
  app_.rendering.frameRenderer->textureSource = [&app = app_]() -> TextureManager* {
    return app.rendering.materialContext ? &app.rendering.materialContext->Textures() : nullptr;
  };
  // Texturing switched on or off rebuilds the client's NPC models.
  app_.rendering.frameRenderer->entitySource = [&app = app_]() -> ClientEntities* {
    return app.clientMembers ? app.clientMembers->entities.get() : nullptr;
  };
  // The world scene's fog is the renderer's main scene view's.
  app_.rendering.frameRenderer->sceneViewTarget = [&app = app_]() -> SceneView* {
    auto* holder = app.subsystems.renderer.get();
    return holder != nullptr ? holder->sceneView.get() : nullptr;
  };
  // The interface-size setting reaches the renderer's interface scale.
  app_.rendering.frameRenderer->interfaceScaleTarget = [&app = app_]() -> InterfaceScaleController* {
    SceneRenderer* renderer = ClientRenderer(app);
    return renderer != nullptr ? &renderer->interfaceScale : nullptr;
  };
  // The materials and texture manager the model builds read; a boot that
  // runs again keeps the loaded table.
  if (!app_.rendering.materialContext)
    app_.rendering.materialContext = std::make_unique<ClientMaterialContext>(app_.cacheUpdate.cacheManager.get());
  // The scene renderer over the main context; without one (no render
  // device) the frame keeps drawing through the main context alone. A
  // renderer that could not make its GPU objects leaves the boot going on
  // the loading frame; a quit meanwhile stops it.
  if (app_.MainContext() != nullptr && !app_.CreateRenderer() && app_.QuitRequested()) return BootStep::kFail;
  return BootStep::kDone;
}

GraphicsHost* ClientSubsystems::SettingsHost() { return app_.rendering.frameRenderer.get(); }

RenderFeatureSet* ClientSubsystems::RenderPasses() { return app_.rendering.frameRenderer.get(); }

bool TextSpriteLookup(ClientApplication& app, int32_t set, int32_t index, std::shared_ptr<TextureFrame>& out) {
  std::shared_ptr<SpriteSheet> sheet;
  const InlineImage* image =
      app.rendering.interface2D ? app.rendering.interface2D->SpriteSetEntry(set, index, sheet) : nullptr;
  if (image == nullptr) return false;
  out = image->handle;
  return true;
}

BootStep ClientSubsystems::MakeGpuObjectCache(CacheManager& cache) {
  // The keyed GPU-object cache of the sprites, over the sprite archive (a
  // client without its 2-D drawing yet makes it with its first Prepare).
  if (app_.rendering.interface2D)
    app_.rendering.interface2D->Sprites().SetArchive(&cache, cache.Archive(Interface2D::kSpriteArchive));
  // The markup's "sprite=set,index" tags (menu entries, item keywords,
  // mouse-over texts) draw the images of the application's sprite sets.
  SetSpriteLookup([&app = app_](int32_t set, int32_t index, std::shared_ptr<TextureFrame>& out) {
    return TextSpriteLookup(app, set, index, out);
  });
  return BootStep::kDone;
}

BootStep ClientSubsystems::PrepareWorld(CacheManager&) {
  // 1. The render features every world program starts from; the graphics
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
  // Steps 3 and 5 to 6; the world view waits for the scene renderer.
  app_.itemContainers.reset();
  app_.itemContainers = std::make_unique<ItemContainerStore>(app_.DefinitionManagerOrNull());
  auto record = std::make_unique<ClientSystemRecord>();
  if (const SystemInfo* machine = SystemInfo::Get()) record->machine = *machine;
  if (const RenderContext* main = app_.MainContext()) {
    record->glRenderer = main->GlRenderer();
    record->glVersion = main->GlVersion();
  }
  app_.systemRecord = std::move(record);
  return BootStep::kDone;
}

BootStep ClientSubsystems::InitClient() {
  app_.InitClient();
  return BootStep::kDone;
}

BootStep ClientSubsystems::MakeSoundManager(CacheManager& cache, GraphicsSettings&) {
  MakeClientSound({app_.sound, app_.subsystems, app_.cacheUpdate, app_.clientSettings, app_.runOptions}, cache);
  return BootStep::kDone;
}

SettingCallbackTargets* ClientSubsystems::SettingTargets() { return app_.rendering.frameRenderer.get(); }

BootStep ClientSubsystems::SetUpDeveloperConsole() {
  return CreateDeveloperTools(app_) ? BootStep::kDone : BootStep::kFail;
}

const char* ClientSubsystems::Missing(int32_t stage) const {
  switch (stage) {
    // The render device keeps no VSync option of its own: the swap interval
    // follows the graphics settings' "VSync" value once they are read.
    case 16: return "the render device's VSync option (the \"VSync\" setting sets the swap interval)";
    // The settings and their callbacks act on the frame renderer of stage 16.
    case 19:
    case 22:
      return app_.rendering.frameRenderer ? nullptr : "the frame renderer";
    default: return nullptr;
  }
}

}  // namespace hlx
