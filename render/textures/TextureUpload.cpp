/*
 * Turns a packed six-face blob into a sampled cube map, and makes empty 2-D texture objects. The
 * class picks the format id, which sets each level's byte size and so where the next level starts
 * in the blob. Measuring finishes before the cube is allocated, so a short blob leaves the
 * caller's cube untouched.
 */
#include "render/textures/TextureUpload.h"

#include <vector>

#include "render/gl/RenderDevice.h"

namespace hlx {

std::shared_ptr<GlTexture2D> CreateTexture2DObject() { return std::make_shared<GlTexture2D>(); }

int CubeMapFormatForClass(uint32_t formatClass) {
  // Dxt5 also stays at id 7, so its blob is measured at 4 bytes per texel.
  int id = 7;
  if ((formatClass & kFormatClassDxt1) != 0) {
    id = 25;
  } else if ((formatClass & kFormatClassEtc2Rgba) != 0) {
    id = 31;
  }
  RenderDevice* device = RenderDevice::Get();
  if ((formatClass & kFormatClassSrgb) != 0 && device != nullptr && device->capabilities.hasSrgbTextures) {
    // Ids 7, 25 and 31 all have an sRGB variant, so this cannot yield 0.
    id = SrgbVariant(id);
  }
  return id;
}

std::shared_ptr<GlTextureCube> CreateCubeMapFromBlob(int32_t width, int32_t height, const uint8_t* blob,
                                                     uint64_t blobSize, int32_t levelCount, bool mipmapped,
                                                     uint32_t formatClass) {
  auto cube = std::make_shared<GlTextureCube>();
  if (!FillCubeMapFromBlob(*cube, width, height, blob, blobSize, levelCount, mipmapped, formatClass)) return nullptr;
  return cube;
}

bool FillCubeMapFromBlob(GlTextureCube& cube, int32_t width, int32_t height, const uint8_t* blob, uint64_t blobSize,
                         int32_t levelCount, bool mipmapped, uint32_t formatClass) {
  if (width <= 0 || height <= 0 || levelCount < 1 || levelCount > 16) return false;
  // 1. The format of the class.
  const int id = CubeMapFormatForClass(formatClass);
  // 2. Level pointers into the blob, one running offset over all faces.
  std::vector<MipLevelData> levels(static_cast<size_t>(6 * levelCount));
  const MipLevelData* faces[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  if (blob != nullptr) {
    uint64_t offset = 0;
    for (int face = 0; face < 6; ++face) {
      for (int32_t level = 0; level < levelCount; ++level) {
        const uint64_t bytes = ImageByteSize(width >> level, height >> level, id);
        // The offset never exceeds blobSize, so the subtraction cannot wrap. An 8x8 Dxt1 face with
        // 4 levels takes 32 + 8 + 8 + 8 = 56 bytes, and six faces need 336.
        if (bytes > blobSize - offset) return false;  // the blob ends inside this level
        MipLevelData& entry = levels[static_cast<size_t>(face * levelCount + level)];
        entry.data = blob + offset;
        entry.size = bytes;
        offset += bytes;
      }
      // The pointer stays valid because levels is sized once and never grows.
      faces[face] = &levels[static_cast<size_t>(face * levelCount)];
    }
  }
  // 3. The cube map with the mipmapped default sampler.
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = id;
  desc.levels = levelCount;
  desc.generateMips = mipmapped ? 1 : 0;
  if (!cube.AllocateCube(desc, blob != nullptr ? faces : nullptr)) return false;
  cube.ApplySampler(GetSamplerPreset(kPresetTrilinearClamp), true);
  return true;
}

}  // namespace hlx
