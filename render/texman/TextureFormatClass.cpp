/*
 * Maps class flags to a file kind, testing ETC2 first so that flags mixing both give KTX.
 */
#include "render/texman/TextureFormatClass.h"

namespace hlx {

TextureSource SourceForClass(uint32_t flags) {
  if ((flags & (kFormatClassDxt1 | kFormatClassDxt5 | kFormatClassEtc2Rgba)) == 0) return TextureSource::kUncompressed;
  if (flags & kFormatClassEtc2Rgba) return TextureSource::kKtx;
  return TextureSource::kDds;
}

}  // namespace hlx
