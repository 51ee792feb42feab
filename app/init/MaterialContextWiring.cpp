#include "app/init/MaterialContextWiring.h"

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/EffectWiring.h"
#include "app/init/EntityWiring.h"
#include "app/init/GroundItemWiring.h"
#include "app/init/InterfaceRuntime.h"
#include "app/init/NpcDefinitionWiring.h"
#include "app/init/SceneRendererWiring.h"
#include "app/init/WorldWiring.h"
#include "cache/CacheManager.h"
#include "model/jobs/ModelBuildRequest.h"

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
  const bool textures = !textureParams_.Loaded() && !textureParams_.Unavailable() &&
                        cache_->Archive(kTextureParamArchive) != nullptr;
  return materials || textures;
}

void ClientMaterialContext::Tick() {
  // 1. The table, once, as soon as the archive and its records are local.
  if (!table_.Loaded() && cache_ != nullptr && table_.LoadIfReady(*cache_)) {
    textures_.SetMaterialDefinitions(&table_.Definitions());
    sets_ = std::make_unique<TextureManagerMaterialSets>(&textures_, AtlasConfig{}, false);
  }
  if (!textureParams_.Loaded() && cache_ != nullptr) textureParams_.LoadIfReady(*cache_);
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

void ApplyClientMaterials(ClientApplication& app) {
  const ClientMaterialContext* materials = app.materialContext.get();
  if (materials == nullptr) return;
  if (ClientMembers* members = app.clientMembers.get()) {
    if (members->entities) {
      if (members->entities->npcDefinitions) materials->ApplyTo(members->entities->npcDefinitions->modelContext);
      if (members->entities->effects) materials->ApplyTo(members->entities->effects->modelContext);
    }
    if (members->world) {
      if (WorldLocationWiring* locations = members->world->Locations()) materials->ApplyTo(locations->entities.modelContext);
    }
    if (members->groundItems) materials->ApplyTo(members->groundItems->Models().Context());
  }
  if (auto* holder = dynamic_cast<ClientSceneRenderer*>(app.subsystems.renderer.get())) {
    if (holder->skyModels) materials->ApplyTo(holder->skyModels->modelContext);
  }
  if (auto* interfaces = dynamic_cast<InterfaceRuntime*>(app.subsystems.interfaces.get())) {
    if (ModelSpriteRuntime* sprites = interfaces->ModelSpriteRuntimeOrNull()) {
      materials->ApplyTo(sprites->Items().Context());
      materials->ApplyTo(sprites->Characters().Context());
    }
  }
}

}  // namespace hlx
