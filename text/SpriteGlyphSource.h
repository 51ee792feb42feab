// SpriteGlyphSource: the glyph textures of the fonts, read as sprite files
// (the sprite archive's group of the font's id): the first image of the file
// becomes one RGBA texture whose single sub-image is the whole sheet.
//
// Find hands out a frame at once; Service (once per frame, main thread)
// requests the files of frames still without a texture and, when a file is
// local, decodes it and uploads the texture, then sets the frame's changed
// flag. A file that does not decode fails its request: the frame stays
// empty and the file is not asked for again.
//
// A device resource (category 1, registered by the first Service that finds
// the render device): when the GL device goes every frame drops its texture
// and is marked changed, and the next Service loads the sheets again, so the
// fonts draw with the new device's textures.
//
// Ownership: the source owns its frames (shared with the fonts) and their
// textures; the cache manager and the archive are the owner's. Main thread
// only (GL uploads).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "core/image/Image.h"
#include "render/resources/DeviceResource.h"
#include "text/DefaultGraphicsSet.h"
#include "text/Font.h"

namespace hlx {

class CacheManager;
struct ArchiveInfo;

class SpriteGlyphSource final : public GlyphTextureSource, public DeviceResource {
 public:
  static constexpr int32_t kDeviceCategory = 1;
  SpriteGlyphSource() : DeviceResource(kDeviceCategory, Deferred{}) {}
  SpriteGlyphSource(CacheManager* cache, const ArchiveInfo* sprites)
      : DeviceResource(kDeviceCategory, Deferred{}), cache_(cache), sprites_(sprites) {}
  void SetArchive(CacheManager* cache, const ArchiveInfo* sprites) {
    cache_ = cache;
    sprites_ = sprites;
  }

  std::shared_ptr<TextureFrame> Find(int32_t fontId) override;
  void Service();
  // False once the sheet of `fontId` failed to decode.
  bool Failed(int32_t fontId) const;

  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

 private:
  struct Entry {
    std::shared_ptr<TextureFrame> frame;
    bool failed = false;
  };
  CacheManager* cache_ = nullptr;
  const ArchiveInfo* sprites_ = nullptr;
  std::map<int32_t, Entry> entries_;
};

// A texture record of one RGBA image (rows top to bottom): one level, linear
// filtering clamped; null when GL refused it.
std::shared_ptr<TextureRecord> MakeImageTextureRecord(const Image& image);

}  // namespace hlx
