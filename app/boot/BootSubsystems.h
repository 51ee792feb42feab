// BootSubsystems: the staged boot's calls into the subsystems that make the
// game client proper -- definitions, asset workers, scene renderer, GPU
// object cache, world preparation, client init, sound manager, setting
// targets and developer console. The boot list calls them in its order;
// each answers whether its stage is done, must wait, or failed.
//
// ClientSubsystems is the client's own answer: each stage makes what its
// subsystems offer in this build -- the definition manager, the asset
// worker pool, the frame renderer (the settings' targets over the render
// device and main context) with the scene renderer, the world preparation's item containers and system record,
// the client init and the setting-change targets -- and names, at debug
// level, the objects it leaves to subsystems still to come (GPU object
// cache, world view, sound manager, developer console). No stage waits.
//
// The application owns the object and binds it, when the boot first runs,
// to the application's parts (BootSubsystemParts: the slots and parts the
// stages fill and read) and to the application as its ClientSubsystemHost
// (the scene renderer, the quit check, the client init and the developer
// console, which the application makes over its whole self). What a call
// makes is owned by the application's members. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace hlx {

class CacheManager;
class GraphicsHost;
class GraphicsSettings;
class ItemContainerStore;
class RenderFeatureSet;
class ScriptVariableDomains;
class SettingCallbackTargets;
class TickDefinitions;
class Window;
struct ClientCacheUpdate;
struct ClientMembers;
struct ClientRendering;
struct ClientRunOptions;
struct ClientSettings;
struct ClientSound;
struct ClientSystemRecord;
struct StartupRecord;
struct TextureFrame;
struct TickSubsystems;

// The markup's resolver of "sprite=set,index" tags, bound at boot: image
// `index` of the 2-D layer's sprite set `set` into `out`; false while the
// layer or the set is not loaded or the index lies outside it.
bool TextSpriteLookup(const ClientRendering& rendering, int32_t set, int32_t index,
                      std::shared_ptr<TextureFrame>& out);

enum class BootStep : uint8_t { kDone, kWait, kFail };

class BootSubsystems {
 public:
  virtual ~BootSubsystems() = default;
  // The definitions stage: the definition manager (policies, value types, variable domains).
  virtual BootStep MakeDefinitionManager(CacheManager& cache, const StartupRecord& record) = 0;
  // The asset workers stage: the asset worker pool, six workers.
  virtual BootStep MakeAssetWorkerPool(CacheManager& cache) = 0;
  // The renderer stage: the scene renderer; kFail stops the boot.
  virtual BootStep SetUpSceneRenderer() = 0;
  // The renderer as the graphics settings see it; null until the renderer stage is done.
  virtual GraphicsHost* SettingsHost() = 0;
  virtual RenderFeatureSet* RenderPasses() = 0;
  // The sprite cache stage: the GPU object cache, the sprite reference and the markup's
  // sprite lookup.
  virtual BootStep MakeGpuObjectCache(CacheManager& cache) = 0;
  // The world preparation stage: render passes, world view, item containers, the two-record list.
  virtual BootStep PrepareWorld(CacheManager& cache) = 0;
  // The client init stage.
  virtual BootStep InitClient() = 0;
  // The sound stage: made once; later boots keep the existing manager.
  virtual BootStep MakeSoundManager(CacheManager& cache, GraphicsSettings& settings) = 0;
  // The setting callbacks stage: what the setting-change callbacks act on.
  virtual SettingCallbackTargets* SettingTargets() = 0;
  // The console stage; kFail stops the boot.
  virtual BootStep SetUpDeveloperConsole() = 0;
  // What this build leaves out of a stage that ran, and what the boot waits
  // for at a stage that answered kWait, by the stage's name in the boot list
  // (app/init/ClientStages.h); null when nothing is missing.
  virtual const char* Missing(const char* stage) const = 0;
};

// What the client's stages ask of the application itself: the objects it
// makes over its whole self.
class ClientSubsystemHost {
 public:
  virtual ~ClientSubsystemHost() = default;
  // The scene renderer over the main context; false when its GPU objects
  // could not be made or a quit was asked for.
  virtual bool CreateRenderer() = 0;
  virtual bool QuitRequested() const = 0;
  // The client init's objects.
  virtual void InitClient() = 0;
  // The developer console; false when a quit was asked for.
  virtual bool CreateDeveloperTools() = 0;
};

// The application's parts the stages fill and read. A slot stands for an
// object a stage makes or one made later than the binding.
struct BootSubsystemParts {
  const std::unique_ptr<Window>& window;                // the frame renderer's window
  TickSubsystems& subsystems;                           // definitions, asset workers; the scene renderer
  ScriptVariableDomains& variableDomains;               // registered with the definitions
  ClientRendering& rendering;                           // frame renderer, materials, 2-D layer
  const ClientCacheUpdate& cache;                       // the materials' and the sound's cache
  const std::unique_ptr<ClientMembers>& members;        // the frame's world, camera and NPC models
  std::unique_ptr<ClientSound>& sound;                  // the sound manager; the frame's music
  std::unique_ptr<ItemContainerStore>& itemContainers;  // world preparation
  std::unique_ptr<ClientSystemRecord>& systemRecord;    // world preparation
  const ClientSettings& settings;                       // the sound manager's
  const ClientRunOptions& runOptions;                   // the sound manager's developer line
};

class ClientSubsystems final : public BootSubsystems {
 public:
  ClientSubsystems(ClientSubsystemHost& host, const BootSubsystemParts& parts) : host_(host), parts_(parts) {}
  // Made once; a boot that runs again keeps the manager it has.
  BootStep MakeDefinitionManager(CacheManager& cache, const StartupRecord&) override;
  BootStep MakeAssetWorkerPool(CacheManager& cache) override;
  BootStep SetUpSceneRenderer() override;
  GraphicsHost* SettingsHost() override;
  RenderFeatureSet* RenderPasses() override;
  BootStep MakeGpuObjectCache(CacheManager&) override;
  BootStep PrepareWorld(CacheManager&) override;
  BootStep InitClient() override;
  BootStep MakeSoundManager(CacheManager&, GraphicsSettings&) override;
  SettingCallbackTargets* SettingTargets() override;
  BootStep SetUpDeveloperConsole() override;
  const char* Missing(const char* stage) const override;

 private:
  ClientSubsystemHost& host_;
  BootSubsystemParts parts_;
};

}  // namespace hlx
