// Owns: ClientMaterialContext (held by the application): material table, texture manager and sets.
// Binds: the material table and texture sets to every model owner's model context (ApplyClientMaterials).
// Order: made at the boot's renderer stage with the render device, before the renderer; goes after the client init's objects.
//
// ClientMaterialContext: the client's material tables and texture manager,
// the part of the scene renderer that model builds need, and
// ApplyClientMaterials, which hands them to the model contexts of the
// client's model owners.
//
// The context decodes the material table from the material archive once it
// is local (SceneMaterialTable) and reads the scene renderer's texture
// parameters (TextureParamTable, loaded by the renderer's tick), gives the
// texture manager the material
// definitions and the texture archives, and then serves material texture
// sets to model builds on any thread (TextureManagerMaterialSets). Every
// tick, before the asset pool finishes its requests, Tick leases the
// materials the workers asked for and services the atlases. ApplyTo points
// a ModelContext at the loaded table and the sets; while the archive is
// declared but its table not loaded yet, it holds model builds back, so no
// model is built with the default materials and left without its textures.
//
// Ownership: owned by the application (made with the render device at the boot's
// renderer stage, destroyed after the client init's objects and the asset workers,
// before the render device). The table and the texture manager outlive the
// sets, and the sets outlive every model owner that ApplyTo reached. Bounds:
// the table's (SceneMaterialTable::kMaxMaterials) and the sets' queue
// (TextureManagerMaterialSets::kMaxWanted). Threads: everything here on the
// main thread, which holds the GL context the atlases use; workers reach
// only the sets, through the model build.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "cache/ArchiveSet.h"
#include "model/build/TextureManagerMaterialSets.h"
#include "render/texman/TextureManager.h"
#include "renderer/core/SceneMaterialTable.h"
#include "renderer/core/TextureParamTable.h"
#include "world/mapsquare/MapSquareSceneRequest.h"

namespace hlx {

class CacheManager;
class ClientMaterialContext;
struct ClientMembers;
struct ClientRendering;
struct ModelContext;
struct TickSubsystems;

// ClientGroundMaterials: the material context the map squares' scene
// requests read, over the client's material table and texture manager.
// A material record is in use when the table holds a valid entry at its
// index; its texture id is the material id itself, since the material
// atlas keys its slots by material. A plane's textures are one atlas lease
// of the plane's materials (MapSquareAtlasSet), and a material's packed
// index is its settings slot in that atlas (row in the high byte, column
// in the low). The client has no separate texture-material table: it
// answers none, so every descriptor carries only the material's texture id.
// The texture mode is the process-wide texturing mode, the value the
// "Texturing" setting last applied (0, 1 or 2).
//
// While the table is still to come the count is 0 and the requests wait;
// when no table can come (no cache, or the archive absent or unavailable)
// the count is 1, the default record alone, and the ground is built in its
// vertex colours. Main thread (the requests' Poll), like the context.
class ClientGroundMaterials final : public MapSquareMaterialContext {
 public:
  explicit ClientGroundMaterials(ClientMaterialContext& owner) : owner_(owner) {}
  int32_t MaterialCount() const override;
  MapSquareMaterialRecord Material(int32_t index) const override;
  // No texture-material table reaches this client: the material archive
  // holds the material table alone and no other archive or definition kind
  // it reads carries texture records. The count is kNoTextureMaterialTable (said once),
  // so every id takes the default record below.
  static constexpr int32_t kNoTextureMaterialTable = 0;
  int32_t TextureCount() const override;
  // The default texture record: simple, in the default set, no references.
  MapSquareTextureRecord Texture(int32_t) const override { return MapSquareTextureRecord{}; }
  int32_t TextureMode() const override;
  SharedRef<AssetObject> RequestTextures(const std::vector<MapSquareTextureDescriptor>& list) override;
  uint16_t LookupPackedIndex(const AssetObject& set, int32_t textureId) const override;

 private:
  ClientMaterialContext& owner_;
  mutable std::atomic<bool> noTextureTableSaid_{false};
};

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
  // The scene renderer's texture-parameter table, which model builds wait
  // for; null while there is no renderer (then there is none to wait for).
  // The renderer's holder sets it and takes it back before the renderer goes.
  void SetTextureParameters(const TextureParamTable* table) { textureParams_ = table; }
  TextureManager& Textures() { return textures_; }
  TextureManagerMaterialSets* Sets() { return sets_.get(); }
  // The client's archive set over the cache manager (the scene renderer's too).
  ArchiveSet* Archives() { return archives_.get(); }
  // The material context of the map squares' scene requests.
  MapSquareMaterialContext* GroundMaterials() { return &ground_; }

 private:
  CacheManager* cache_;
  std::unique_ptr<ArchiveSet> archives_;
  SceneMaterialTable table_;
  const TextureParamTable* textureParams_ = nullptr;  // the renderer's, not owned
  SpriteFileImageDecoder imageDecoder_;  // the image archive's pictures
  TextureManager textures_;  // reads table_'s definitions
  std::unique_ptr<TextureManagerMaterialSets> sets_;  // leases from textures_; made with the table
  ClientGroundMaterials ground_{*this};
};

// Once per tick, main thread: the model contexts of the client's model
// owners (characters, NPCs, effects, locations, ground items, the
// interfaces' item and character models) get the rendering part's material
// context. The owners are the client init's objects and the tick
// subsystems' scene renderer and interface runtime.
void ApplyClientMaterials(const ClientRendering& rendering, ClientMembers* members, const TickSubsystems& subsystems);

}  // namespace hlx
