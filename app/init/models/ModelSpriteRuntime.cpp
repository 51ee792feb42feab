/*
 * Answers the interface's model components with models, clocks and entities, and keeps the icon
 * renderer and its preload pass matched to the frame's render objects. Prepare runs first in a
 * frame, because ItemIcons and Preload do nothing until it has succeeded. The sources and the icon
 * path read one shared set of item models, which BindItems binds together with the character and
 * appearance models. Model requests answer with a status, and a pending one is to be asked again
 * later.
 */
#include "app/init/models/ModelSpriteRuntime.h"

#include <cmath>

#include "app/FrameClock.h"
#include "app/client/ItemContainerStore.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/tick/Interface2D.h"
#include "definitions/types/ItemDefinition.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"
#include "cache/CacheManager.h"
#include "core/math/InterfaceScale.h"
#include "render/gl/RenderContext.h"
#include "renderer/core/SceneRenderer.h"
#include "text/Renderer2D.h"

namespace hlx {

namespace {
constexpr uint64_t kModelSpriteTickNs = 20000000;  // one game tick
}  // namespace

int32_t ClientModelSources::AnimationTick() {
  // Integer division counts whole ticks: a frame time of 50,000,000 ns is tick 2.
  return static_cast<int32_t>(GetFrameClock().frameTimeNs / kModelSpriteTickNs);
}

uint64_t ClientModelSources::AnimationClockNs() { return GetFrameClock().frameTimeNs; }

ModelComponentSources::ClockFunction ClientModelSources::AnimationClock() {
  // The function captures nothing, so it does not depend on this object's lifetime, and it reads
  // the clock at each call.
  return [] { return GetFrameClock().frameTimeNs; };
}

const AssetStatus& ClientModelSources::GetModelFile(int32_t id, std::vector<uint8_t>& bytes) {
  const ArchiveInfo* info = cache_ != nullptr ? cache_->Archive(kModelFileArchiveId) : nullptr;
  // A missing archive entry is tested before the id, so even a negative id stays pending until the
  // archive is known.
  if (info == nullptr) return kAssetPending;
  if (id < 0) return kAssetFailed;
  SharedByteArray file;
  const AssetStatus& status = cache_->RequestFile(file, *info, id, 0, info->EffectivePriority(), false, false, false);
  if (!IsDone(status)) return status;
  if (!file) return kAssetFailed;
  bytes.assign(file->Data(), file->Data() + file->Capacity());
  return kAssetDone;
}

const AssetStatus& ClientModelSources::GetItemModel(int32_t itemId, int32_t count, bool, int32_t& usedId,
                                                    SharedRef<RenderModel>& model) {
  // Set before any early return, so the caller has an id on failure too; a found definition then
  // replaces it with its own, which may be a count variant's.
  usedId = itemId;
  if (items_ == nullptr) return kAssetFailed;
  DefinitionRef<ItemDefinition> item;
  const AssetStatus& status = items_->Definition(itemId, count, item);
  if (!IsDone(status)) return status;
  usedId = item->Id();
  return items_->Model(*item, model);
}

// Without a bound material context builds go ahead; only a bound one that is waiting holds them
// back.
bool ClientModelSources::ModelBuildAllowed() { return materials == nullptr || !materials->Waiting(); }

const MaterialTable* ClientModelSources::Materials() {
  return materials != nullptr && materials->Loaded() ? &materials->Table().Entries() : nullptr;
}

bool ClientModelSources::ContainerEntryExists(int32_t id) {
  return containers != nullptr && containers->Find(id, 0) != nullptr;
}

const AssetStatus& ClientModelSources::GetDefinitionModel(int32_t listIndex, int32_t id,
                                                          SharedRef<RenderModel>& model) {
  if (characters_ == nullptr) return kAssetFailed;
  return characters_->Model(listIndex, id, model);
}

PlayerActor* ClientModelSources::EntityActor(int32_t id, bool& local) {
  local = false;
  if (players == nullptr) return nullptr;
  int32_t index = id;
  // With a local index of 5, ids -1 and 5 both find player 5 as local; with no local player, -1
  // stays -1 and finds nobody.
  if (id == -1) {
    index = localPlayerIndex;
  } else if (id < -1) {
    return nullptr;  // the client's entity list has no lookup of its own
  }
  if (index < 0) return nullptr;
  local = index == localPlayerIndex;
  // The raw pointer keeps no reference of its own, so it is for use within the call and not for
  // storing.
  PlayerActor* actor = players->Find(index).get();
  if (actor == nullptr || actor->updates.appearanceBytes.empty()) return nullptr;
  return actor;
}

const ModelComponentEntity& ClientModelSources::FindEntity(int32_t id) {
  // One record serves all calls: the next FindEntity overwrites what this one returned, and the
  // resets keep an earlier entity's values from showing through.
  ModelComponentEntity& entity = found_;
  entity.exists = false;
  entity.localPlayer = false;
  entity.appearance.clear();
  entity.baseSerial = -1;
  entity.appearanceVersion = 0;
  bool local = false;
  PlayerActor* actor = EntityActor(id, local);
  if (actor == nullptr) return entity;
  entity.exists = true;
  entity.localPlayer = local;
  entity.appearance = actor->updates.appearanceBytes;
  // Going through uint32_t prevents sign extension: a count of -1 would become 4294967295, not a
  // value with all 64 bits set.
  entity.appearanceVersion = static_cast<uint64_t>(static_cast<uint32_t>(actor->updates.modelRefreshes));
  if (appearances_ != nullptr) {
    SharedRef<RenderModel> base;
    int32_t serial = -1;
    // Only the serial is kept; while the model is pending or failed, baseSerial stays -1.
    if (IsDone(appearances_->Model(actor->updates.look, AppearanceSelection{}, base, serial))) {
      entity.baseSerial = serial;
    }
  }
  return entity;
}

const AssetStatus& ClientModelSources::GetEntityModel(int32_t kind, int32_t id, const int32_t selectors[3],
                                                      SharedRef<RenderModel>& model) {
  bool local = false;
  PlayerActor* actor = EntityActor(id, local);
  if (actor == nullptr || appearances_ == nullptr) return kAssetFailed;
  const PlayerLook& look = actor->updates.look;
  // Kinds other than 7 use the default selection, the same one FindEntity asks for, so its base
  // serial describes this model.
  const AppearanceSelection selection =
      kind == 7 ? AppearanceSelection::OfSelectors(selectors, 3, static_cast<int32_t>(look.kitIds.size()))
                : AppearanceSelection{};
  int32_t serial = -1;
  return appearances_->Model(look, selection, model, serial);
}

ModelSpriteRuntime::ModelSpriteRuntime() {
  // These pointers lead to members of this object, so they hold only while it stays at its
  // address.
  services_.sources = &sources_;
  services_.targets = &targets_;
  services_.drawer = &drawer_;
  services_.view = &view_;
}

ModelComponentServices* ModelSpriteRuntime::Prepare(Interface2D& drawing, RenderContext& context,
                                                    CacheManager* cache, SceneRenderer* scene) {
  // Cleared first, so that a return without a 2-D renderer also turns off icons and preloading for
  // the frame.
  prepared_ = false;
  drawer_.SetRenderer(scene);
  view_.SetRenderer(scene);
  // The components' particles live in the renderer's context, updated by the client's particle pass.
  sources_.particles = scene != nullptr ? &scene->particleContext : nullptr;
  PostProcessChain* chain = scene != nullptr ? &scene->postChain : nullptr;
  Renderer2D* renderer = drawing.Renderer();
  if (renderer == nullptr) return nullptr;
  // sources_ holds a reference to this pointer, so the assignment also redirects its model file
  // requests.
  cache_ = cache;
  services_.context = &context;
  services_.renderer2D = renderer;
  // The scene viewport is the whole window, in the interface's virtual pixels.
  const float scale = drawing.Owner().viewport.scale > 0.0f ? drawing.Owner().viewport.scale : 1.0f;
  services_.scale = scale;
  services_.viewport[0] = 0;
  services_.viewport[1] = 0;
  services_.viewport[2] = ScaleToInterface(scale, context.Width());
  services_.viewport[3] = ScaleToInterface(scale, context.Height());
  // A new context, 2-D renderer (after a device loss) or scene renderer's
  // chain gets a new icon renderer.
  if (icons_ && (iconContext_ != &context || iconRenderer_ != renderer || iconChain_ != chain)) {
    // The order matters: the published pointer is cleared before its renderer goes, and the
    // renderer goes before the pass it was given.
    iconServices_.icons = nullptr;
    icons_.reset();
    outlinePass_.reset();
    // The icons went with the old device: the listed ones are made again.
    if (preloadList != nullptr) preloadList->Restart();
  }
  if (!icons_) {
    iconContext_ = &context;
    iconRenderer_ = renderer;
    iconChain_ = chain;
    // Without a chain the icon renderer gets no pass; once a chain appears, the comparison above
    // sees the change and both are made anew.
    if (chain != nullptr) outlinePass_ = std::make_unique<SpriteOutlinePass>(*chain, scene->postSettings);
    ObjectSpriteServices icons;
    icons.renderer2D = renderer;
    icons.owner2D = &drawing.Owner();
    icons.targets = &targets_;
    icons.drawer = &drawer_;
    icons.textures = &iconStore_;
    icons.view = &view_;
    icons.source = &itemSprites_;
    icons.context = &context;
    icons.postPass = outlinePass_.get();
    icons_ = std::make_unique<ObjectSpriteRenderer>(icons);
    // The preloader may still point at the former icon renderer; Preload makes another when
    // needed.
    preloader_.reset();
    iconServices_.icons = icons_.get();
    iconServices_.items = &itemDefinitions_;
  }
  icons_->SetPreloadList(preloadList);
  services_.postPass = outlinePass_.get();
  prepared_ = true;
  return &services_;
}

void ModelSpriteRuntime::BindItems(DefinitionManager* definitions, ArchiveSet* archives,
                                   const ArchiveInfo* modelArchive, AssetWorkerPool* pool) {
  items_.Bind(definitions, archives, modelArchive, pool);
  characters_.Bind(definitions, archives, modelArchive, pool);
  appearances_.Bind(definitions, archives, modelArchive, pool);
}

ItemIconServices* ModelSpriteRuntime::ItemIcons(int32_t fontId, int32_t language) {
  // icons_ can survive from an earlier frame, so prepared_ must also confirm this frame's Prepare.
  if (!prepared_ || !icons_) return nullptr;
  iconServices_.countFontId = fontId;
  iconServices_.language = language;
  return &iconServices_;
}

void ModelSpriteRuntime::Preload(AssetPreloadList& list) {
  if (!prepared_ || !icons_ || list.Finished()) return;
  if (!preloader_) preloader_ = std::make_unique<IconPreloader>(items_);
  preloader_->icons = icons_.get();
  list.PreloadStep(*preloader_, iconStore_);
  if (list.Finished()) preloader_.reset();
}

SpritePreloader::Fetch IconPreloader::Render(uint64_t key) {
  // Key 33817571 gives item 995 here, outline 1 from bits 18-19 and shadow colour 16 from bits
  // 21-44. Bits 17 and 20 are ignored.
  const int32_t id = static_cast<int32_t>(key & 0x1FFFFu);
  DefinitionRef<ItemDefinition> item;
  const AssetStatus& known = items_.Definition(id, 1, item);
  if (IsFailed(known)) return Fetch::NoObject;
  // A missing icon renderer counts as not ready, not as no object, so the entry is not given up
  // for it.
  if (!IsDone(known) || icons == nullptr) return Fetch::NotReady;
  state_.outlineMode = static_cast<uint8_t>((key >> 18) & 3u);
  state_.useAppearance = false;
  state_.shadowColour = static_cast<uint32_t>((key >> 21) & 0xFFFFFFu);
  bool changed = false;
  const AssetStatus& made = icons->GetSprite(state_, id, 1, nullptr, changed);
  // An icon that cannot be made would hold the pass open for good.
  if (IsFailed(made)) return Fetch::NoObject;
  return IsDone(made) ? Fetch::Ready : Fetch::NotReady;
}

}  // namespace hlx
