#include "render/texman/TextureFormatClass.h"

#include "render/textures/GlTexture.h"

namespace hlx {

int FormatIdForClass(uint32_t flags, bool srgbSupported, bool singleChannelSupported) {
  int format = 0;
  if (flags & kClassDxt1) {
    format = 25;
  } else if (flags & kClassDxt5) {
    format = 27;
  } else if (flags & kClassEtc2Rgba) {
    format = 31;
  } else if (flags & kClassRgb) {
    format = 16;
  } else if (flags & kClassRgba) {
    format = 7;
  } else if (flags & kClassSingleChannel) {
    format = singleChannelSupported ? 24 : 18;
  }
  if ((flags & kClassSrgb) && srgbSupported && SrgbVariant(format) != 0) format = SrgbVariant(format);
  return format;
}

TextureSource SourceForClass(uint32_t flags) {
  if ((flags & (kClassDxt1 | kClassDxt5 | kClassEtc2Rgba)) == 0) return TextureSource::kUncompressed;
  if (flags & kClassEtc2Rgba) return TextureSource::kKtx;
  return TextureSource::kDds;
}

}  // namespace hlx
