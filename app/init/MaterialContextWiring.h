// ClientMaterialContext: the client's material tables and texture manager,
// the part of the scene renderer that model builds need, and
// ApplyClientMaterials, which hands them to the model contexts of the
// client's model owners.
//
// The context decodes the material table from the material archive once it
// is local (SceneMaterialTable), and the texture parameters from theirs
// (TextureParamTable), gives the texture manager the material
// definitions and the texture archives, and then serves material texture
// sets to model builds on any thread (TextureManagerMaterialSets). Every
// tick, before the asset pool finishes its requests, Tick leases the
// materials the workers asked for and services the atlases. ApplyTo points
// a ModelContext at the loaded table and the sets; while the archive is
// declared but its table not loaded yet, it holds model builds back, so no
// model is built with the default materials and left without its textures.
//
// Ownership: owned by the application (made with the render device at boot
// stage 16, destroyed after the client init's objects and the asset workers,
// before the render device). The table and the texture manager outlive the
// sets, and the sets outlive every model owner that ApplyTo reached. Bounds:
// the table's (SceneMaterialTable::kMaxMaterials) and the sets' queue
// (TextureManagerMaterialSets::kMaxWanted). Threads: everything here on the
// main thread, which holds the GL context the atlases use; workers reach
// only the sets, through the model build.
#pragma once

#include <cstdint>
#include <memory>

#include "cache/ArchiveSet.h"
#include "model/build/TextureManagerMaterialSets.h"
#include "render/texman/TextureManager.h"
#include "renderer/core/SceneMaterialTable.h"
#include "renderer/core/TextureParamTable.h"

namespace hlx {

class CacheManager;
class ClientApplication;
struct ModelContext;

class ClientMaterialContext {
 public:
  static constexpr uint32_t kDdsTextureArchive = 52;
  static constexpr uint32_t kKtxTextureArchive = 55;
  static constexpr uint32_t kUncompressedTextureArchive = 54;
  static constexpr uint32_t kImageArchive = 8;

  // Main thread; the cache manager (may be null) outlives the context.
  explicit ClientMaterialContext(CacheManager* cache);
  ~ClientMaterialContext();
  ClientMaterialContext(const ClientMaterialContext&) = delete;
  ClientMaterialContext& operator=(const ClientMaterialContext&) = delete;

  // Once per tick: loads the table while it is missing, then leases what
  // the workers asked for and services the texture manager.
  void Tick();
  // Points `context` at the loaded table and the sets; holds its builds
  // while the table is still to come.
  void ApplyTo(ModelContext& context) const;

  bool Loaded() const { return table_.Loaded(); }
  // An archive of the two tables is declared and its table not loaded yet.
  bool Waiting() const;
  const SceneMaterialTable& Table() const { return table_; }
  const TextureParamTable& TextureParameters() const { return textureParams_; }
  TextureManager& Textures() { return textures_; }
  TextureManagerMaterialSets* Sets() { return sets_.get(); }
  // The client's archive set over the cache manager (the scene renderer's too).
  ArchiveSet* Archives() { return archives_.get(); }

 private:
  CacheManager* cache_;
  std::unique_ptr<ArchiveSet> archives_;
  SceneMaterialTable table_;
  TextureParamTable textureParams_;
  TextureManager textures_;  // reads table_'s definitions
  std::unique_ptr<TextureManagerMaterialSets> sets_;  // leases from textures_; made with the table
};

// Once per tick, main thread: the model contexts of the client's model
// owners (characters, NPCs, effects, locations, ground items, the
// interfaces' item and character models) get the material context.
void ApplyClientMaterials(ClientApplication& app);

}  // namespace hlx
