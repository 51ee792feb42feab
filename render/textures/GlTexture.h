// GlTexture and the texture format table: the record of one GL texture
// object (target, name, format index, size) and the 33 formats by index.
//
// This is the least texture the render targets and the framebuffer commands
// need: 2D allocation of one format level by level, the framebuffer
// attachment calls and release. The texture owns its GL name; Release (and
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

class GlTexture {
 public:
  GlTexture() = default;
  virtual ~GlTexture();
  GlTexture(const GlTexture&) = delete;
  GlTexture& operator=(const GlTexture&) = delete;

  // Generates the texture and allocates `levels` 2D levels of the format.
  // False (and no GL name) when GL refused; GL errors pending before the
  // call are drained first so that they are not taken for this one's.
  bool Allocate2D(int32_t width, int32_t height, int formatIndex, int32_t levels);
  // Nearest filtering, clamped to the edge: the preset of depth attachments.
  void ApplyNearestClampSampler();
  static void Release(GlTexture& texture);

  // Attaches to the bound framebuffer: depth (and stencil), or colour 0.
  void AttachDepth(bool withStencil) const;
  void AttachColour(int32_t level, int32_t layer, uint32_t face) const;

  uint32_t target = 0x0DE1;  // GL_TEXTURE_2D
  uint32_t name = 0;
  int formatIndex = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t levels = 0;
};

}  // namespace hlx
