// CopyShaderSet: the ten full-screen programs and the quad with which a
// render context copies colour and depth between framebuffers when neither
// an image copy nor a framebuffer blit will do (a depth copy into a smaller
// target keeps the largest depth of each group of four).
//
// Copy masks (the callers' values): kCopyColour, kCopyDepth, kCopyStencil,
// kCopySingleSampled (no multisample handling), kCopyWithPrograms (always
// draw). `GlStateCache::CopyFramebuffer` chooses the method: the image copy
// for same-size copies the GPU can do directly, a blit for multisample
// resolves on GL 3 and later, the programs otherwise.
//
// One set per render context, held by its state cache: created by the
// context's default-object preparation on every fresh GL context (its
// programs are built there, on the context's thread) and released with the
// context's GPU objects. A program whose condition does not hold (depth
// copies, multisample textures) stays empty and is never drawn with. Used on
// the thread that owns the context's GL context only.
#pragma once

#include <cstdint>

#include "render/shaders/ShaderProgram.h"

namespace hlx {

class GlStateCache;
struct Viewport;
class RenderTarget;

inline constexpr uint32_t kCopyColour = 0x4000;          // GL_COLOR_BUFFER_BIT
inline constexpr uint32_t kCopyDepth = 0x100;            // GL_DEPTH_BUFFER_BIT
inline constexpr uint32_t kCopyStencil = 0x400;          // GL_STENCIL_BUFFER_BIT
inline constexpr uint32_t kCopySingleSampled = 0x10000000;
inline constexpr uint32_t kCopyWithPrograms = 0x40000000;

// Said once per context when a copy that needs a program draws nothing
// because that program is not built: the destination keeps what it held.
inline constexpr char kCopyProgramMissingMessage[] = "framebuffer copy skipped: its copy program did not build";

class CopyShaderSet {
 public:
  enum Slot : int32_t {
    kColourDepth,
    kColourDepthDownsample,
    kColour,
    kDepth,
    kDepthDownsample,
    kColourDepthMS,
    kColourDepthDownsampleMS,
    kColourMS,
    kDepthMS,
    kDepthDownsampleMS,
    kSlotCount
  };
  static constexpr int32_t kQuadBytes = 32;

  CopyShaderSet();
  ~CopyShaderSet();
  CopyShaderSet(const CopyShaderSet&) = delete;
  CopyShaderSet& operator=(const CopyShaderSet&) = delete;

  // Creates the quad and builds every program whose condition holds; true
  // when all of them started (a failure does not stop the others).
  bool Create();
  // Drops the quad buffer and every program's GL objects.
  void Release();
  // Draws the copy from the cache's current framebuffer into `destination`
  // (null: the default framebuffer) of the given size, only inside `rect`
  // when one is given; false when nothing was drawn. A copy whose program
  // is not built draws nothing and, the first time after Create, says so.
  bool Draw(GlStateCache& cache, RenderTarget* destination, uint32_t mask, int32_t width, int32_t height,
            const Viewport* rect = nullptr);

  // The slot the draw uses for a mask and source; -1 when the mask copies
  // nothing.
  static int32_t ChooseSlot(uint32_t mask, bool colourMultisampled, bool depthMultisampled, bool downsample);

  ShaderProgram programs[kSlotCount];
  uint32_t quadBuffer = 0;
  uint64_t quadBackendId = 0;
  uint8_t failureReported = 0;  // a draw without its program was reported
};

}  // namespace hlx
