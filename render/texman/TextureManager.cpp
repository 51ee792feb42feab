/*
 * Turns a texture id into decoded pixels or a GL texture and decides when each is dropped. A
 * request looks in its cache, then goes through Load, which picks a file by class, to ReadFile and
 * a decoder; GetHALTexture also uploads the result. The GPU cache and the texture map must agree:
 * the map counts the cache entries of an id, and an id leaves it when that count reaches zero or a
 * flush releases it. Update drives the aging, so cache stamps count calls of Update, not time.
 */
#include "render/texman/TextureManager.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "render/gl/RenderDevice.h"
#include "render/textures/TextureUpload.h"

namespace hlx {
namespace {

constexpr uint64_t kVolumeBit = uint64_t{1} << 32;

const GpuCapabilities* DeviceCaps() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

// Halves a side but never goes below 1, so a 4 x 1 image shrinks to 2 x 1 and then 1 x 1.
uint32_t Half(uint32_t v) { return v > 1 ? v / 2 : 1; }

}  // namespace

// Sums the levels in 64 bits and then multiplies by the faces. At four bytes per texel a 4 x 2
// chain of three levels needs 32 + 8 + 4 = 44 bytes, or 264 for six faces. A zero side, zero
// levels or a format id of 0 or less never fits.
bool LevelChainFits(uint64_t bytes, uint32_t width, uint32_t height, uint32_t levels, int format, uint32_t faces) {
  if (format <= 0 || width == 0 || height == 0 || levels == 0) return false;
  uint64_t need = 0;
  for (uint32_t level = 0, w = width, h = height; level < levels; ++level, w = Half(w), h = Half(h)) {
    need += ImageSize(static_cast<int32_t>(w), static_cast<int32_t>(h), format);
  }
  return need * faces <= bytes;
}

TextureManager::TextureManager() : DeviceResource(kDeviceCategory) {
  dataCache_.Configure(RehashPolicy::GetPrevBucketCount(kDataBuckets), 1.0f);
  dataCache_.SetBudget(true, static_cast<int32_t>(kDataBudgetBytes));
  // At a load factor of 10000, 31 buckets would take some 310000 entries before growing, far
  // beyond the budget of 32.
  gpuCache_.Configure(RehashPolicy::GetPrevBucketCount(kGpuBuckets), 10000.0f);
  gpuCache_.SetBudget(true, kGpuTextureBudget);
}

// The getters return references, so a miss needs an object that outlives the call; this one is
// shared by every miss and belongs to no cache entry.
const TextureManager::TextureRef& TextureManager::EmptyTexture() {
  static const TextureRef empty;
  return empty;
}

const TextureManager::DataRef& TextureManager::EmptyData() {
  static const DataRef empty;
  return empty;
}

// Packs the id into bits 0 to 31, the volume mark into bit 32, the kind as one bit from 33 up and
// the class into bits 40 to 47. Casting a key to uint32_t gives the id back, which the eviction,
// release and sweep code relies on. Kind value 1 sets bit 34 here.
uint64_t TextureManager::TextureKey(const TextureKind& kind, uint32_t id, uint32_t flags, bool volume) {
  return uint64_t{id} | (volume ? kVolumeBit : 0) | (uint64_t{1} << (33 + kind.value)) |
         (uint64_t{flags & 0xFF} << 40);
}

// Has no volume bit, so the kind starts one bit lower than in TextureKey: value 1 sets bit 33.
// Keys of the two caches are not interchangeable, though the low 32 bits are the id in both.
uint64_t TextureManager::DataKey(const TextureKind& kind, uint32_t id, uint32_t flags) {
  return uint64_t{id} | (uint64_t{1} << (32 + kind.value)) | (uint64_t{flags & 0xFF} << 40);
}

TextureFileLimits TextureManager::Limits() const {
  TextureFileLimits limits;
  const GpuCapabilities* caps = DeviceCaps();
  if (caps != nullptr && caps->maxTextureSize > 0) limits.maxTextureSize = caps->maxTextureSize;
  return limits;
}

// Asks whether the file exists before requesting it, so a missing file fails at once while one not
// yet local is pending and can be asked for again next frame. Ids above 0x7FFFFFFF are refused
// because the group number is signed.
const AssetStatus& TextureManager::ReadFile(const ArchiveInfo* archive, uint32_t id, SharedByteArray& file) {
  if (archives_.set == nullptr || archive == nullptr || id > 0x7FFFFFFFu) return kAssetFailed;
  const auto group = static_cast<int32_t>(id);
  const AssetStatus& exists = archives_.set->FileExists(*archive, group, kPriorityLevels[2], false);
  if (IsFailed(exists)) return kAssetFailed;
  if (!IsDone(exists)) return kAssetPending;
  const AssetStatus& read = archives_.set->RequestFile(file, *archive, group, kPriorityLevels[1], false, false);
  if (IsFailed(read)) return kAssetFailed;
  if (!IsDone(read) || !file) return kAssetPending;
  // Rewinds the array so that decoding starts at byte 0 wherever its position stood.
  file->SetPosition(0);
  return kAssetDone;
}

const AssetStatus& TextureManager::LoadUncompressed(TextureData& out, const TextureKind& kind, uint32_t id) {
  // Kinds are told apart by address, so callers must pass the shared kind constants; a copy with
  // the same value would not match.
  const bool image = &kind == &kTextureEncodedImage;
  SharedByteArray file;
  const AssetStatus& status = ReadFile(image ? archives_.images : archives_.uncompressed, id, file);
  if (!IsDone(status)) return status;
  if (!image) return DecodeUncompressedTexture(*file, kind, Limits(), out) ? kAssetDone : kAssetFailed;
  Image picture;
  if (imageDecoder_ == nullptr || !imageDecoder_->Decode(*file, picture) || picture.IsEmpty()) return kAssetFailed;
  const auto w = static_cast<uint32_t>(picture.Width());
  const auto h = static_cast<uint32_t>(picture.Height());
  // The image decoder is not given the limits, unlike the texture-file decoders, so the longer
  // side is checked here.
  if (static_cast<int64_t>(w > h ? w : h) > Limits().maxTextureSize) return kAssetFailed;
  ByteArray bytes;
  bytes.Resize(picture.ByteSize());
  std::memcpy(bytes.data(), picture.Pixels(), picture.ByteSize());
  out.Assign(std::move(bytes), 1, w, h);
  return kAssetDone;
}

const AssetStatus& TextureManager::LoadDds(TextureData& out, const TextureKind& kind, uint32_t id) {
  if (&kind == &kTextureEncodedImage) return kAssetFailed;
  SharedByteArray file;
  const AssetStatus& status = ReadFile(archives_.dds, id, file);
  if (!IsDone(status)) return status;
  return DecodeDdsTexture(*file, Limits(), out) ? kAssetDone : kAssetFailed;
}

const AssetStatus& TextureManager::LoadKtx(TextureData& out, const TextureKind& kind, uint32_t id) {
  if (&kind == &kTextureEncodedImage) return kAssetFailed;
  SharedByteArray file;
  const AssetStatus& status = ReadFile(archives_.ktx, id, file);
  if (!IsDone(status)) return status;
  return DecodeKtxTexture(*file, Limits(), out) ? kAssetDone : kAssetFailed;
}

const AssetStatus& TextureManager::Load(TextureData& out, const TextureKind& kind, uint32_t id, uint32_t flags) {
  switch (SourceForClass(flags)) {
    case TextureSource::kKtx:
      return LoadKtx(out, kind, id);
    case TextureSource::kDds:
      return LoadDds(out, kind, id);
    case TextureSource::kUncompressed:
      break;
  }
  return LoadUncompressed(out, kind, id);
}

// Cuts the pixel block into consecutive levels, largest first, without copying. The caller must
// have checked the block with LevelChainFits, since nothing here compares the offsets with its
// size. After the loop the offset is the byte count of the whole chain.
TextureManager::TextureRef TextureManager::Create2D(TextureData& data, uint32_t flags, int generateMipmaps) {
  const int format = FormatIdForClass(flags);
  std::vector<MipLevelData> levels(data.levelCount);
  uint64_t offset = 0;
  for (uint32_t level = 0, w = data.width, h = data.height; level < data.levelCount;
       ++level, w = Half(w), h = Half(h)) {
    const uint32_t size = ImageSize(static_cast<int32_t>(w), static_cast<int32_t>(h), format);
    levels[level] = MipLevelData{data.pixels.data() + offset, size, 0};
    offset += size;
  }
  TextureDesc desc;
  desc.width = static_cast<int32_t>(data.width);
  desc.height = static_cast<int32_t>(data.height);
  desc.format = format;
  desc.levels = static_cast<int32_t>(data.levelCount);
  desc.generateMips = data.levelCount > 1 || generateMipmaps != 0 ? 1 : 0;
  SharedRef<GlTexture2D> texture = MakeShared<GlTexture2D>();
  if (!texture || !texture->AllocateLevels(desc, levels.data(), offset)) return TextureRef();
  return texture;
}

TextureManager::TextureRef TextureManager::CreateCube(TextureData& data, uint32_t flags, int generateMipmaps) {
  // The cube's format follows the class by the cube rule; the loader the
  // class chose must have read data of that format (a DXT5 file read as a
  // cube of RGBA texels would be the wrong pixels, or too short).
  const int format = CubeMapFormatForClass(flags);
  // Folds the format ids 26, 32 and 8 onto 25, 31 and 7, so one expected value per file source is
  // enough for the test below.
  const int base = format == 26 ? 25 : format == 32 ? 31 : format == 8 ? 7 : format;
  const TextureSource source = SourceForClass(flags);
  const int expected = source == TextureSource::kDds ? 25 : source == TextureSource::kKtx ? 31 : 7;
  if (base != expected ||
      !LevelChainFits(data.byteSize, data.width, data.height, data.levelCount, format, kCubeFaces)) {
    return TextureRef();
  }
  SharedRef<GlTextureCube> cube = MakeShared<GlTextureCube>();
  if (!cube || !FillCubeMapFromBlob(*cube, static_cast<int32_t>(data.width), static_cast<int32_t>(data.height),
                                    data.pixels.data(), data.byteSize, static_cast<int32_t>(data.levelCount),
                                    data.levelCount > 1 || generateMipmaps != 0, flags)) {
    return TextureRef();
  }
  return cube;
}

TextureManager::TextureRef TextureManager::CreateVolume(TextureData& data, uint32_t flags, int generateMipmaps) {
  // A strip of N square slices side by side: N x N x N texels of 4 bytes.
  const uint32_t n = data.height;
  // Widened to 64 bits before multiplying, so the product cannot wrap at 32 bits.
  std::vector<uint8_t> volume(uint64_t{n} * n * n * 4);
  for (uint32_t z = 0; z < n; ++z) {
    for (uint32_t y = 0; y < n; ++y) {
      // A slice's row lies inside a strip row, so the source steps by the strip's width and the
      // target by n. With n = 16 and a width of 256, row 2 of slice 3 starts at texel 2 * 256 + 3
      // * 16 = 560 and goes to texel 2 * 16 + 3 * 256 = 800.
      const uint8_t* row = data.pixels.data() + (uint64_t{y} * data.width + uint64_t{z} * n) * 4;
      std::memcpy(volume.data() + (uint64_t{y} * n + uint64_t{z} * n * n) * 4, row, uint64_t{n} * 4);
    }
  }
  // Fits in place: the width is n * n, so the cube has as many texels as the strip the caller
  // measured.
  std::memcpy(data.pixels.data(), volume.data(), volume.size());
  TextureDesc desc;
  desc.width = desc.height = desc.depth = static_cast<int32_t>(n);
  desc.format = FormatIdForClass(flags);
  desc.levels = 1;
  desc.generateMips = generateMipmaps != 0 ? 1 : 0;
  const MipLevelData level{data.pixels.data(), volume.size(), 0};
  SharedRef<GlTexture3D> texture = MakeShared<GlTexture3D>();
  if (!texture || !texture->Allocate3D(desc, &level)) return TextureRef();
  return texture;
}

// Answers from the cache, or loads, uploads and inserts. Failures before the upload, and any cube
// failure, leave the cache as it was. A 2D or volume upload that fails is stored as an empty
// entry, which the next call finds and tries to fill again without counting it twice.
const TextureManager::TextureRef& TextureManager::GetHALTexture(const TextureKind& kind, uint32_t id,
                                                                uint32_t flags, int generateMipmaps, bool volume) {
  const uint64_t key = TextureKey(kind, id, flags, volume);
  GpuCache::Entry* cached = gpuCache_.Find(key);
  const bool added = cached == nullptr;  // an empty entry is filled again in place
  if (cached != nullptr) {
    gpuCache_.Touch(*cached);
    // A hit counts as a renewed request, so it must also rescue an id that waits in the release
    // queue.
    NoteTextureEntry(key, false);
    if (cached->ref) return cached->ref;
  }
  TextureData data;
  if (!IsDone(Load(data, kind, id, flags))) return EmptyTexture();
  const int format = FormatIdForClass(flags);
  TextureRef texture;
  if (volume) {
    // Only a strip of square RGBA slices makes a volume: width = height².
    const bool rgba = format == 7 || format == 8;
    // A 256 x 16 strip passes, as 16 * 16 = 256. The 64-bit square matters because a height of
    // 65536 would wrap to 0 in 32 bits.
    if (!rgba || data.height == 0 || uint64_t{data.width} != uint64_t{data.height} * data.height ||
        data.byteSize < uint64_t{data.width} * data.height * 4) {
      return EmptyTexture();
    }
    texture = CreateVolume(data, flags, generateMipmaps);
  } else if (&kind == &kTextureCube) {
    texture = CreateCube(data, flags, generateMipmaps);
    if (!texture) return EmptyTexture();
  } else {
    if (!LevelChainFits(data.byteSize, data.width, data.height, data.levelCount, format, 1)) return EmptyTexture();
    texture = Create2D(data, flags, generateMipmaps);
  }
  evicted_.clear();
  // Each texture weighs 1, so this budget counts textures, not bytes. The keys pushed out come
  // back in evicted_.
  GpuCache::Entry& entry = gpuCache_.Insert(key, texture, 1, &evicted_);
  for (const uint64_t gone : evicted_) {
    auto it = textureMap_.Find(static_cast<uint32_t>(gone));
    // An id may have several entries, one per kind, class or volume form, and is unloaded only
    // when the last of them goes.
    if (it != textureMap_.end() && --it->value.entries == 0) Unload(it);
  }
  // Done after the evictions, so a new id can take over the flag index that an evicted one just
  // gave back.
  NoteTextureEntry(key, added);
  return entry.ref;
}

// Keeps the map in step with the GPU cache. Only a new cache entry raises the count; a hit or a
// refill just marks a queued id as pending. A new id takes a freed flag index first and lengthens
// the flags only when none is free.
void TextureManager::NoteTextureEntry(uint64_t key, bool added) {
  const auto id = static_cast<uint32_t>(key);
  if (!added) {
    auto it = textureMap_.Find(id);
    if (it != textureMap_.end() && it->value.queued != 0) it->value.pending = 1;
    return;
  }
  auto result = textureMap_.FindOrInsert(id);
  LoadedTexture& texture = result.node->value;
  if (result.inserted) {
    if (freeLoadedIndices_.empty()) {
      texture.loadedIndex = static_cast<uint32_t>(loadedFlags_.size());
      loadedFlags_.push_back(0);
    } else {
      texture.loadedIndex = freeLoadedIndices_.back();
      freeLoadedIndices_.pop_back();
    }
    loadedFlags_[texture.loadedIndex] = 1;
    ++loadedCount_;
  }
  ++texture.entries;
  if (texture.queued != 0) texture.pending = 1;
}

// Drops the id's bookkeeping only; its cache entries are the caller's concern. The map node goes
// last because its index is read before that.
void TextureManager::Unload(TextureMap::Iterator it) {
  loadedFlags_[it->value.loadedIndex] = 0;
  freeLoadedIndices_.push_back(it->value.loadedIndex);
  --loadedCount_;
  textureMap_.Erase(it);
}

bool TextureManager::IsTextureLoaded(uint32_t id) {
  auto it = textureMap_.Find(id);
  return it != textureMap_.end() && loadedFlags_[it->value.loadedIndex] != 0;
}

// Queues even an id that is not loaded; the flush skips it.
void TextureManager::QueueTextureRelease(uint32_t id) {
  auto it = textureMap_.Find(id);
  if (it != textureMap_.end()) it->value.queued = 1;
  textureReleases_.push_back(id);
}

template <class Cache>
void TextureManager::EraseEntriesOf(Cache& cache, uint32_t id) {
  // Every kind and class of the id (its low 32 key bits); a holder keeps its own reference.
  std::vector<uint64_t> keys;
  // Collects the keys first, since erasing during the walk would destroy the entry whose link
  // leads on.
  const auto* entry = cache.Oldest();
  for (uint64_t left = cache.Size(); entry != nullptr && left-- > 0; entry = entry->newer) {
    if (static_cast<uint32_t>(entry->id) == id) keys.push_back(entry->id);
  }
  for (const uint64_t key : keys) cache.Erase(key);
}

void TextureManager::ReapplySamplers() {
  auto* entry = gpuCache_.Oldest();
  for (uint64_t left = gpuCache_.Size(); entry != nullptr && left-- > 0; entry = entry->newer) {
    if (entry->ref) entry->ref->ReapplySampler();
  }
  for (AtlasEntry& atlas : atlases_) {
    if (!atlas.second) continue;
    atlas.second->AtlasTexture().ReapplySampler();
    atlas.second->SettingsTexture().ReapplySampler();
  }
}

void TextureManager::FlushReleases() {
  ++flushCount_;
  // The atlases free their tiles' cells in their own service step
  // (MaterialTextureAtlas::ReleaseUnusedTiles).
  for (const uint32_t id : textureReleases_) {
    auto it = textureMap_.Find(id);
    if (it == textureMap_.end()) continue;  // not loaded, or released by an earlier occurrence
    LoadedTexture& texture = it->value;
    // Cleared in both outcomes, so an id that stays can be queued again later.
    texture.queued = 0;
    if (texture.pending != 0) {
      // Wanted again since it was queued: it stays.
      texture.pending = 0;
      continue;
    }
    // The texture reference above points into the map node and is dead after this call.
    // EraseEntriesOf does not lower the entry count, so the id has to leave the map here.
    Unload(it);
    EraseEntriesOf(gpuCache_, id);
    EraseEntriesOf(dataCache_, id);  // the pixels its uploads were made from
  }
  textureReleases_.clear();
}

// Advances the GPU cache's stamp by one frame and queues idle ids. An entry last used at stamp 7
// becomes idle at stamp 107. One entry that is recent or held elsewhere keeps the whole id,
// because a release would take all its entries.
void TextureManager::QueueGivenUpTextures() {
  const uint64_t now = gpuCache_.Stamp() + 1;
  gpuCache_.SetStamp(now);
  // An id is given up when none of its GPU textures was asked for in the
  // last kSweepFrames frames and only the cache holds each of them.
  std::vector<uint32_t> kept;
  std::vector<uint32_t> idle;
  const GpuCache::Entry* entry = gpuCache_.Oldest();
  for (uint64_t left = gpuCache_.Size(); entry != nullptr && left-- > 0; entry = entry->newer) {
    const auto id = static_cast<uint32_t>(entry->id);
    const bool unused = now - entry->stamp >= kSweepFrames && entry->ref.UseCount() <= 1;
    (unused ? idle : kept).push_back(id);
  }
  for (const uint32_t id : idle) {
    if (std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
    auto it = textureMap_.Find(id);
    // An id with two idle entries appears twice in the list; the queued mark set the first time
    // stops the second.
    if (it == textureMap_.end() || it->value.queued != 0) continue;
    QueueTextureRelease(id);
  }
}

const TextureManager::DataRef& TextureManager::GetTextureData(const TextureKind& kind, uint32_t id, uint32_t flags) {
  const uint64_t key = DataKey(kind, id, flags);
  if (DataCache::Entry* entry = dataCache_.Find(key)) {
    dataCache_.Touch(*entry);
    if (entry->ref) return entry->ref;
  }
  TextureData data;
  if (!IsDone(Load(data, kind, id, flags))) return EmptyData();
  DataRef shared = MakeShared<TextureData>(std::move(data));
  // Weighs an entry by its bytes, capped at the largest signed 32-bit value. A single-level 512 x
  // 512 RGBA texture weighs 1048576, so sixteen fill the budget.
  const auto weight = static_cast<int32_t>(shared->byteSize > 0x7FFFFFFFu ? 0x7FFFFFFFu : shared->byteSize);
  return dataCache_.Insert(key, shared, weight).ref;
}

// The texture belongs to the caller alone: ReapplySamplers and ReleaseGpuObjects walk the caches
// and atlases and do not reach it.
std::shared_ptr<GlTexture> TextureManager::LoadMaterialCubeMap(int32_t materialId, uint32_t flags,
                                                               int generateMipmaps) {
  if (materialDefinitions_ == nullptr || materialDefinitions_->records.empty()) return nullptr;
  const MaterialDefinition& definition = materialDefinitions_->Resolve(materialId);
  if (!definition.present || definition.params.threeTexture || !definition.cubeMap || definition.texture0 < 0) {
    return nullptr;
  }
  TextureData data;
  if (!IsDone(Load(data, kTextureCube, static_cast<uint32_t>(definition.texture0), flags))) return nullptr;
  // The uploader reads the six faces only within the data's byte count.
  return CreateCubeMapFromBlob(static_cast<int32_t>(data.width), static_cast<int32_t>(data.height),
                               data.pixels.data(), data.byteSize, static_cast<int32_t>(data.levelCount),
                               data.levelCount > 1 || generateMipmaps != 0, flags);
}

template <class Cache>
void TextureManager::Sweep(Cache& cache) {
  const uint64_t now = cache.Stamp() + 1;
  cache.SetStamp(now);
  // Oldest first; the walk ends at the first entry used within the last 99 frames.
  auto* entry = cache.Oldest();
  uint64_t left = cache.Size();
  while (entry != nullptr && left-- > 0) {
    // Stopping here relies on the list being ordered by use: all later entries are at least as
    // recent.
    if (now - entry->stamp < kSweepFrames) break;
    // Read before the erase, which destroys the entry holding the link.
    auto* next = entry->newer;
    if (entry->ref.block() != nullptr && entry->ref.UseCount() == 1) cache.Erase(entry->id);
    entry = next;
  }
}

void TextureManager::Update() {
  // The releases queued last frame go first: a texture asked for in the
  // frame between stays.
  FlushReleases();
  // Runs before the data sweep, so pixels that an atlas fetches in this frame count as used and
  // are not swept.
  ServiceMaterialAtlases();
  spriteAtlas_.ServicePending();
  Sweep(dataCache_);
  // Comes last, which leaves a queued id one whole frame to be asked for again before the next
  // flush.
  QueueGivenUpTextures();
}

void TextureManager::ReleaseGpuObjects() {
  ReleaseAtlasStagingBuffers();
  // A holder that still shares a cached texture finds it empty.
  while (auto* oldest = gpuCache_.Oldest()) {
    // Released through the shared object before the entry goes, since afterwards the cache has no
    // way to reach it.
    if (oldest->ref) oldest->ref->Release();
    gpuCache_.Erase(oldest->id);
  }
  gpuCache_.SetBudget(true, kGpuTextureBudget);
  // No id has a texture of the new device yet: none is loaded or waits to go.
  while (!textureMap_.IsEmpty()) Unload(textureMap_.begin());
  textureReleases_.clear();
}

// Phase 0 lets go of the GL objects and phase 1 rebuilds the atlases; other phases do nothing.
// Decoded pixels stay cached across both.
void TextureManager::OnDeviceReset(int32_t phase) {
  if (phase == 0) {
    ReleaseGpuObjects();
  } else if (phase == 1) {
    RebuildMaterialAtlases();
  }
}

// Only drops the caches' references, so a texture held elsewhere stays usable, unlike in
// ReleaseGpuObjects. The atlases, sprites and archives are left alone. The flags keep their
// length, with every index back on the free list.
void TextureManager::Reset() {
  while (auto* oldest = dataCache_.Oldest()) dataCache_.Erase(oldest->id);
  while (auto* oldest = gpuCache_.Oldest()) gpuCache_.Erase(oldest->id);
  while (!textureMap_.IsEmpty()) Unload(textureMap_.begin());
  textureReleases_.clear();
  dataCache_.SetBudget(true, static_cast<int32_t>(kDataBudgetBytes));
  gpuCache_.SetBudget(true, kGpuTextureBudget);
}

}  // namespace hlx
