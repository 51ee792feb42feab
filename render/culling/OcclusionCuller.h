// OcclusionDepthBuffer, OcclusionCuller and OcclusionBox: the CPU side of
// occlusion culling. A depth pass of the scene renderer renders the main
// occluders small, reads the depths back into an OcclusionDepthBuffer, and
// the culler tests world boxes of candidates against that image.
//
// Depths are reversed: 1 at the near plane, 0 at the far plane; larger is
// nearer. The buffer owns its two depth images, its counter arrays and its
// debug texture (released through the render context when it goes away).
// The culler borrows the buffer; the scene renderer refreshes the culler's
// fields every frame. IsVisible only reads the image and adds to atomic
// counters, so visibility passes may test from several threads at once;
// the debug upload runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/math/Matrix.h"
#include "render/textures/GlTexture.h"

namespace hlx {

// The process-wide switch of asynchronous read-backs (on at start; the
// 360-degree camera turns it off while it runs): counters are cleared, the
// debug view uploaded and the passes' occlusion read-back used only while
// it is on.
extern std::atomic<bool> gOcclusionAsyncReadback;

class OcclusionDepthBuffer {
 public:
  static constexpr int kDebugFormat = 11;  // R32F

  OcclusionDepthBuffer(int32_t width, int32_t height);
  virtual ~OcclusionDepthBuffer();
  OcclusionDepthBuffer(const OcclusionDepthBuffer&) = delete;
  OcclusionDepthBuffer& operator=(const OcclusionDepthBuffer&) = delete;

  virtual void ClearCounters();
  // sqrt(depth) x 4 of every pixel into the debug texture.
  virtual void UploadDebugView();

  int32_t width = 0;
  int32_t height = 0;
  std::vector<float> depth;        // row-major, row 0 at the top
  std::vector<float> secondDepth;  // the scene renderer's
  std::vector<uint32_t> counters[2];
  GlTexture2D debugTexture;
};

// The scene renderer's holder of the depth buffer: owns the buffer, its own
// debug texture and its per-slot arrays; destruction lets go of all of them.
class OcclusionDepthHolder {
 public:
  OcclusionDepthHolder() = default;
  virtual ~OcclusionDepthHolder();
  OcclusionDepthHolder(const OcclusionDepthHolder&) = delete;
  OcclusionDepthHolder& operator=(const OcclusionDepthHolder&) = delete;

  std::unique_ptr<OcclusionDepthBuffer> buffer;
  GlTexture2D debugTexture;
  uint32_t bufferCount = 0;
  std::vector<std::vector<float>> slotArrays;
};

// A candidate's world box: centre, half extents, and its local axes as world
// vectors (axes[j] scaled by halfExtents[j] spans the box).
struct OcclusionBox {
  float centre[3] = {0, 0, 0};
  float halfExtents[3] = {0, 0, 0};
  float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

struct OcclusionCamera {
  Matrix viewProjection;  // four columns of four floats: clip = x C0 + y C1 + z C2 + C3
  float minHalfExtent = 0.0f;
  float enlargementLimit = 0.0f;
};

class OcclusionCuller {
 public:
  // True when the box may be visible.
  bool IsVisible(const OcclusionBox& box, const OcclusionCamera& camera, float scale);

  // The two predicates visibility passes keep.
  std::function<bool(const OcclusionBox&, const OcclusionCamera&)> TestScaled(float scale);
  // A render object whose flag byte has bit 2 is always visible; one whose
  // stored frame for the view lies ahead of the frame counter is too.
  bool TestRenderObject(uint8_t objectFlags, uint64_t objectFrame, uint64_t frameCounter, const OcclusionBox& box,
                        const OcclusionCamera& camera);

  float nearMin[3] = {0, 0, 0};
  float nearMax[3] = {0, 0, 0};
  float depthThreshold = 0.0f;
  const OcclusionDepthBuffer* depthBuffer = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  std::atomic<int32_t> tested{0};
  std::atomic<int32_t> rasterised{0};
  std::atomic<int32_t> visible{0};
};

}  // namespace hlx
