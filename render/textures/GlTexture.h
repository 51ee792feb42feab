// GlTexture, TextureDesc, SamplerState and the texture format table: the
// record of one GL texture object (target, name, description, level count,
// sampler last applied) and the 33 formats by index with their sizes.
//
// 2D textures are allocated level by level (immutable storage when the
// device has it), with the level count from the description and the sampler
// preset of their format; SetMaxLevel keeps the smallest levels out of
// anisotropic sampling. The texture owns its GL name; Release (and
// the destructor) clears the record at once and deletes the GL object
// through a command on the main render context. Allocation and attachment
// issue GL calls and run only on the thread that owns the GL context.
#pragma once

#include <cstdint>

namespace hlx {

struct TextureFormatInfo {
  uint32_t internalFormat;
  uint32_t format;
  uint32_t type;
  uint32_t storageFormat;  // sized format for immutable storage; 0: the internal format
};

inline constexpr int kTextureFormatCount = 33;
inline constexpr int kDepthStencilFormat = 14;

// Row `index` of the table; row 0 (no format) for an index out of range.
const TextureFormatInfo& TextureFormatTable(int index);
// 4x4 block formats (ids 25 to 28, 31, 32).
bool IsCompressedFormat(int format);
// Bytes of one image of one level; 0 for format 0 and ids above 32.
uint32_t ImageSize(int32_t width, int32_t height, int format);

struct TextureDesc {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 1;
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
};

struct MipLevelData {
  const void* data = nullptr;
  uint64_t size = 0;
  uint8_t owned = 0;
};

struct SamplerState {
  int32_t filter = 0;  // 0 point, 1 bilinear, 2 trilinear
  int32_t wrapS = 0x812F;  // GL_CLAMP_TO_EDGE
  int32_t wrapT = 0x812F;
  int32_t wrapR = 0x812F;
  int32_t compare = 0;  // 0: no depth comparison
  float lodBias = 0.0f;
  float maxAnisotropy = 1.0f;
  float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float minLod = -1000.0f;
  float maxLod = 1000.0f;
  bool operator==(const SamplerState& other) const;

  static SamplerState PointClamp();
  static SamplerState TrilinearClamp();
};

class GlTexture {
 public:
  GlTexture() = default;
  virtual ~GlTexture();
  GlTexture(const GlTexture&) = delete;
  GlTexture& operator=(const GlTexture&) = delete;

  // A 2D (or multisample 2D) texture from the description; levelData may be
  // null, dataSize is the byte count behind it. True when GL accepted the name.
  bool AllocateLevels(const TextureDesc& desc, const MipLevelData* levelData, uint64_t dataSize);
  // One level of a format, without data.
  bool Allocate2D(int32_t width, int32_t height, int formatIndex, int32_t levels);
  void ComputeLevelCount(const TextureDesc& desc);
  // GL_TEXTURE_MAX_LEVEL for `count` levels; the texture is bound by the caller.
  void SetMaxLevel(int32_t count);
  void ApplySampler(const SamplerState& state, bool force);
  void ApplySamplerIfChanged(const SamplerState& state) { ApplySampler(state, false); }
  // Nearest filtering, clamped to the edge: the preset of depth attachments.
  void ApplyNearestClampSampler() { ApplySamplerIfChanged(SamplerState::PointClamp()); }
  static void Release(GlTexture& texture);

  // Attaches to the bound framebuffer: depth (and stencil), or colour 0.
  void AttachDepth(bool withStencil) const;
  void AttachColour(int32_t level, int32_t layer, uint32_t face) const;

  uint64_t backendId = 2;
  bool allocated = false;
  uint32_t target = 0x0DE1;  // GL_TEXTURE_2D
  TextureDesc desc;
  int32_t levelCount = 0;
  uint32_t name = 0;
  SamplerState sampler;
  bool samplerOverride = false;
  int formatIndex = 0;  // desc.format of the allocation
  int32_t width = 0;
  int32_t height = 0;

 private:
  void Generate(uint32_t glTarget);
  void UploadMipChain(int32_t levels, const MipLevelData* levelData, uint64_t dataSize, bool storage);
  bool FinishAllocation(const TextureDesc& allocated);
  void CreateLevel(uint32_t glTarget, int32_t level, int32_t w, int32_t h, const void* data);
};

// Re-binds the state cache's texture of the active unit after a bind made
// for an allocation or upload (on the main context's thread only).
void RestoreBoundTexture();

}  // namespace hlx
