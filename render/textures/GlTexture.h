// GlTexture and its classes (2D, cube, 3D, array), TextureDesc, SamplerState,
// the sampler presets and the sampler filter table: the record of one GL
// texture object (target, name, description, level count, sampler last
// applied). The format ids and their sizes are in TextureFormat.h.
//
// Textures are allocated level by level (immutable storage when the device
// has it), with the level count from the description and the sampler preset
// of their format; SetMaxLevel keeps the smallest levels out of anisotropic
// sampling. The texture owns its GL name; Release (and every destructor)
// clears the record at once and deletes the GL object through a command on
// the main render context, so a released texture may be allocated again.
// The name is deleted only by the GL context that made it (backendId): one
// made before a device reset is gone already.
//
// Allocation and attachment issue GL calls and run only on a thread with a
// current GL context. Every upload into an allocated texture (level uploads
// into storage, cube faces, regions, framebuffer copies) holds the texture's
// mutex for its bind-upload-restore sequence. Release may run on any thread.
#pragma once

#include <cstdint>
#include <mutex>

#include "render/textures/TextureFormat.h"

namespace hlx {

class GlStateCache;

struct TextureDesc {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 1;  // depth of a 3D texture, layers of an array, else 1
  int32_t format = 0;
  int32_t samples = 1;
  int32_t reserved0 = 0;
  int32_t levels = 0;      // requested level count; entries of per-level data
  int32_t levelLimit = 0;  // levels the sampler may use; 0: all
  uint8_t generateMips = 0;
  int32_t baseLevel = 0;
  uint8_t reserved1 = 0;
  uint64_t reserved2 = 0;
  uint8_t linearCpuCached = 0;
  uint8_t renderTargetAttachment = 0;

  // Field by field, the reserved fields included.
  bool operator==(const TextureDesc& other) const;
  bool operator!=(const TextureDesc& other) const { return !(*this == other); }
};

struct MipLevelData {
  const void* data = nullptr;
  uint64_t size = 0;
  uint8_t owned = 0;
};

inline constexpr uint32_t kGlClampToEdge = 0x812F;
inline constexpr uint32_t kGlRepeat = 0x2901;
inline constexpr uint32_t kGlNever = 0x0200;

struct SamplerState {
  uint32_t filter = 7;  // row of the filter table (0 .. 16)
  uint32_t wrapS = kGlClampToEdge;
  uint32_t wrapT = kGlClampToEdge;
  uint32_t wrapR = kGlClampToEdge;  // issued only when the device has 3D textures
  float lodBias = 0.0f;             // recorded, not issued
  float maxAnisotropy = 1.0f;       // the device maximum caps it
  uint32_t compareFunction = kGlNever;
  float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // recorded, not issued
  float minLod = -3.4028235e38f;               // recorded, not issued
  float maxLod = 3.4028235e38f;                // recorded, not issued

  // Integers compared as integers, the floats as floats.
  bool operator==(const SamplerState& other) const;
  bool operator!=(const SamplerState& other) const { return !(*this == other); }
  static void Init(SamplerState& state) { state = SamplerState{}; }

  static const SamplerState& PointClamp();
  static const SamplerState& TrilinearClamp();
};

// The draw API's sampler presets, in their order.
enum SamplerPreset : int {
  kPresetTrilinearClamp = 0,
  kPresetPointClamp,
  kPresetPointRepeat,
  kPresetTrilinearClamp2,
  kPresetLinearNearestMipClamp,
  kPresetTrilinearRepeat,
  kPresetLinearNearestMipRepeat,
  kPresetAnisoTrilinearClamp2,
  kPresetAnisoLinearNearestMipClamp,
  kPresetAnisoTrilinearRepeat,
  kPresetAnisoLinearNearestMipRepeat,
  kSamplerPresetCount
};
const SamplerState& GetSamplerPreset(SamplerPreset preset);
// Presets 7 to 10 become copies of presets 3 to 6 with `maxAnisotropy`.
// The first frame calls it with 1.0, the texture-filtering setting whenever
// it is applied (AnisotropyForFilteringSetting). Main thread.
void UpdateAnisotropicSamplers(float maxAnisotropy);
// 2, 4, 8 or 16 for the setting values 1 to 4; 1 for any other value.
float AnisotropyForFilteringSetting(int32_t value);

// One row of the filter table: minification, magnification, compare mode.
struct SamplerFilterRow {
  uint32_t minFilter;
  uint32_t magFilter;
  uint32_t compareMode;
};
const SamplerFilterRow& SamplerFilterTable(uint32_t row);

inline constexpr uint32_t kGlTexture2DMultisample = 0x9100;
inline constexpr uint32_t kGlTextureCubeMap = 0x8513;
inline constexpr uint32_t kGlTexture3D = 0x806F;
inline constexpr uint32_t kGlTexture2DArray = 0x8C1A;
inline constexpr uint32_t kGlTexture2DMultisampleArray = 0x9102;
inline constexpr uint32_t kNoTextureTarget = 0xFFFFFFFFu;

class GlTexture {
 public:
  GlTexture() = default;
  virtual ~GlTexture();
  GlTexture(const GlTexture&) = delete;
  GlTexture& operator=(const GlTexture&) = delete;

  // The release slot of the class (the staged texture drops its staging first).
  virtual void Release() { Release(*this); }
  // Hands the name to a delete command on the main context and resets the
  // description and level count; an empty texture only resets them.
  static void Release(GlTexture& texture);

  // A 2D (or multisample 2D) texture from the description; levelData may be
  // null, dataSize is the byte count behind it. True when GL accepted the name.
  bool AllocateLevels(const TextureDesc& desc, const MipLevelData* levelData, uint64_t dataSize);
  // A cube map; faces holds six level arrays (+X, -X, +Y, -Y, +Z, -Z), any may be null.
  bool AllocateCube(const TextureDesc& desc, const MipLevelData* const* faces);
  // A 3D texture (never immutable storage); levelData may be null.
  bool Allocate3D(const TextureDesc& desc, const MipLevelData* levelData);
  // A 2D array (or multisample 2D array) of desc.depth layers, without data.
  bool AllocateArray(const TextureDesc& desc);
  // One level of a format, without data.
  bool Allocate2D(int32_t width, int32_t height, int formatIndex, int32_t levels);
  // A one-level RGBA8 texture with the second trilinear clamp preset.
  bool CreateRgba8(int32_t width, int32_t height);

  void ComputeLevelCount(const TextureDesc& desc);
  // GL_TEXTURE_MAX_LEVEL for `count` levels; the texture is bound by the caller.
  void SetMaxLevel(int32_t count);
  // The texture's own sampler parameters. While an override is in force
  // they are only remembered (the saved state) and come back when it ends.
  void ApplySampler(const SamplerState& state, bool force);
  // A texture binding's own sampler state: the first call saves the
  // texture's parameters and applies `state`; later calls apply it when it
  // differs from what GL has. EndSamplerOverride restores the saved state.
  void BeginSamplerOverride(const SamplerState& state);
  void EndSamplerOverride();
  void ApplySamplerIfChanged(const SamplerState& state) { ApplySampler(state, false); }
  // One of the draw API's presets as the texture's own sampler; the texture
  // remembers which, so ReapplySampler follows the preset when it changes
  // (the anisotropic presets change with the texture-filtering setting).
  void ApplySamplerPreset(SamplerPreset preset, bool force);
  // Issues the texture's own sampler again: its preset's current state, or
  // the state last applied. Under an override the state waits for its end.
  void ReapplySampler();
  // Issues a sampler state: filters (single-level forms for a one-level
  // texture), anisotropy, wraps, depth comparison; then the level limit.
  void ApplySamplerState(const SamplerState& state);
  // Nearest filtering, clamped to the edge: the preset of depth attachments.
  void ApplyNearestClampSampler() { ApplySamplerIfChanged(SamplerState::PointClamp()); }

  // Synchronous upload of a region of one level; `data` is a byte offset
  // when a pixel-unpack buffer is bound.
  void UploadRegion(int32_t level, int32_t x, int32_t y, int32_t width, int32_t height, int format, const void* data);

  // Copies a rectangle of the cache's current framebuffer into a level of
  // `destination` (glCopyImageSubData when the source colour texture has the
  // same target, else glCopyTexSubImage2D). targetOverride -1: the texture's target.
  static void CopyFromFramebuffer(GlStateCache& cache, GlTexture& destination, int32_t level, int32_t destX,
                                  int32_t destY, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                                  int64_t targetOverride);

  // Attaches to the bound framebuffer: depth (and stencil), or colour 0.
  void AttachDepth(bool withStencil) const;
  void AttachColour(int32_t level, int32_t layer, uint32_t face) const;

  uint64_t backendId = 2;  // generation of the GL context that made the name
  bool allocated = false;
  uint32_t target = kNoTextureTarget;
  TextureDesc desc;
  int32_t levelCount = 0;
  uint32_t name = 0;
  SamplerState sampler;
  std::mutex mutex;  // around uploads into the allocated texture
  bool samplerOverride = false;
  int32_t samplerPreset = -1;  // the preset of the texture's own sampler; -1: a state of its own
  SamplerState savedSampler;
  int formatIndex = 0;  // desc.format of the allocation (kept after release)
  int32_t width = 0;
  int32_t height = 0;

 protected:
  explicit GlTexture(uint32_t glTarget) : target(glTarget) {}

 private:
  void Generate(uint32_t glTarget);
  void UploadMipChain(int32_t levels, const MipLevelData* levelData, uint64_t dataSize, bool storage);
  bool FinishAllocation(const TextureDesc& allocated);
  void CreateLevel(uint32_t glTarget, int32_t level, int32_t w, int32_t h, const void* data);
  void SubImage(uint32_t glTarget, int32_t level, int32_t w, int32_t h, const void* data);
};

class GlTexture2D : public GlTexture {
 public:
  GlTexture2D() : GlTexture(0x0DE1) {}  // GL_TEXTURE_2D
  // Uploads at once when a pixel-unpack buffer is bound on the calling
  // thread's context; otherwise records the upload for the context's owning
  // thread with a private copy of the pixels (the caller may free its buffer).
  virtual void UpdateRegion(int32_t level, int32_t x, int32_t y, int32_t width, int32_t height, int format,
                            const void* data);
};

class GlTextureCube : public GlTexture {
 public:
  GlTextureCube() : GlTexture(kGlTextureCubeMap) {}
};

class GlTexture3D : public GlTexture {
 public:
  GlTexture3D() : GlTexture(kGlTexture3D) {}
};

class GlTextureArray : public GlTexture {
 public:
  GlTextureArray() : GlTexture(kGlTexture2DArray) {}
};

// Render-thread bodies of the single-texture commands. GenerateMipmapsNow
// and InvalidateLevelsNow do nothing for a texture without a GL name (or not
// usable yet); DeleteGlTextureNow deletes a name and unbinds it from every
// cached unit from 1 up that still names it (unit 0 is the upload unit),
// leaving the active unit as it was.
void GenerateMipmapsNow(GlTexture& texture);
void InvalidateLevelsNow(GlTexture& texture);
void DeleteGlTextureNow(uint32_t name, GlStateCache& cache);

// The body of a recorded region upload: nothing when the texture was
// released after recording, or is empty.
void UploadRegionCommand(GlTexture* texture, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height,
                         int format, const void* data, class RenderContext& context);

// Re-binds the state cache's texture of the active unit after a bind made
// for an allocation or upload (on the main context's thread only).
void RestoreBoundTexture();

}  // namespace hlx
