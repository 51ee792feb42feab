/*
 * Decides whether a world box could be seen past the occluders in a small depth image. IsVisible
 * adjusts the box, takes its world bounds, projects their corners and compares the nearest depth
 * with the pixels covered; cases it cannot judge count as visible. TestScaled and TestRenderObject
 * wrap that test for their callers. The buffer and holder classes keep the depth image, counters
 * and debug textures.
 */
#include "render/culling/OcclusionCuller.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace hlx {

std::atomic<bool> gOcclusionAsyncReadback{true};

namespace {

// 1/w from the reciprocal estimate refined by one Newton step.
float OcclusionReciprocal(float w) {
  const float estimate = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(w)));
  // For w = 4 and an estimate of 0.2499 this gives 0.2499 * (2 - 0.9996) = 0.24999996.
  return estimate * (2.0f - w * estimate);
}

}  // namespace

OcclusionDepthBuffer::OcclusionDepthBuffer(int32_t w, int32_t h)
    : width(std::max(w, 0)), height(std::max(h, 0)),
      depth(static_cast<size_t>(width) * static_cast<size_t>(height), 0.0f),
      secondDepth(depth.size(), 0.0f) {}

OcclusionDepthBuffer::~OcclusionDepthBuffer() { GlTexture::Release(debugTexture); }

void OcclusionDepthBuffer::ClearCounters() {
  if (!gOcclusionAsyncReadback.load()) return;
  for (std::vector<uint32_t>& array : counters) std::fill(array.begin(), array.end(), 0u);
}

void OcclusionDepthBuffer::UploadDebugView() {
  if (!gOcclusionAsyncReadback.load()) return;
  std::vector<float> view(depth.size(), 0.0f);
  // The root lifts small depths: 0.01 shows as 0.4, while 1 shows as 4.
  for (size_t i = 0; i < depth.size(); ++i) view[i] = std::sqrt(depth[i]) * 4.0f;
  debugTexture.UpdateRegion(0, 0, 0, width, height, debugTexture.formatIndex, view.data());
}

OcclusionDepthHolder::~OcclusionDepthHolder() {
  buffer.reset();
  GlTexture::Release(debugTexture);
  bufferCount = 0;
  std::vector<std::vector<float>>().swap(slotArrays);
}

bool OcclusionCuller::IsVisible(const OcclusionBox& box, const OcclusionCamera& camera, float scale) {
  float h[3] = {box.halfExtents[0], box.halfExtents[1], box.halfExtents[2]};
  // 1. Scale.
  if (scale != 1.0f) {
    for (float& e : h) e *= scale;
  }
  // 2. Thin boxes are enlarged so that a sliver cannot slip between pixels.
  const float smallest = std::min({h[0], h[1], h[2]});
  // A box with a zero extent is left alone, which also keeps the division valid. With a minimum of
  // 0.5 and a limit of 1, extents 0.1, 2, 3 get k = 5 and become 0.5, 2, 3.
  if (camera.minHalfExtent > smallest && smallest > 0.0f && camera.minHalfExtent > 0.0f) {
    const float k = camera.minHalfExtent / smallest;
    for (float& e : h) {
      if (e < camera.enlargementLimit) e *= k;
    }
  }
  tested.fetch_add(1);
  // 3. World bounds.
  float lo[3];
  float hi[3];
  for (int a = 0; a < 3; ++a) {
    // Summing the absolute axis parts gives the axis-aligned bounds of a turned box: half extents
    // of 1 and 1 turned by 45 degrees reach about 1.414.
    const float extent = std::fabs(h[0] * box.axes[0][a]) + std::fabs(h[1] * box.axes[1][a]) +
                         std::fabs(h[2] * box.axes[2][a]);
    lo[a] = box.centre[a] - extent;
    hi[a] = box.centre[a] + extent;
  }
  // Invalid values (not ordered) count as visible.
  if (!(lo[0] <= hi[0]) || !(lo[1] <= hi[1])) return true;
  if (!(lo[2] <= hi[2])) return true;
  // 4. The viewer's own region.
  if (hi[0] >= nearMin[0] && lo[0] <= nearMax[0] && hi[1] >= nearMin[1] && lo[1] <= nearMax[1] &&
      hi[2] >= nearMin[2] && lo[2] <= nearMax[2]) {
    return true;
  }
  // 5. Project the corners; any behind the near plane makes it visible.
  const float* m = camera.viewProjection.m;
  float clip[8][4];
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the corner: i = 5 takes high x, low y, high z.
    const float x = (i & 1) ? hi[0] : lo[0];
    const float y = (i & 2) ? hi[1] : lo[1];
    const float z = (i & 4) ? hi[2] : lo[2];
    for (int c = 0; c < 4; ++c) clip[i][c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    if (clip[i][2] < -clip[i][3]) return true;
  }
  rasterised.fetch_add(1);
  const float fw = static_cast<float>(width);
  const float fh = static_cast<float>(height);
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX, d = -FLT_MAX;
  for (int i = 0; i < 8; ++i) {
    const float inv = OcclusionReciprocal(clip[i][3]);
    const float sx = (clip[i][0] * inv + 1.0f) * fw * 0.5f;
    // Clip y points up while row 0 is at the top, so y is flipped. The next line reverses depth:
    // z/w of -1 becomes 1 and +1 becomes 0, so the largest value, kept in d, is the nearest
    // corner.
    const float sy = (1.0f - clip[i][1] * inv) * fh * 0.5f;
    const float sd = (1.0f - clip[i][2] * inv) * 0.5f;
    x0 = std::min(x0, sx);
    x1 = std::max(x1, sx);
    y0 = std::min(y0, sy);
    y1 = std::max(y1, sy);
    d = std::max(d, sd);
  }
  bool found = false;
  if (x0 <= 0.0f && y0 <= 0.0f && x1 >= fw && y1 >= fh) {
    // Neither this case nor the next reads the image; the box's nearest depth alone decides.
    found = d > depthThreshold;  // covers the whole image
  } else if (x1 < 0.0f || y1 < 0.0f || x0 > fw || y0 > fh) {
    found = d > depthThreshold;  // wholly outside the image
  } else {
    if (depthBuffer == nullptr || width == 0 || height == 0) return true;
    // A buffer smaller than the culler's copy of its size must not be read past.
    if (depthBuffer->depth.size() < static_cast<size_t>(width) * height) return true;
    int32_t c0 = static_cast<int32_t>(std::max(x0, 0.0f));
    // The end is exclusive, and the added 1 takes in the last partly covered pixel: x from 10.3 to
    // 12.6 tests columns 10 to 12. A start exactly on the right or bottom edge is pulled back to
    // the last pixel below.
    int32_t c1 = static_cast<int32_t>(std::min(x1 + 1.0f, fw));
    int32_t r0 = static_cast<int32_t>(std::max(y0, 0.0f));
    int32_t r1 = static_cast<int32_t>(std::min(y1 + 1.0f, fh));
    if (c0 >= static_cast<int32_t>(width)) c0 = static_cast<int32_t>(width) - 1;
    if (r0 >= static_cast<int32_t>(height)) r0 = static_cast<int32_t>(height) - 1;
    if (r0 >= r1) return false;
    const float* image = depthBuffer->depth.data();
    for (int32_t row = r0; row < r1 && !found; ++row) {
      for (int32_t column = c0; column < c1; ++column) {
        // One pixel no nearer than the box is enough: with d = 0.4, a stored 0.3 or 0.4 shows it
        // and 0.6 hides it there. The box is hidden only if every covered pixel is nearer.
        if (image[static_cast<size_t>(row) * width + column] <= d) {
          found = true;
          break;
        }
      }
    }
  }
  // The early returns of true above skip this count, so `visible` can be lower than the number of
  // boxes reported visible.
  if (found) visible.fetch_add(1);
  return found;
}

std::function<bool(const OcclusionBox&, const OcclusionCamera&)> OcclusionCuller::TestScaled(float scale) {
  // The predicate holds a pointer to this culler, which must outlive it; the scale is copied.
  return [this, scale](const OcclusionBox& box, const OcclusionCamera& camera) {
    return IsVisible(box, camera, scale);
  };
}

bool OcclusionCuller::TestRenderObject(uint8_t objectFlags, uint64_t objectFrame, uint64_t frameCounter,
                                       const OcclusionBox& box, const OcclusionCamera& camera) {
  if ((objectFlags & 4) != 0) return true;
  // With a counter of 10 and an object frame of 12 the box is not tested, and no counter changes.
  if (frameCounter >= objectFrame) return IsVisible(box, camera, 1.0f);
  return true;
}

}  // namespace hlx
