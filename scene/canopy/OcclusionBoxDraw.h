// OcclusionBoxDraw: the shape the renderer measures the local player's
// character with, counted by an occlusion query of the renderer's query sets
// (render/resources/SharedObjectPool.h). The query is begun and ended through
// the render context's query commands around the box's draw; its count is
// read back by a later frame end of the renderer, once the ring's newer
// queries went out, so measuring never waits for the GPU.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/math/Aabb.h"
#include "core/math/Matrix.h"
#include "render/gl/RenderContext.h"

namespace hlx {

class RenderTarget;
struct GpuQuerySet;

// The shape the renderer measures the character with: its world bounds as a
// box, drawn into the scene's target against the depth the scene left there
// (depth test "less or equal", no colour or depth writes, both faces), so
// that only the parts not hidden by nearer geometry count. Its small program
// and vertex buffer are made by the first draw on the render thread; the
// draw puts back every GL state it changes. Dropping the last reference
// submits the deletion of its GL objects.
//
// The names belong to the GL context of the backend id they were made on.
// After a device reset they name nothing, or another holder's objects that
// the new context handed the same numbers: the next draw forgets them and
// makes its objects again, and the deletion leaves names of an earlier
// context alone.
class OcclusionBoxDraw {
 public:
  OcclusionBoxDraw() = default;
  ~OcclusionBoxDraw();
  OcclusionBoxDraw(const OcclusionBoxDraw&) = delete;
  OcclusionBoxDraw& operator=(const OcclusionBoxDraw&) = delete;

  // The draw of the box (its eight corners under the row-vector world to
  // clip transform) into the target's framebuffer over its whole size: a
  // render command body, held by the command itself.
  struct BoxDraw {
    std::shared_ptr<OcclusionBoxDraw> self;
    std::shared_ptr<RenderTarget> target;
    Aabb bounds;
    Matrix viewProjection;
    void operator()(RenderContext& run) const;
  };
  static BoxDraw Box(const std::shared_ptr<OcclusionBoxDraw>& self, const std::shared_ptr<RenderTarget>& target,
                     const Aabb& bounds, const Matrix& viewProjection);

  // Counts the samples of `draw` (a render command body, called on the
  // render thread inside the query) that pass with the record's next query.
  template <class Draw>
  static void Measure(RenderContext& context, GpuQuerySet& record, Draw&& draw) {
    context.BeginQuery(&record);
    context.Submit(std::forward<Draw>(draw));
    context.EndQuery(&record);
  }

  uint32_t program = 0, vertexArray = 0, buffer = 0;
  uint64_t backendId = 0;  // the context generation the names belong to
  bool failed = false;     // the program could not be made; nothing is drawn

 private:
  bool Make(RenderContext& context);
  void Draw(RenderContext& context, RenderTarget& target, const float* clip);
};

}  // namespace hlx
