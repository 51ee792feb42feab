// SpriteFormatDecoder hands the sprite-file decode (core/image/SpriteFile.h)
// to the sprite cache of the renderer. Stateless; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/image/Image.h"
#include "core/image/SpriteFile.h"
#include "render/atlas/SpriteCache.h"

namespace hlx {

// The sprite cache's decoder: frames with their RGBA texels and the image
// margins (left, top, right, bottom) as the frame header.
class SpriteFormatDecoder final : public SpriteFileDecoder {
 public:
  bool Decode(ByteBuffer& file, std::vector<SpriteFileFrame>& frames) override;
};

}  // namespace hlx
