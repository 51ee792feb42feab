// DepthDownsampler: reduced copies of the scene depth for the post-process
// chain.
//
// A chain is a list of render targets, largest first, each with one colour
// texture (a single-channel float format keeps the depths exact). Step i
// reads the source depth texture (i = 0) or the colour texture of target
// i - 1 and writes, per texel, the minimum (or the maximum) of the 2 x 2
// texels below it. The two programs are built from the embedded
// DepthDownsample.fs, one with `min`, one with `max`; CreatePrograms builds
// them again after a device reset.
//
// Ownership: the post-process chain owns one downsampler; the caller owns
// the chain's targets and the source texture. Threads: main thread, with GL
// calls going through the render context's state cache.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/shaders/ShaderProgram.h"

namespace hlx {

class GlTexture;
class RenderContext;
class RenderTarget;

class DepthDownsampler {
 public:
  DepthDownsampler();
  ~DepthDownsampler();
  DepthDownsampler(const DepthDownsampler&) = delete;
  DepthDownsampler& operator=(const DepthDownsampler&) = delete;

  // Builds the quad and both programs; true when all three exist.
  bool CreatePrograms();
  // Drops the GL objects (device reset, shutdown).
  void Release();

  // Renders min(count, targets.size()) steps; nothing when the source or a
  // target lacks its texture or the program cannot be used (the chain then
  // keeps its previous contents).
  void Run(RenderContext& context, const std::vector<std::shared_ptr<RenderTarget>>& targets, GlTexture* source,
           int32_t count, bool useMax);

  // The text of the fragment stage for one operator ("min" or "max").
  static std::string FragmentText(const char* op);

  ShaderProgram minProgram;
  ShaderProgram maxProgram;

 private:
  uint32_t quadBuffer_ = 0;
  uint64_t quadBackendId_ = 0;
};

}  // namespace hlx
