/*
 * Creates, fills, samples, copies and deletes GL textures of the 2D, cube, 3D, array and
 * multisample kinds. An allocator takes a name with Generate, stores the description, works out
 * the level count, reserves or uploads the levels and ends in FinishAllocation, which sets the
 * level range and a first sampler state. Region uploads and sampler changes put the main context's
 * cached binding back, so code that goes on with the texture binds it again. Deletion, and uploads
 * from threads without GL, go to the main context as commands. A mutex in the texture serialises
 * region uploads and framebuffer copies.
 */
#include "render/textures/GlTexture.h"

#include <GL/glew.h>

#include <memory>
#include <vector>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderDevice.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

// Filter rows 0 .. 7 from their three bits, row 8 linear without mips, rows
// 9 .. 16 the first eight with depth comparison.
struct FilterTable {
  SamplerFilterRow rows[17];
  FilterTable() {
    for (uint32_t i = 0; i < 8; ++i) {
      // Bit 0 picks the mip filter, bit 1 magnification and bit 2 minification: row 6 (binary 110)
      // is GL_LINEAR_MIPMAP_NEAREST with GL_LINEAR, and row 7 is linear throughout.
      const bool mipLinear = (i & 1) != 0;
      const bool magLinear = (i & 2) != 0;
      const bool minLinear = (i & 4) != 0;
      const uint32_t minFilter = minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                           : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
      rows[i] = SamplerFilterRow{minFilter, magLinear ? uint32_t{GL_LINEAR} : uint32_t{GL_NEAREST}, GL_NONE};
      rows[i + 9] = SamplerFilterRow{rows[i].minFilter, rows[i].magFilter, GL_COMPARE_REF_TO_TEXTURE};
    }
    rows[8] = SamplerFilterRow{GL_LINEAR, GL_LINEAR, GL_NONE};
  }
};
const FilterTable gFilterTable;

struct Presets {
  SamplerState states[kSamplerPresetCount];
  Presets() {
    auto make = [](uint32_t filter, uint32_t wrap) {
      SamplerState state;
      state.filter = filter;
      state.wrapS = state.wrapT = state.wrapR = wrap;
      return state;
    };
    states[kPresetTrilinearClamp] = make(7, kGlClampToEdge);
    states[kPresetPointClamp] = make(0, kGlClampToEdge);
    states[kPresetPointRepeat] = make(0, kGlRepeat);
    states[kPresetTrilinearClamp2] = make(7, kGlClampToEdge);
    states[kPresetLinearNearestMipClamp] = make(6, kGlClampToEdge);
    states[kPresetTrilinearRepeat] = make(7, kGlRepeat);
    states[kPresetLinearNearestMipRepeat] = make(6, kGlRepeat);
    // The anisotropic presets mirror four consecutive base presets by offset, so both groups must
    // keep the same order in the enumeration. They stay plain copies until
    // UpdateAnisotropicSamplers gives them a ratio.
    for (int i = 0; i < 4; ++i) states[kPresetAnisoTrilinearClamp2 + i] = states[kPresetTrilinearClamp2 + i];
  }
};
Presets gPresets;  // main thread: the draw API sets the anisotropic copies

// Null while there is no device; callers then take the path without the optional feature.
const GpuCapabilities* Caps() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

// Halves a level size, never below 1.
int32_t Half(int32_t size) { return size > 1 ? size / 2 : 1; }

}  // namespace

bool TextureDesc::operator==(const TextureDesc& o) const {
  return width == o.width && height == o.height && depth == o.depth && format == o.format && samples == o.samples &&
         reserved0 == o.reserved0 && levels == o.levels && levelLimit == o.levelLimit &&
         generateMips == o.generateMips && baseLevel == o.baseLevel && reserved1 == o.reserved1 &&
         reserved2 == o.reserved2 && linearCpuCached == o.linearCpuCached &&
         renderTargetAttachment == o.renderTargetAttachment;
}

// The comparison is exact, floats included. ApplySampler and the override pair use it to skip GL
// calls, so a state holding a NaN would be applied again every time.
bool SamplerState::operator==(const SamplerState& other) const {
  return filter == other.filter && wrapS == other.wrapS && wrapT == other.wrapT && wrapR == other.wrapR &&
         compareFunction == other.compareFunction && lodBias == other.lodBias &&
         maxAnisotropy == other.maxAnisotropy && border[0] == other.border[0] && border[1] == other.border[1] &&
         border[2] == other.border[2] && border[3] == other.border[3] && minLod == other.minLod &&
         maxLod == other.maxLod;
}

const SamplerState& SamplerState::PointClamp() { return gPresets.states[kPresetPointClamp]; }
const SamplerState& SamplerState::TrilinearClamp() { return gPresets.states[kPresetTrilinearClamp]; }

// A preset out of range falls back on trilinear clamp. The result refers to the shared table, so a
// later UpdateAnisotropicSamplers shows through it; textures keep copies and need ReapplySampler
// to follow.
const SamplerState& GetSamplerPreset(SamplerPreset preset) {
  return gPresets.states[preset >= 0 && preset < kSamplerPresetCount ? preset : kPresetTrilinearClamp];
}

// Each copy is rebuilt from its base preset before the ratio is set, so the two differ in
// maxAnisotropy alone. The ratio is stored as given; ApplySamplerState limits it to what the
// device offers.
void UpdateAnisotropicSamplers(float maxAnisotropy) {
  for (int k = 0; k < 4; ++k) {
    gPresets.states[kPresetAnisoTrilinearClamp2 + k] = gPresets.states[kPresetTrilinearClamp2 + k];
    gPresets.states[kPresetAnisoTrilinearClamp2 + k].maxAnisotropy = maxAnisotropy;
  }
}

// Settings 1 to 4 give two to the power of the value; 0 and anything else give 1, which is no
// anisotropy.
float AnisotropyForFilteringSetting(int32_t value) {
  switch (value) {
    case 1:
      return 2.0f;
    case 2:
      return 4.0f;
    case 3:
      return 8.0f;
    case 4:
      return 16.0f;
    default:
      return 1.0f;
  }
}

// GL derives the other levels from the base level, so that one must hold its pixels before this
// runs.
void GenerateMipmapsNow(GlTexture& texture) {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  if (texture.name == 0 || (main != nullptr && !main->IsInUse(&texture))) return;
  Gl().BindTexture(texture.target, texture.name);
  Gl().GenerateMipmap(texture.target);
  // The cache's binding of the active unit comes back.
  RestoreBoundTexture();
}

// The call takes the texture by name, so nothing is bound or restored. The contents of the levels
// become undefined while their storage stays.
void InvalidateLevelsNow(GlTexture& texture) {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  if (texture.name == 0 || texture.levelCount < 1 || (main != nullptr && !main->IsInUse(&texture))) return;
  for (int32_t level = 0; level < texture.levelCount; ++level) Gl().InvalidateTexImage(texture.name, level);
}

// The cache has to describe the GL context current here, because its entries are compared and
// rewritten together with GL's own bindings. A name GL no longer knows is not deleted, but the
// units are still searched for it.
void DeleteGlTextureNow(uint32_t name, GlStateCache& cache) {
  const GlFunctions& gl = Gl();
  if (name != 0 && gl.IsTexture(name) == GL_TRUE) gl.DeleteTextures(1, &name);
  const GpuCapabilities* caps = Caps();
  if (name == 0 || caps == nullptr || caps->maxTextureImageUnits < 2) return;
  const int32_t units =
      caps->maxTextureImageUnits < GlStateCache::kTextureUnits ? caps->maxTextureImageUnits : GlStateCache::kTextureUnits;
  // Unit 0 belongs to creation and uploads; draws bind from unit 1 on.
  for (int32_t unit = 1; unit < units; ++unit) {
    // The search stops at the first unit that held the name; the command in Release then clears it
    // from the remaining entries.
    if (cache.textureUnitBindings[unit] != name) continue;
    GLint active = GL_TEXTURE0;
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    cache.textureUnitBindings[unit] = 0;
    cache.textureUnitTargets[unit] = GL_TEXTURE_2D;
    // Whatever cache tracks the active unit stays true.
    gl.ActiveTexture(static_cast<GLenum>(active));
    return;
  }
}

// Rows beyond 16 fall back on row 7, linear in all three filters.
const SamplerFilterRow& SamplerFilterTable(uint32_t row) { return gFilterTable.rows[row < 17 ? row : 7]; }

GlTexture::~GlTexture() { Release(*this); }

// A generated name becomes a texture object of this kind at its first bind, and the IsTexture test
// in FinishAllocation relies on that. `name` is overwritten, so an earlier texture must be
// released first. backendId records which GL context the name belongs to, for Release to compare
// later.
void GlTexture::Generate(uint32_t glTarget) {
  const GlFunctions& gl = Gl();
  gl.BindTexture(glTarget, 0);
  gl.GenTextures(1, &name);
  gl.BindTexture(glTarget, name);
  target = glTarget;
  backendId = GetBackendId();
}

// Multisampling or disabled mips give one level, even if the description lists more. An explicit
// count above 1 is taken as given, and so is whatever count a compressed format states. Otherwise
// the chain runs down to one texel along the larger side: 256 x 64 halves 256 eight times, which
// makes 9 levels.
void GlTexture::ComputeLevelCount(const TextureDesc& d) {
  if (d.generateMips == 0 || d.samples >= 2) {
    levelCount = 1;
  } else if (d.levels > 1) {
    levelCount = d.levels;
  } else if (IsCompressedFormat(d.format)) {
    levelCount = d.levels;
  } else {
    int32_t size = d.width > d.height ? d.width : d.height;
    int32_t count = 1;
    while (size > 1) {
      size >>= 1;
      ++count;
    }
    levelCount = count;
  }
}

// Sets the last level GL may sample on the bound texture. That is count - 1, except that a high
// anisotropy on a 2D texture cuts off the smallest levels. With 10 levels, a ratio of 4 ends at
// level 9, 8 ends at level 8 and 16 ends at level 7. The ratio is the smaller of the device's
// limit and the one in `sampler`.
void GlTexture::SetMaxLevel(int32_t count) {
  int32_t reduction = 1;
  const GpuCapabilities* caps = Caps();
  if (count >= 2 && target == GL_TEXTURE_2D && caps != nullptr && caps->hasAnisotropy) {
    const float a = caps->maxAnisotropy < sampler.maxAnisotropy ? caps->maxAnisotropy : sampler.maxAnisotropy;
    if (a > 1.0f) {
      int32_t e = static_cast<int32_t>(a);
      int32_t log = 0;
      while (e > 1) {
        e >>= 1;
        ++log;
      }
      // A ratio of 2 gives k = 0, raised to 1 so the result stays below count. The cap at count
      // keeps it from going negative: 2 levels at a ratio of 16 give k = 3, a reduction of 2 and a
      // last level of 0.
      const int32_t k = log - 1;
      reduction = k >= count ? count : (k > 1 ? k : 1);
    }
  }
  Gl().TexParameteri(target, GL_TEXTURE_MAX_LEVEL, count - reduction);
}

// Without force, a state that is already in place costs no GL call. Force is for a new GL name,
// whose parameters are GL's defaults whatever `sampler` says.
void GlTexture::ApplySampler(const SamplerState& state, bool force) {
  if (target == GL_TEXTURE_2D_MULTISAMPLE) return;
  samplerPreset = -1;  // a state of its own until ApplySamplerPreset names one
  if (samplerOverride && !force) {
    // The binding's state stays in GL; this one returns when the override ends.
    savedSampler = state;
    return;
  }
  if (state == sampler && !force) return;
  ApplySamplerState(state);
}

// The preset is recorded after the call because ApplySampler resets it to -1. Keeping the index
// beside the state lets ReapplySampler pick up a changed table.
void GlTexture::ApplySamplerPreset(SamplerPreset preset, bool force) {
  ApplySampler(GetSamplerPreset(preset), force);
  samplerPreset = preset;
}

void GlTexture::ReapplySampler() {
  if (target == GL_TEXTURE_2D_MULTISAMPLE || name == 0) return;
  // A preset is looked up afresh, which is how a new anisotropy reaches a texture that already
  // exists. A state set directly comes from savedSampler during an override and from `sampler`
  // otherwise.
  const SamplerState state =
      samplerPreset >= 0 ? GetSamplerPreset(static_cast<SamplerPreset>(samplerPreset)) : (samplerOverride ? savedSampler : sampler);
  // During an override only the saved state is refreshed; it reaches GL when EndSamplerOverride
  // puts it back.
  if (samplerOverride) {
    savedSampler = state;
    return;
  }
  ApplySamplerState(state);
}

// Overrides do not stack. A second call swaps the state in GL but keeps what the first one saved,
// so a single EndSamplerOverride returns to the state before both.
void GlTexture::BeginSamplerOverride(const SamplerState& state) {
  if (target == GL_TEXTURE_2D_MULTISAMPLE || name == 0) return;
  if (!samplerOverride) {
    savedSampler = sampler;
    samplerOverride = true;
  }
  if (state != sampler) ApplySamplerState(state);
}

void GlTexture::EndSamplerOverride() {
  if (!samplerOverride) return;
  samplerOverride = false;
  // If the texture lost its name during the override, there is nothing to write to and clearing
  // the flag is enough.
  if (name != 0 && savedSampler != sampler) ApplySamplerState(savedSampler);
}

// Writes one state to GL parameter by parameter and records it in `sampler`. The optional
// parameters are sent only where the capabilities report them, since GL would reject an unknown
// one.
void GlTexture::ApplySamplerState(const SamplerState& state) {
  const GlFunctions& gl = Gl();
  const GpuCapabilities* caps = Caps();
  gl.BindTexture(target, name);
  const SamplerFilterRow& row = SamplerFilterTable(state.filter);
  uint32_t minFilter = row.minFilter;
  if (levelCount == 1) {
    // A single level has no mips to filter between.
    if (minFilter == GL_NEAREST_MIPMAP_NEAREST || minFilter == GL_NEAREST_MIPMAP_LINEAR) minFilter = GL_NEAREST;
    if (minFilter == GL_LINEAR_MIPMAP_NEAREST || minFilter == GL_LINEAR_MIPMAP_LINEAR) minFilter = GL_LINEAR;
  }
  gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
  gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(row.magFilter));
  if (caps != nullptr && caps->hasAnisotropy && target == GL_TEXTURE_2D) {
    // A request for 16 on a device that offers 8 sets 8, while `sampler` goes on holding the
    // requested 16.
    const float a = state.maxAnisotropy < caps->maxAnisotropy ? state.maxAnisotropy : caps->maxAnisotropy;
    gl.TexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, a);
  }
  gl.TexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(state.wrapS));
  gl.TexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(state.wrapT));
  if (caps != nullptr && caps->hasTexture3D) gl.TexParameteri(target, GL_TEXTURE_WRAP_R, static_cast<GLint>(state.wrapR));
  if (target == GL_TEXTURE_2D && caps != nullptr && caps->hasShadowSamplers && caps->hasDepthTextures) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, static_cast<GLint>(row.compareMode));
    gl.TexParameteri(target, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(state.compareFunction));
  }
  // Recorded before SetMaxLevel runs, because that reads the anisotropy from `sampler`.
  sampler = state;
  // A level limit of the description stays in force (the allocation set it
  // just before applying the sampler).
  SetMaxLevel(desc.levelLimit != 0 ? desc.levelLimit : levelCount);
  RestoreBoundTexture();
}

// Specifies one level of the texture bound by the caller. The format comes from desc, which must
// be set first; null data reserves the level without pixels. A compressed level also needs its
// size in bytes, which GL does not work out itself.
void GlTexture::CreateLevel(uint32_t glTarget, int32_t level, int32_t w, int32_t h, const void* data) {
  const TextureFormatInfo& info = TextureFormatTable(desc.format);
  if (IsCompressedFormat(desc.format)) {
    Gl().CompressedTexImage2D(glTarget, level, info.internalFormat, w, h, 0,
                              static_cast<GLsizei>(ImageSize(w, h, desc.format)), data);
  } else {
    Gl().TexImage2D(glTarget, level, static_cast<GLint>(info.internalFormat), w, h, 0, info.format, info.type, data);
  }
}

// Fills a whole level that already has storage. glTarget may be a single cube face, while the bind
// uses the texture's own target because GL binds a cube map as a whole.
void GlTexture::SubImage(uint32_t glTarget, int32_t level, int32_t w, int32_t h, const void* data) {
  // A level upload into storage: under the mutex, like every upload.
  const TextureFormatInfo& info = TextureFormatTable(desc.format);
  // The mutex is not recursive, so a caller must not hold it already.
  std::lock_guard<std::mutex> lock(mutex);
  Gl().BindTexture(target, name);
  if (IsCompressedFormat(desc.format)) {
    Gl().CompressedTexSubImage2D(glTarget, level, 0, 0, w, h, info.internalFormat,
                                 static_cast<GLsizei>(ImageSize(w, h, desc.format)), data);
  } else {
    Gl().TexSubImage2D(glTarget, level, 0, 0, w, h, info.format, info.type, data);
  }
  RestoreBoundTexture();
}

// levelData may be null for storage without pixels. Otherwise it needs an entry for level 0, and
// d.levels entries when a chain is described. dataSize is the byte count of all levels together
// and tells UploadMipChain where the pixels end.
bool GlTexture::AllocateLevels(const TextureDesc& d, const MipLevelData* levelData, uint64_t dataSize) {
  const GlFunctions& gl = Gl();
  const GpuCapabilities* caps = Caps();
  const uint32_t glTarget = d.samples < 2 ? GL_TEXTURE_2D : GL_TEXTURE_2D_MULTISAMPLE;
  Generate(glTarget);
  // Stored before any upload, since CreateLevel and UploadRegion take the format and the level
  // limit from here.
  desc = d;
  if (d.linearCpuCached != 0 && caps != nullptr && caps->hasIntelMapTexture) {
    gl.TexParameteri(glTarget, 0x83FF, 2);
  }
  ComputeLevelCount(d);
  const TextureFormatInfo& info = TextureFormatTable(d.format);
  if (d.samples >= 2) {
    if (caps != nullptr && caps->hasTextureStorageMultisample) {
      gl.TexStorage2DMultisample(glTarget, d.samples, info.internalFormat, d.width, d.height, GL_TRUE);
    } else {
      gl.TexImage2DMultisample(glTarget, d.samples, info.internalFormat, d.width, d.height, GL_TRUE);
    }
    // A multisample texture has one level and takes no pixels from the caller, so the rest does
    // not apply.
    return FinishAllocation(d);
  }
  const bool storage = caps != nullptr && caps->hasTextureStorage;
  const void* base = levelData != nullptr ? levelData[0].data : nullptr;
  if (storage) {
    // Immutable storage reserves every level in one call; after it, levels can be filled but not
    // specified again.
    gl.TexStorage2D(glTarget, levelCount, info.storageFormat != 0 ? info.storageFormat : info.internalFormat, d.width,
                    d.height);
    if (base != nullptr) UploadRegion(0, 0, 0, d.width, d.height, d.format, base);
  } else {
    CreateLevel(glTarget, d.baseLevel, d.width, d.height, base);
  }
  // A region upload binds the cache's texture again when it ends.
  gl.BindTexture(glTarget, name);
  if (levelCount > 1) {
    // A described chain comes from the caller's data; otherwise GL computes the smaller levels
    // from level 0.
    if (d.levels > 1 || IsCompressedFormat(d.format)) {
      UploadMipChain(d.levels, levelData, dataSize, storage);
    } else {
      gl.GenerateMipmap(glTarget);
    }
  }
  return FinishAllocation(d);
}

// Adds levels 1 and up while the data lasts; `total` counts the bytes from level 0 on. At 4 bytes
// per texel, 4 x 4 takes 64 bytes, 2 x 2 adds 16 and 1 x 1 adds 4. With a dataSize of 80, level 1
// is the last one written. With 70 the data ends inside level 1, which gets no pixels, and the
// chain stops there.
void GlTexture::UploadMipChain(int32_t levels, const MipLevelData* levelData, uint64_t dataSize, bool storage) {
  if (levels <= 1) return;
  uint64_t total = ImageSize(desc.width, desc.height, desc.format);
  // Data that covers level 0 alone ends the work here. With null levelData the size plays no part,
  // and levels without immutable storage are all reserved empty.
  if (levelData != nullptr && total >= dataSize) return;
  int32_t w = desc.width;
  int32_t h = desc.height;
  for (int32_t i = 1; i < levels; ++i) {
    w = Half(w);
    h = Half(h);
    const uint32_t size = ImageSize(w, h, desc.format);
    total += size;
    const void* data = levelData != nullptr && i < desc.levels ? levelData[i].data : nullptr;
    if (data != nullptr && dataSize < total) {
      // The caller's data ends inside this level: it is not read past its end.
      if (storage) return;
      data = nullptr;
    }
    if (storage) {
      if (data != nullptr) UploadRegion(i, 0, 0, w, h, desc.format, data);
    } else {
      CreateLevel(GL_TEXTURE_2D, i, w, h, data);
    }
    if (levelData != nullptr && total >= dataSize) return;
  }
}

// `faces` may be null, and so may the list of a single face. A list that is given needs an entry
// for each level read: one, or d.levels when a chain is described. GL requires square faces, so
// width and height must be equal.
bool GlTexture::AllocateCube(const TextureDesc& d, const MipLevelData* const* faces) {
  const GlFunctions& gl = Gl();
  const GpuCapabilities* caps = Caps();
  Generate(GL_TEXTURE_CUBE_MAP);
  desc = d;
  ComputeLevelCount(d);
  const TextureFormatInfo& info = TextureFormatTable(d.format);
  const bool storage = caps != nullptr && caps->hasTextureStorage;
  auto faceData = [faces](int face, int32_t level) -> const void* {
    return faces != nullptr && faces[face] != nullptr ? faces[face][level].data : nullptr;
  };
  if (storage) {
    gl.TexStorage2D(GL_TEXTURE_CUBE_MAP, levelCount, info.storageFormat != 0 ? info.storageFormat : info.internalFormat,
                    d.width, d.height);
    // The face enumerators are consecutive, so `faces` is ordered +X, -X, +Y, -Y, +Z, -Z.
    for (int face = 0; face < 6; ++face) {
      const void* data = faceData(face, 0);
      if (data != nullptr) SubImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, d.width, d.height, data);
    }
  } else {
    for (int face = 0; face < 6; ++face) {
      CreateLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, d.baseLevel, d.width, d.height, faceData(face, 0));
    }
  }
  if (levelCount > 1) {
    if (d.levels > 1 || IsCompressedFormat(d.format)) {
      for (int face = 0; face < 6; ++face) {
        int32_t w = d.width;
        int32_t h = d.height;
        for (int32_t k = 1; k < d.levels; ++k) {
          w = Half(w);
          h = Half(h);
          const void* data = faceData(face, k);
          const uint32_t faceTarget = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
          // Without immutable storage a level must be specified even when it has no pixels, or the
          // chain would be incomplete. With it the level exists already, and only real data needs
          // a call.
          if (!storage) {
            CreateLevel(faceTarget, k, w, h, data);
          } else if (data != nullptr) {
            SubImage(faceTarget, k, w, h, data);
          }
        }
      }
    } else {
      // Each SubImage put the cached binding back, so the cube has to be bound again for GL to
      // work on it.
      gl.BindTexture(GL_TEXTURE_CUBE_MAP, name);
      gl.GenerateMipmap(GL_TEXTURE_CUBE_MAP);
    }
  }
  return FinishAllocation(d);
}

// Specifies each level with glTexImage3D, whether or not the device offers immutable storage.
// levelData follows the same rule as in AllocateLevels: null, or an entry for each level
// described.
bool GlTexture::Allocate3D(const TextureDesc& d, const MipLevelData* levelData) {
  const GlFunctions& gl = Gl();
  Generate(GL_TEXTURE_3D);
  desc = d;
  ComputeLevelCount(d);
  const TextureFormatInfo& info = TextureFormatTable(d.format);
  auto levelPixels = [levelData](int32_t level) -> const void* {
    return levelData != nullptr ? levelData[level].data : nullptr;
  };
  gl.TexImage3D(GL_TEXTURE_3D, d.baseLevel, static_cast<GLint>(info.internalFormat), d.width, d.height, d.depth, 0,
                info.format, info.type, levelPixels(0));
  if (levelCount > 1) {
    if (d.levels > 1) {
      int32_t w = d.width;
      int32_t h = d.height;
      int32_t z = d.depth;
      for (int32_t k = 1; k < d.levels; ++k) {
        w = Half(w);
        h = Half(h);
        // Depth shrinks along with the other sides and each stops at 1: 8 x 8 x 2 goes to 4 x 4 x
        // 1, then 2 x 2 x 1 and 1 x 1 x 1.
        z = Half(z);
        gl.TexImage3D(GL_TEXTURE_3D, k, static_cast<GLint>(info.internalFormat), w, h, z, 0, info.format, info.type,
                      levelPixels(k));
      }
    } else if (!IsCompressedFormat(d.format)) {
      gl.GenerateMipmap(GL_TEXTURE_3D);
    }
  }
  return FinishAllocation(d);
}

// Reserves the layers without pixels, to be filled or rendered into later. d.depth is the number
// of layers here, not a size that shrinks.
bool GlTexture::AllocateArray(const TextureDesc& d) {
  const GlFunctions& gl = Gl();
  const GpuCapabilities* caps = Caps();
  const uint32_t glTarget = d.samples < 2 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
  Generate(glTarget);
  desc = d;
  ComputeLevelCount(d);
  const TextureFormatInfo& info = TextureFormatTable(d.format);
  const int32_t layers = d.depth;
  if (d.samples < 2) {
    const bool storage = caps != nullptr && caps->hasTextureStorage;
    const bool compressed = IsCompressedFormat(d.format);
    auto createLevel = [&](int32_t level, int32_t w, int32_t h) {
      if (compressed) {
        // GL expects the bytes of the whole level, which is one layer's size times the number of
        // layers.
        gl.CompressedTexImage3D(glTarget, level, info.internalFormat, w, h, layers, 0,
                                static_cast<GLsizei>(ImageSize(w, h, d.format) * static_cast<uint32_t>(layers)), nullptr);
      } else {
        gl.TexImage3D(glTarget, level, static_cast<GLint>(info.internalFormat), w, h, layers, 0, info.format, info.type,
                      nullptr);
      }
    };
    if (storage) {
      gl.TexStorage3D(glTarget, levelCount, info.storageFormat != 0 ? info.storageFormat : info.internalFormat, d.width,
                      d.height, layers);
    } else {
      createLevel(d.baseLevel, d.width, d.height);
    }
    if (levelCount > 1) {
      if (d.levels > 1 || compressed) {
        int32_t w = d.width;
        int32_t h = d.height;
        // Width and height halve while the layer count stays the same at each level. With
        // immutable storage the levels exist already and the loop does not run.
        for (int32_t k = 1; k < d.levels && !storage; ++k) {
          w = Half(w);
          h = Half(h);
          createLevel(k, w, h);
        }
      } else {
        gl.GenerateMipmap(glTarget);
      }
    }
  } else if (caps != nullptr && caps->hasTextureStorageMultisample) {
    gl.TexStorage3DMultisample(glTarget, d.samples, info.internalFormat, d.width, d.height, layers, GL_TRUE);
  } else {
    gl.TexImage3DMultisample(glTarget, d.samples, info.internalFormat, d.width, d.height, layers, GL_TRUE);
  }
  return FinishAllocation(d);
}

// Shared last step of the allocators; it expects `target`, `name`, desc and levelCount to be set.
bool GlTexture::FinishAllocation(const TextureDesc& d) {
  const GlFunctions& gl = Gl();
  // Multisample textures take no sampler parameters (GL rejects them).
  const bool multisample = target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
  // Uploads made during the allocation bound the cache's texture again.
  gl.BindTexture(target, name);
  if (!multisample) {
    gl.TexParameteri(target, GL_TEXTURE_BASE_LEVEL, d.baseLevel);
    SetMaxLevel(d.levelLimit != 0 ? d.levelLimit : levelCount);
    // Forced, because the new name carries GL's defaults even when `sampler` already equals this
    // state. Depth formats get nearest filtering, the others trilinear. The call resets
    // samplerPreset to -1, so a preset has to be applied after the allocation, not before it.
    ApplySampler(DepthBits(d.format) != 0 ? SamplerState::PointClamp() : SamplerState::TrilinearClamp(), true);
  }
  allocated = true;
  formatIndex = d.format;
  width = d.width;
  height = d.height;
  RestoreBoundTexture();
  RenderContext::ClearInUse(this);
  // True means that GL knows the name as a texture of the current context.
  return name != 0 && gl.IsTexture(name) == GL_TRUE;
}

// A format without an internal format, or a size or count below 1, is refused before GL is
// touched. A failed allocation is released at once, so the texture is left without a name.
bool GlTexture::Allocate2D(int32_t w, int32_t h, int format, int32_t levelCountWanted) {
  if (TextureFormatTable(format).internalFormat == 0 || w <= 0 || h <= 0 || levelCountWanted <= 0) return false;
  TextureDesc d;
  d.width = w;
  d.height = h;
  d.format = format;
  d.levels = levelCountWanted;
  // Must be set for more than one level: with 0, ComputeLevelCount answers 1 and ignores d.levels.
  d.generateMips = levelCountWanted > 1 ? 1 : 0;
  const bool ok = AllocateLevels(d, nullptr, 0);
  if (!ok) Release(*this);
  return ok;
}

// The size goes on to GL unchecked, so both sides must be positive.
bool GlTexture::CreateRgba8(int32_t w, int32_t h) {
  TextureDesc d;
  d.width = w;
  d.height = h;
  d.format = 7;
  d.levels = 1;
  const bool ok = AllocateLevels(d, nullptr, 0);
  ApplySamplerIfChanged(GetSamplerPreset(kPresetTrilinearClamp2));
  return ok;
}

// Makes GL's binding agree with the main context's cache again after a texture was bound behind
// its back. On another thread it does nothing, since that cache does not describe the GL state
// there.
void RestoreBoundTexture() {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  if (main == nullptr || !main->OnOwningThread()) return;
  // The cache tracks unit 0's binding, which is the unit allocations use.
  Gl().BindTexture(main->cache.textureUnitTargets[0], main->cache.textureUnitBindings[0]);
}

// Gives up the name at once and leaves the GL deletion to a command. The command captures two
// numbers and not the texture, because the destructor calls this and the object may be gone when
// it runs. A second call finds the name 0 and submits nothing. desc and levelCount are reset,
// while width and height keep their last values.
void GlTexture::Release(GlTexture& texture) {
  if (texture.name != 0) {
    if (texture.allocated) RenderContext::MarkInUse(&texture);
    const uint32_t old = texture.name;
    const uint64_t generation = texture.backendId;
    texture.name = 0;
    RenderDevice* device = RenderDevice::Get();
    RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
    // Without a main context the GL object went with its GL context.
    if (main != nullptr) {
      main->Submit([old, generation](RenderContext& context) {
        // A name of an earlier GL context went with it; the context of now
        // may have handed the same number to another texture.
        if (generation != context.BackendId()) return;
        if (Gl().IsTexture(old) != GL_TRUE) return;
        DeleteGlTextureNow(old, context.cache);
        // The cache must not name a texture GL may hand out again (unit 0 too).
        for (uint32_t& bound : context.cache.textureUnitBindings) {
          if (bound == old) bound = 0;
        }
      });
    }
  }
  texture.desc = TextureDesc{};
  texture.levelCount = 0;
}

// `format` describes the pixels passed in, while the texture's own format decides between the
// compressed and the plain call. With an unpack buffer bound, GL reads `data` as an offset into
// it.
void GlTexture::UploadRegion(int32_t level, int32_t x, int32_t y, int32_t w, int32_t h, int format,
                             const void* data) {
  const GlFunctions& gl = Gl();
  uint32_t size = ImageSize(w, h, format);
  std::lock_guard<std::mutex> lock(mutex);
  gl.BindTexture(target, name);
  // levelLimit is a count, so with a limit of 3 the first level outside is 3. Writing it widens
  // the range to levelCount, and the limit comes back after the upload.
  const bool outsideLimit = desc.levelLimit != 0 && level >= desc.levelLimit;
  // The level being written must lie inside the sampled range while it is written.
  if (outsideLimit) SetMaxLevel(levelCount);
  if (IsCompressedFormat(desc.format)) {
    const GpuCapabilities* caps = Caps();
    if ((desc.format == 31 || desc.format == 32) && caps != nullptr && caps->etc2SubImageNeeds32Bytes) {
      // The byte count then covers the rows from the top of the level: y = 4 and h = 4 count as 8
      // rows.
      size = ImageSize(w, y + h, format);
    }
    gl.CompressedTexSubImage2D(target, level, x, y, w, h, TextureFormatTable(format).internalFormat,
                               static_cast<GLsizei>(size), data);
  } else {
    const TextureFormatInfo& info = TextureFormatTable(format);
    gl.TexSubImage2D(target, level, x, y, w, h, info.format, info.type, data);
  }
  if (outsideLimit) SetMaxLevel(desc.levelLimit);
  RestoreBoundTexture();
}

// A queued upload holds only a bare pointer, so the context is asked about it before a field is
// read. A texture released in the meantime has a name of 0 and is skipped.
void UploadRegionCommand(GlTexture* texture, int32_t level, int32_t x, int32_t y, int32_t w, int32_t h, int format,
                         const void* data, RenderContext& context) {
  if (texture == nullptr || !context.IsInUse(texture)) return;
  if (texture->name != 0 && texture->desc.width != 0) texture->UploadRegion(level, x, y, w, h, format, data);
}

// Uploads at once when the calling thread can use GL, and otherwise submits a command to the main
// context. Having GL means being on the main context's thread or holding a different context. With
// neither a main context nor one of its own, the call does nothing. In both cases the caller may
// free its pixels on return.
void GlTexture2D::UpdateRegion(int32_t level, int32_t x, int32_t y, int32_t w, int32_t h, int format,
                               const void* data) {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  RenderContext* own = device != nullptr ? device->GetThreadRenderContext() : nullptr;
  // A thread with a GL context of its own asks its own context.
  const bool hasGl = (main != nullptr && main->OnOwningThread()) || (own != nullptr && own != main);
  if (hasGl) {
    GLint unpack = 0;
    Gl().GetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
    // `data` is an offset into the bound buffer: only this context can use it.
    if (unpack != 0) {
      UploadRegion(level, x, y, w, h, format, data);
      return;
    }
    if (main == nullptr || main->OnOwningThread() || own != main) {
      if (main != nullptr) {
        UploadRegionCommand(this, level, x, y, w, h, format, data, *main);
      } else {
        UploadRegion(level, x, y, w, h, format, data);
      }
      return;
    }
  }
  if (main == nullptr) return;
  // The owning thread runs it later: the command keeps its own copy of the pixels.
  const uint32_t size = ImageSize(w, h, format);
  // `data` must hold as many bytes as ImageSize gives for the region. Null gives an empty vector,
  // which the command turns back into null.
  auto pixels = std::make_shared<std::vector<uint8_t>>(static_cast<const uint8_t*>(data),
                                                       static_cast<const uint8_t*>(data) + (data != nullptr ? size : 0));
  main->Submit([this, level, x, y, w, h, format, pixels](RenderContext& context) {
    UploadRegionCommand(this, level, x, y, w, h, format, pixels->empty() ? nullptr : pixels->data(), context);
  });
}

// Copies from the current render target in one of two ways. An image copy between textures is used
// when the device has it and the first colour texture has the same target as the destination;
// otherwise GL reads the bound framebuffer.
void GlTexture::CopyFromFramebuffer(GlStateCache& cache, GlTexture& destination, int32_t level, int32_t destX,
                                    int32_t destY, int32_t srcX, int32_t srcY, int32_t w, int32_t h,
                                    int64_t targetOverride) {
  const GlFunctions& gl = Gl();
  const GpuCapabilities* caps = Caps();
  GlTexture* source = nullptr;
  RenderTarget* current = cache.currentRenderTarget;
  if (current != nullptr && current->framebuffer != 0 && !current->colourTextures.empty()) {
    source = current->colourTextures.front();
  }
  std::lock_guard<std::mutex> lock(destination.mutex);
  if (caps != nullptr && caps->hasCopyImage && source != nullptr && source->target == destination.target) {
    // The image copy works on level 0, whatever level was asked.
    gl.CopyImageSubData(source->name, source->target, 0, srcX, srcY, 0, destination.name, destination.target, 0,
                        destX, destY, 0, w, h, 1);
    // The image copy works by name and binds nothing, so there is no binding to put back.
    return;
  }
  // -1 stands for the destination's own target. A cube map needs one of its faces here, because
  // glCopyTexSubImage2D does not accept GL_TEXTURE_CUBE_MAP.
  const uint32_t copyTarget = targetOverride != -1 ? static_cast<uint32_t>(targetOverride) : destination.target;
  gl.BindTexture(destination.target, destination.name);
  gl.CopyTexSubImage2D(copyTarget, level, destX, destY, srcX, srcY, w, h);
  gl.BindTexture(cache.textureUnitTargets[0], cache.textureUnitBindings[0]);
}

// Attaches level 0 to whichever framebuffer is bound. With stencil the same texture serves both
// attachments, so its format must hold both depth and stencil.
void GlTexture::AttachDepth(bool withStencil) const {
  const GlFunctions& gl = Gl();
  gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, name, 0);
  if (withStencil) gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, target, name, 0);
}

// Works on the bound framebuffer and on colour attachment 0. Arguments that do not fit the kind of
// texture are ignored: level for multisample ones, layer outside 3D and arrays, face outside cube
// maps. `face` is the GL enumerator, such as GL_TEXTURE_CUBE_MAP_POSITIVE_X, and not an index from
// 0 to 5. Any other target attaches nothing.
void GlTexture::AttachColour(int32_t level, int32_t layer, uint32_t face) const {
  const GlFunctions& gl = Gl();
  switch (target) {
    case GL_TEXTURE_2D:
      gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, level);
      break;
    case GL_TEXTURE_2D_MULTISAMPLE:
      gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, name, 0);
      break;
    case GL_TEXTURE_CUBE_MAP:
      gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face, name, level);
      break;
    case GL_TEXTURE_3D:
      gl.FramebufferTexture3DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_3D, name, level, layer);
      break;
    case GL_TEXTURE_2D_ARRAY:
      gl.FramebufferTextureLayerEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, name, level, layer);
      break;
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
      gl.FramebufferTextureLayerEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, name, 0, layer);
      break;
    default:
      break;
  }
}

}  // namespace hlx
