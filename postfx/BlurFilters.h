// The blurs the effects borrow from the chain (a separable 13-tap Gaussian,
// the four-tap Kawase blur with its kernel levels, the dual-filtering
// down/up programs) and the depth min/max downsample programs. Each keeps its
// programs from the shared program cache and borrows a pooled work target
// for the length of one call.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace hlx {

class ScreenQuadMesh;
class GlTexture;
class GlobalRTManager;
class PostUniformBlockBinder;
class RenderContext;
class RenderTarget;
class RenderTargetArray;
class ShaderProgram;

// Builds a full-screen program from the shared vertex stage and a fragment
// text; null when it does not compile or link.
std::shared_ptr<ShaderProgram> AcquirePostProgram(const std::string& fragmentText);
// Hands a program back to the shared cache and clears the pointer.
void ReleasePostProgram(std::shared_ptr<ShaderProgram>& program);

// The iteration values of the passes of a Kawase kernel level; a level
// outside 0 .. 5 is level 0.
const std::vector<float>& KawaseIterations(uint32_t level);
// For pass `pass` of `count` passes: whether it writes the destination (the
// last pass always does) rather than the work target.
bool AlternatingPassWritesDestination(int32_t pass, int32_t count);
// The 13 (offset, weight) entries of a Gaussian pass: entry i holds offset
// 6 - i texels times `texelStep` and its normalised weight. `sigma` 0 makes
// every weight 1/13.
void GaussianWeights(float sigma, float weights[13]);

struct BlurServices {
  RenderContext* context = nullptr;
  GlobalRTManager* targets = nullptr;
  ScreenQuadMesh* quad = nullptr;
  PostUniformBlockBinder* binder = nullptr;
};

class GaussianBlur {
 public:
  ~GaussianBlur() { ReleasePrograms(); }
  bool CreatePrograms();
  void ReleasePrograms();
  // Horizontal then vertical pass per iteration (at least one).
  void Run(const BlurServices& services, RenderTarget* destination, GlTexture* source, int32_t iterations,
           int32_t arraySlice, float sigma);

  std::shared_ptr<ShaderProgram> program;
  std::shared_ptr<ShaderProgram> arrayProgram;
};

class KawaseBlur {
 public:
  ~KawaseBlur() { ReleasePrograms(); }
  bool CreatePrograms();
  void ReleasePrograms();
  // The passes of `level`, alternating so the last one writes `destination`.
  // `program` replaces the blur's own (depth of field draws the pattern with
  // its own programs); `extra` textures follow the source on slots 1 .. n.
  // Answers the number of passes drawn.
  int32_t Run(const BlurServices& services, RenderTarget* destination, GlTexture* source, uint32_t level,
              ShaderProgram* programOverride = nullptr,
              std::initializer_list<std::pair<const char*, GlTexture*>> extra = {});

  std::shared_ptr<ShaderProgram> program;
};

class DualFilteringBlur {
 public:
  ~DualFilteringBlur() { ReleasePrograms(); }
  bool CreatePrograms();
  void ReleasePrograms();
  // Down passes into `passes` + 1 halving levels, up passes back, the last
  // into `destination`. Answers the number of draws.
  int32_t Run(const BlurServices& services, RenderTarget* destination, GlTexture* source, int32_t passes);

  std::shared_ptr<ShaderProgram> downsampleProgram;
  std::shared_ptr<ShaderProgram> upsampleProgram;
};

class DepthDownsample {
 public:
  ~DepthDownsample() { ReleasePrograms(); }
  bool CreatePrograms();
  void ReleasePrograms();
  // Fills the levels of `levels` from `depth` (each from the one before)
  // with the minimum or maximum of each 2 x 2 group.
  void Run(const BlurServices& services, RenderTargetArray& levels, GlTexture* depth, uint64_t count, bool maximum);

  std::shared_ptr<ShaderProgram> minProgram;
  std::shared_ptr<ShaderProgram> maxProgram;
};

}  // namespace hlx
