// Which texture file a TextureFormatClass (render/textures/TextureFormat.h)
// reads: no block class reads the uncompressed file, Etc2Rgba the KTX file,
// Dxt1 or Dxt5 the DDS file. Plain values; any thread.
#pragma once

#include <cstdint>

#include "render/textures/TextureFormat.h"

namespace hlx {

enum class TextureSource { kUncompressed, kDds, kKtx };
TextureSource SourceForClass(uint32_t flags);

}  // namespace hlx
