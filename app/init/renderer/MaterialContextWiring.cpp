#include "app/init/renderer/MaterialContextWiring.h"

#include <algorithm>

#include "app/parts/Rendering.h"
#include "app/tick/TickSubsystems.h"
#include "app/init/ClientInit.h"
#include "app/init/models/EffectWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/GroundItemWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "cache/CacheManager.h"
#include "core/diag/DiagnosticSink.h"
#include "model/jobs/ModelBuildRequest.h"
#include "render/atlas/MaterialDefinition.h"

namespace hlx {

ClientMaterialContext::ClientMaterialContext(CacheManager* cache) : cache_(cache) {
  if (cache_ == nullptr) return;
  archives_ = std::make_unique<ArchiveSet>(*cache_);
  TextureArchives textureArchives;
  textureArchives.set = archives_.get();
  textureArchives.dds = cache_->Archive(kDdsTextureArchive);
  textureArchives.ktx = cache_->Archive(kKtxTextureArchive);
  textureArchives.uncompressed = cache_->Archive(kUncompressedTextureArchive);
  textureArchives.images = cache_->Archive(kImageArchive);
  textures_.SetArchives(textureArchives);
  // The encoded-image textures (the post-processing colour remaps) are the
  // image archive's sprite files.
  textures_.SetImageDecoder(&imageDecoder_);
  // The sprite atlas holds the pictures the sprite-set definitions make of
  // their sprites (the hit marks' and bars').
  textures_.ConfigureSprites(0);
}

ClientMaterialContext::~ClientMaterialContext() {
  // The sets' leases go before the atlases they name, and both while the
  // render device that owns their textures is still there.
  sets_.reset();
  textures_.Reset();
}

bool ClientMaterialContext::Waiting() const {
  if (cache_ == nullptr) return false;
  const bool materials = !table_.Loaded() && !table_.Unavailable() && cache_->Archive(kMaterialArchive) != nullptr;
  const bool textures = textureParams_ != nullptr && !textureParams_->Loaded() && !textureParams_->Unavailable() &&
                        cache_->Archive(kTextureParamArchive) != nullptr;
  return materials || textures;
}

void ClientMaterialContext::Tick() {
  // 1. The table, once, as soon as the archive and its records are local.
  if (!table_.Loaded() && cache_ != nullptr && table_.LoadIfReady(*cache_)) {
    textures_.SetMaterialDefinitions(&table_.Definitions());
    sets_ = std::make_unique<TextureManagerMaterialSets>(&textures_, AtlasConfig{}, false);
  }
  // 2. What the workers asked for since the last tick, so the asset pool's
  // finish (after this step) assigns complete sets.
  if (sets_) sets_->Service();
  // 3. The atlases' pending uploads and releases, and the texture caches' sweep.
  textures_.Update();
}

void ClientMaterialContext::ApplyTo(ModelContext& context) const {
  if (table_.Loaded() && sets_) {
    context.materials = &table_.Entries();
    context.materialSets = sets_.get();
  }
  context.rendererHasResource = !Waiting();
}

int32_t ClientGroundMaterials::TextureMode() const { return GetTexturingMode(); }

int32_t ClientGroundMaterials::MaterialCount() const {
  if (owner_.Loaded()) return static_cast<int32_t>(owner_.Table().Count());
  const bool tableToCome = owner_.Archives() != nullptr && !owner_.Table().Unavailable() && owner_.Waiting();
  return tableToCome ? 0 : 1;
}

int32_t ClientGroundMaterials::TextureCount() const {
  if (!noTextureTableSaid_.exchange(true)) {
    DiagnosticReport(nullptr, __FILE__, __LINE__,
                     "ground materials: texture-material table not available (no archive or definition kind the client "
                     "reads describes one); "
                     "each material's texture is its own id with the default texture record");
  }
  return kNoTextureMaterialTable;
}

MapSquareMaterialRecord ClientGroundMaterials::Material(int32_t index) const {
  MapSquareMaterialRecord record;
  if (index < 0 || !owner_.Loaded()) return record;
  const MaterialTable& entries = owner_.Table().Entries();
  if (&ResolveMaterial(entries, index) == &entries.defaultEntry) return record;
  record.inUse = true;
  record.textureId = index;
  return record;
}

SharedRef<AssetObject> ClientGroundMaterials::RequestTextures(const std::vector<MapSquareTextureDescriptor>& list) {
  if (!owner_.Loaded()) return SharedRef<AssetObject>();
  std::vector<int32_t> ids;
  for (const MapSquareTextureDescriptor& d : list) {
    if (d.textureId >= 0 && std::find(ids.begin(), ids.end(), d.textureId) == ids.end()) ids.push_back(d.textureId);
  }
  if (ids.empty()) return SharedRef<AssetObject>();
  // Staged like every model's materials: a slot shows its material's
  // defaults until the material's tiles have gone up and settled.
  SharedRef<MaterialLease> lease = owner_.Textures().AcquireMaterialsById(ids, kAtlasGroupStandard, 0);
  if (!lease || !lease->atlas) return SharedRef<AssetObject>();
  SharedRef<MapSquareAtlasSet> set = MakeShared<MapSquareAtlasSet>();
  if (!set) return SharedRef<AssetObject>();
  set->lease = std::move(lease);
  return SharedRef<AssetObject>(set);
}

uint16_t ClientGroundMaterials::LookupPackedIndex(const AssetObject& set, int32_t textureId) const {
  const auto* atlasSet = dynamic_cast<const MapSquareAtlasSet*>(&set);
  if (atlasSet == nullptr || !atlasSet->lease || !atlasSet->lease->atlas) return 0;
  const MaterialTextureAtlas::Material* m = atlasSet->lease->atlas->FindMaterial(textureId);
  if (m == nullptr || m->slot < 0) return 0;
  // The settings texture is 42 slots wide: row in the high byte, column in the low.
  return static_cast<uint16_t>(((m->slot / 42) << 8) | (m->slot % 42));
}

void ApplyClientMaterials(const ClientRendering& rendering, ClientMembers* members, const TickSubsystems& subsystems) {
  ClientMaterialContext* materials = rendering.materialContext.get();
  if (materials == nullptr) return;
  if (members != nullptr) {
    if (members->entities) {
      if (members->entities->npcDefinitions) materials->ApplyTo(members->entities->npcDefinitions->modelContext);
      if (members->entities->effects) materials->ApplyTo(members->entities->effects->modelContext);
      materials->ApplyTo(members->entities->sceneObjects.destinationModel.context);
      materials->ApplyTo(members->entities->sceneObjects.hints.modelContext);
      materials->ApplyTo(members->entities->sceneObjects.paths.modelContext);
    }
    if (members->world) {
      if (WorldLocationWiring* locations = members->world->Locations()) materials->ApplyTo(locations->entities.modelContext);
    }
    if (members->groundItems) materials->ApplyTo(members->groundItems->Models().Context());
  }
  if (auto* holder = subsystems.renderer.get()) {
    if (holder->skyModels) materials->ApplyTo(holder->skyModels->modelContext);
  }
  if (auto* interfaces = subsystems.interfaces.get()) {
    if (ModelSpriteRuntime* sprites = interfaces->ModelSpriteRuntimeOrNull()) {
      materials->ApplyTo(sprites->Items().Context());
      materials->ApplyTo(sprites->Characters().Context());
    }
  }
}

}  // namespace hlx
