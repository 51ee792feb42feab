// Owns: the model sources, item, character and appearance models, render-target pool and sprite pass
// (held by the interface runtime).
// Binds: the cache, render context, 2-D renderer and scene renderer to the model components, each frame.
// Order: made on the interface runtime's first drawn frame, after the client init; goes before the render device.
//
// ModelSpriteRuntime and ClientModelSources: what the running client gives
// its interface model components to get and draw their models -- the model
// files of the cache, a render-target pool for the off-screen renders, the
// model drawer (model components and item icons both through the scene
// renderer's model records), the sprite post pass over the scene renderer's
// chain (the output curve, and the icons' outline and shadow), the view
// whose features each sprite switches on the scene renderer's defines, and
// the client's 2-D renderer with the window as the scene viewport.
//
// Sources: model files (kind 1) come from the cache's model archive; item
// models (kind 4 and shown items) are the item definitions' models built on
// the asset workers (ClientItemModels); the models of kinds 2 and 6 are a
// character definition's two model lists (ClientCharacterModels); kinds 8
// and 9 ask the client's item containers. The entities of kinds 3, 5 and 7
// are the players of the client's player table (the local player for -1),
// whose appearances are built into models by ClientAppearanceModels; the
// table and the local player's index are bound each frame.
//
// Item icons: sprite components showing an item get the icon the object
// sprites render from the item's model (ItemIcons), kept in the icon store
// across frames, with the count text in the interface font.
//
// Preloading: the client's preload list hears of every icon rendered anew
// (not those of the local player's appearance), and Preload renders the
// listed icons of earlier runs again, through an off-screen sprite state, a
// bounded number per frame, pinning them in the icon store. A listed item
// the definitions do not have, or whose icon cannot be made, leaves the list.
//
// Ownership: the interface runtime owns it; it borrows the application's
// cache manager, render context, 2-D renderer and scene renderer for each
// frame. Its render-target pool is a device resource of the render device
// and must go before the device does (the interface runtime is destroyed in
// the shutdown before the render contexts). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/init/models/AppearanceModelWiring.h"
#include "app/init/models/CharacterModelWiring.h"
#include "app/init/models/ItemModelWiring.h"
#include "assets/preload/AssetPreloadList.h"
#include "interface/ItemIconServices.h"
#include "interface/ModelComponentSources.h"
#include "renderer/core/SpriteOutlinePass.h"
#include "renderer/batches/SceneModelSpriteDrawer.h"
#include "model/sprite/SpriteViewState.h"
#include "render/targets/GlobalRTManager.h"

namespace hlx {

class ArchiveSet;
class AssetWorkerPool;
class CacheManager;
class ClientMaterialContext;
class DefinitionManager;
class Interface2D;
class ItemContainerStore;
class PlayerActor;
class PlayerActorTable;
class Renderer2D;
struct ArchiveInfo;
class RenderContext;
class SceneRenderer;

// The group of a model file in the cache: its model id, file 0.
inline constexpr int32_t kModelFileArchiveId = 47;

class ClientModelSources final : public ModelComponentSources {
 public:
  ClientModelSources(CacheManager*& cache, ClientItemModels* items = nullptr,
                     ClientCharacterModels* characters = nullptr, ClientAppearanceModels* appearances = nullptr)
      : cache_(cache), items_(items), characters_(characters), appearances_(appearances) {}
  const AssetStatus& GetModelFile(int32_t id, std::vector<uint8_t>& bytes) override;
  // Builds wait while the client's material table is still to come.
  bool ModelBuildAllowed() override;
  // The client's material table once loaded (null: the defaults).
  const MaterialTable* Materials() override;
  // Kinds 8 and 9: entry id of the client's item containers (flag 0).
  bool ContainerEntryExists(int32_t id) override;
  // Kinds 2 and 6: the body or second model list of a character definition.
  const AssetStatus& GetDefinitionModel(int32_t listIndex, int32_t id, SharedRef<RenderModel>& model) override;
  // The local player's appearance is not passed yet: the plain model.
  const AssetStatus& GetItemModel(int32_t itemId, int32_t count, bool withAppearance, int32_t& usedId,
                                  SharedRef<RenderModel>& model) override;
  // The components' animations: the world's sequences, the asset workers,
  // the game tick of the frame clock (20 ms a tick) and the frame clock,
  // also as the function the players' sample tasks read.
  SequenceAssetSource* Sequences() override { return sequences; }
  AssetWorkerPool* Workers() override { return workers; }
  int32_t AnimationTick() override;
  uint64_t AnimationClockNs() override;
  ClockFunction AnimationClock() override;
  // The scene renderer's particle context (none without a renderer).
  ParticleContext* Particles() override { return particles; }
  // Kinds 3, 5 and 7: the player of index id (-1 the local player). A
  // player without an appearance has nothing to show and counts as absent;
  // the base serial is that of the appearance's full model once built.
  // The answer is kept in the source, so that asking every frame reuses
  // its appearance list.
  const ModelComponentEntity& FindEntity(int32_t id) override;
  // Kinds 3 and 5 the full model of the appearance, kind 7 the model of the
  // body slots its selectors name.
  const AssetStatus& GetEntityModel(int32_t kind, int32_t id, const int32_t selectors[3],
                                    SharedRef<RenderModel>& model) override;

 private:
  PlayerActor* EntityActor(int32_t id, bool& local);

  CacheManager*& cache_;  // the application's, once made
  ClientItemModels* items_;
  ClientCharacterModels* characters_;
  ClientAppearanceModels* appearances_;
  ModelComponentEntity found_;

 public:
  ItemContainerStore* containers = nullptr;  // the application's, bound each frame
  const ClientMaterialContext* materials = nullptr;  // the application's, bound each frame
  SequenceAssetSource* sequences = nullptr;   // the entities', bound each frame
  AssetWorkerPool* workers = nullptr;         // bound each frame
  PlayerActorTable* players = nullptr;       // the application's, bound each frame
  int32_t localPlayerIndex = -1;             // -1 while there is no local player
  ParticleContext* particles = nullptr;      // the scene renderer's, bound each frame
};

// The preload list's off-screen sprite state: renders a listed key's icon.
class IconPreloader final : public SpritePreloader {
 public:
  explicit IconPreloader(ClientItemModels& items) : items_(items) {}
  // The key's item (bits 0-16) with its outline (18-19) and shadow colour
  // (21-44), one of it: NoObject when the item has no definition or its
  // icon failed, Ready once it is in the icon store.
  Fetch Render(uint64_t key) override;

  ObjectSpriteRenderer* icons = nullptr;

 private:
  ClientItemModels& items_;
  ObjectSpriteState state_;
};

class ModelSpriteRuntime {
 public:
  ModelSpriteRuntime();

  // The services for this frame's interface draw; null while the 2-D
  // renderer is not ready. Model components and item icons draw their
  // models through `scene`'s model records and finish them through its
  // post-process chain (null while there is no scene renderer: they wait
  // for it).
  ModelComponentServices* Prepare(Interface2D& drawing, RenderContext& context, CacheManager* cache,
                                  SceneRenderer* scene);
  // The definitions, archives and workers the item and character models and
  // the icons read this frame (each may be null while the boot has not made it).
  void BindItems(DefinitionManager* definitions, ArchiveSet* archives, const ArchiveInfo* modelArchive,
                 AssetWorkerPool* pool);
  // The icon services for this frame's interface draw, after Prepare; null
  // while the 2-D renderer is not ready.
  ItemIconServices* ItemIcons(int32_t fontId, int32_t language);
  // The icon renderer of the last Prepare (null before one).
  const ObjectSpriteRenderer* Icons() const { return icons_.get(); }
  // One frame of the preload list's pass, after Prepare (nothing before).
  void Preload(AssetPreloadList& list);
  // The list new icons are recorded in (null: none); bound before Prepare.
  AssetPreloadList* preloadList = nullptr;
  // The store the icons are kept (and pinned) in.
  ObjectSpriteTextures& IconStore() { return iconStore_; }
  // End of the interface draw: targets not asked for age in the pool.
  void EndFrame() { targets_.Sweep(false); }
  // The pool the model components' and icons' targets come from.
  const GlobalRTManager& Targets() const { return targets_; }
  ClientItemModels& Items() { return items_; }
  ClientCharacterModels& Characters() { return characters_; }
  ClientAppearanceModels& Appearances() { return appearances_; }
  ClientModelSources& Sources() { return sources_; }
  // The one drawer model components and item icons draw through.
  const SceneModelSpriteDrawer& Drawer() const { return drawer_; }
  // The view both kinds switch their features and set their lights on.
  const SceneSpriteView& View() const { return view_; }
  // The post pass both kinds of sprite go through (null before a Prepare
  // with a scene renderer).
  const SpriteOutlinePass* PostPass() const { return outlinePass_.get(); }

 private:
  CacheManager* cache_ = nullptr;
  ClientItemModels items_;
  ClientItemDefinitions itemDefinitions_{items_};
  ClientItemSprites itemSprites_{items_};
  ClientCharacterModels characters_;
  ClientAppearanceModels appearances_{&characters_};
  ClientModelSources sources_{cache_, &items_, &characters_, &appearances_};
  GlobalRTManager targets_;
  // Both kinds draw through the scene renderer's model records, with the
  // features their own code switched on its defines through view_.
  SceneModelSpriteDrawer drawer_;
  SceneSpriteView view_;
  ModelComponentServices services_;
  ObjectSpriteTextures iconStore_;
  std::unique_ptr<SpriteOutlinePass> outlinePass_;  // over iconChain_, for icons and components
  std::unique_ptr<ObjectSpriteRenderer> icons_;  // after the pool and the pass: goes first
  ItemIconServices iconServices_;
  std::unique_ptr<IconPreloader> preloader_;  // while the preload pass runs
  const RenderContext* iconContext_ = nullptr;
  const Renderer2D* iconRenderer_ = nullptr;
  const PostProcessChain* iconChain_ = nullptr;
  bool prepared_ = false;
};

}  // namespace hlx
