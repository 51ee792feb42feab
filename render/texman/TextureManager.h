// TextureManager: texture ids of the game's data turned into GPU textures
// and decoded pixel data, each kept in a least-recently-used cache.
//
// A caller names a texture by its kind, its id (the group of its file in a
// texture archive) and a TextureFormatClass. GetHALTexture answers a GL
// texture (at most kGpuTextureBudget kept), GetTextureData the decoded pixels
// (at most kDataBudgetBytes kept). Neither waits: while the file is not local
// they answer the empty reference and store nothing, so a texture that is
// still downloading changes nothing, every frame, until it arrives.
//
// Releasing GPU textures goes by texture id (every kind and class of an id
// is one texture): an id that has a GPU texture is loaded (its byte in the
// loaded flags is set). Update, once per frame, first flushes the release
// queue (FlushReleases), then services the uploads and queues every id whose
// GPU textures only the cache has held for kSweepFrames frames; the next
// frame's flush releases them, together with the id's decoded data (the
// pixels uploads are made from). An id asked for again between queueing and
// flush is pending: the flush drops it from the queue and it stays loaded.
// An id whose last GPU texture the budget evicts is no longer loaded either.
// Decoded data nobody asked for in kSweepFrames frames is swept by age.
//
// Files come through the cache manager (ArchiveSet) and are decoded through
// the bounded texture-file decoders; pixels reach GL only when the data
// holds every byte the format's level chain needs, so a short file can never
// make GL read past its buffer. Encoded images (kind 2) need the decoder a
// higher layer registers; without one they fail like a missing file.
//
// Ownership: the manager owns its caches; a pointer it returns refers to the
// reference inside the cache entry and stays valid until that entry leaves
// the cache, so a caller keeping a texture beyond the frame copies the
// reference. The archive set and archive records are the caller's and must
// outlive the manager's use of them.
//
// Device resource (category 1): when the GL device goes, the material
// atlases drop both textures and the GPU cache lets go of its textures (each
// released, so a holder of one sees it empty rather than a name the next GL
// context may hand to another object); when the device is back the atlases
// are made again and every tile image and material slot they held is
// written anew, and the cache makes textures again as they are asked for.
//
// Threads: main thread only; the caches take no lock. GL work runs through
// the main render context.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "cache/ArchiveSet.h"
#include "core/containers/KeyedMaps.h"
#include "core/containers/SharedRef.h"
#include "core/image/Image.h"
#include "render/atlas/MaterialTextureAtlas.h"
#include "render/atlas/SpriteAtlas.h"
#include "render/texfiles/TextureFile.h"
#include "render/resources/DeviceResource.h"
#include "render/texman/TextureFormatClass.h"
#include "render/textures/GlTexture.h"

namespace hlx {

// The archives textures are read from; null archives serve nothing.
struct TextureArchives {
  ArchiveSet* set = nullptr;
  const ArchiveInfo* dds = nullptr;           // 52
  const ArchiveInfo* ktx = nullptr;           // 55
  const ArchiveInfo* uncompressed = nullptr;  // 54
  const ArchiveInfo* images = nullptr;        // 8
};

class TextureManager final : public DeviceResource {
 public:
  static constexpr int32_t kDeviceCategory = 1;
  static constexpr uint32_t kDataBudgetBytes = 16777216;
  static constexpr int32_t kGpuTextureBudget = 32;
  static constexpr uint64_t kSweepFrames = 100;
  static constexpr uint64_t kDataBuckets = 161;   // inline bucket room; starts on 157
  static constexpr uint64_t kDataNodes = 160;
  static constexpr uint64_t kGpuBuckets = 33;     // starts on 31 and never grows
  static constexpr uint64_t kGpuNodes = 32;

  using TextureRef = SharedRef<GlTexture>;
  using DataRef = SharedRef<TextureData>;
  using DataCache = LruCache<DataRef, kDataNodes, kDataBuckets>;
  using GpuCache = LruCache<TextureRef, kGpuNodes, kGpuBuckets>;

  TextureManager();
  TextureManager(const TextureManager&) = delete;
  TextureManager& operator=(const TextureManager&) = delete;

  void SetArchives(const TextureArchives& archives) { archives_ = archives; }
  const TextureArchives& Archives() const { return archives_; }
  void SetImageDecoder(EncodedImageDecoder* decoder) { imageDecoder_ = decoder; }
  // The sprite atlas takes the manager as owner, the archive set, the image
  // archive and the decoder (renderer construction and reconfiguration).
  void ConfigureSprites(int64_t nowNanoseconds) {
    spriteAtlas_.Configure(this, archives_.set, archives_.images, imageDecoder_, nowNanoseconds);
  }
  SpriteAtlas& Sprites() { return spriteAtlas_; }

  // Materials: the atlas geometry and the material definitions the scene
  // renderer chose (the table is the caller's and must outlive the manager).
  void SetMaterialAtlasConfig(const MaterialAtlasConfig& config) { atlasConfig_ = config; }
  void SetMaterialDefinitions(const MaterialDefinitionTable* table) { materialDefinitions_ = table; }
  // One record per id (id -1: the missing material), under the current
  // "Texturing" mode; then AcquireMaterials.
  SharedRef<MaterialLease> AcquireMaterialsById(const std::vector<int32_t>& materialIds, const AtlasGroup& group,
                                                uint8_t direct);
  // A lease on an atlas of the group holding every record's material: an
  // atlas that has them all in use, else the first that registers them, else
  // a new one. Empty for an empty list, and when even a new atlas cannot
  // take them (its registration is checked).
  SharedRef<MaterialLease> AcquireMaterials(const std::vector<MaterialRecord>& records, const AtlasGroup& group);
  MaterialRecord MaterialRecordFor(int32_t materialId, uint8_t direct) const;
  // Before a texture setting changes (and for a device release): every
  // atlas drops its staging buffers and both textures; RebuildMaterialAtlases
  // then makes them again under the new setting and uploads every tile again.
  void ReleaseAtlasStagingBuffers();
  void RebuildMaterialAtlases();
  using AtlasEntry = std::pair<int32_t, SharedRef<MaterialTextureAtlas>>;
  const std::vector<AtlasEntry>& MaterialAtlases() const { return atlases_; }

  static uint64_t TextureKey(const TextureKind& kind, uint32_t id, uint32_t flags, bool volume);
  static uint64_t DataKey(const TextureKind& kind, uint32_t id, uint32_t flags);

  // Kind 1 gives a cube map (six faces of the file, in the cube format of
  // the class: Dxt1, Etc2Rgba or RGBA texels); a class whose file holds
  // another format gives the empty reference.
  const TextureRef& GetHALTexture(const TextureKind& kind, uint32_t id, uint32_t flags, int generateMipmaps,
                                  bool volume);
  const DataRef& GetTextureData(const TextureKind& kind, uint32_t id, uint32_t flags);

  // A new cube-map texture of a material's texture 0 (id -1, an id past the
  // table or a record not present: the default record), or the empty
  // reference: no table, a three-texture material, no cube-map flag, a file
  // not ready or not a whole six-face chain. Nothing is cached.
  std::shared_ptr<GlTexture> LoadMaterialCubeMap(int32_t materialId, uint32_t flags, int generateMipmaps);

  // The loaders: Done with `out` filled, Pending while the file is not
  // local, Failed for a missing or malformed file or a kind they do not serve.
  const AssetStatus& LoadUncompressed(TextureData& out, const TextureKind& kind, uint32_t id);
  const AssetStatus& LoadDds(TextureData& out, const TextureKind& kind, uint32_t id);
  const AssetStatus& LoadKtx(TextureData& out, const TextureKind& kind, uint32_t id);

  // Once per frame: flushes the releases queued the frame before, services
  // the material atlases and the pending sprites, sweeps the data cache by
  // age and queues the ids of the GPU textures given up.
  void Update();
  // Empties both caches, the loaded flags and the release queue and restores
  // the budgets (renderer reset).
  void Reset();

  // What the manager keeps of one loaded texture id.
  struct LoadedTexture {
    uint32_t loadedIndex = 0;  // the id's byte in the loaded flags
    uint32_t entries = 0;      // GPU cache entries of the id
    uint8_t pending = 0;       // asked for again since it was queued
    uint8_t queued = 0;
  };
  using TextureMap = HashTable<uint32_t, LoadedTexture, IntegerKeyHash,
                               PoolHashAlloc<HashNode<uint32_t, LoadedTexture>, kGpuNodes + 1>>;

  // Queues an id for release by the next FlushReleases (an id queued twice
  // is released once).
  void QueueTextureRelease(uint32_t id);
  // Releases every queued id that is loaded and not pending: its loaded flag
  // is cleared, its GPU textures and its decoded data leave the caches (a
  // holder keeps its own reference). A pending id is dropped from the queue
  // and stays loaded. Empties the queue.
  void FlushReleases();
  bool IsTextureLoaded(uint32_t id);
  uint32_t LoadedTextureCount() const { return loadedCount_; }
  const std::vector<uint8_t>& LoadedFlags() const { return loadedFlags_; }
  TextureMap& GetTextureMap() { return textureMap_; }
  const std::vector<uint32_t>& TextureReleaseQueue() const { return textureReleases_; }
  // How many flushes ran (one per frame in the client).
  uint64_t FlushCount() const { return flushCount_; }

  // Every texture the manager holds (the GPU cache and both textures of
  // every material atlas) issues its own sampler again,
  // so that a changed preset (the anisotropic ones follow the
  // texture-filtering setting) takes effect on textures already made.
  void ReapplySamplers();

  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

  DataCache& GetDataCache() { return dataCache_; }
  GpuCache& GetGpuCache() { return gpuCache_; }

  static const TextureRef& EmptyTexture();
  static const DataRef& EmptyData();

 private:
  const AssetStatus& Load(TextureData& out, const TextureKind& kind, uint32_t id, uint32_t flags);
  const AssetStatus& ReadFile(const ArchiveInfo* archive, uint32_t id, SharedByteArray& file);
  TextureFileLimits Limits() const;
  TextureRef Create2D(TextureData& data, uint32_t flags, int generateMipmaps);
  TextureRef CreateVolume(TextureData& data, uint32_t flags, int generateMipmaps);
  TextureRef CreateCube(TextureData& data, uint32_t flags, int generateMipmaps);
  template <class Cache>
  static void Sweep(Cache& cache);
  template <class Cache>
  static void EraseEntriesOf(Cache& cache, uint32_t id);
  void QueueGivenUpTextures();
  void NoteTextureEntry(uint64_t key, bool added);
  void Unload(TextureMap::Iterator it);
  void ServiceMaterialAtlases();
  void ServiceAtlas(MaterialTextureAtlas& atlas);

  TextureArchives archives_;
  EncodedImageDecoder* imageDecoder_ = nullptr;
  DataCache dataCache_;
  GpuCache gpuCache_;
  SpriteAtlas spriteAtlas_;
  MaterialAtlasConfig atlasConfig_;
  const MaterialDefinitionTable* materialDefinitions_ = nullptr;
  std::vector<AtlasEntry> atlases_;  // sorted by atlas index
  TextureMap textureMap_;
  std::vector<uint8_t> loadedFlags_;
  std::vector<uint32_t> freeLoadedIndices_;
  uint32_t loadedCount_ = 0;
  std::vector<uint32_t> textureReleases_;
  std::vector<uint64_t> evicted_;
  uint64_t flushCount_ = 0;
};

// Whether `bytes` hold every level of a width x height chain of `levels`
// levels in the format, `faces` times (the check before any upload).
bool LevelChainFits(uint64_t bytes, uint32_t width, uint32_t height, uint32_t levels, int format, uint32_t faces);

}  // namespace hlx
