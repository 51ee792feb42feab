// CanopyCutout: how much of the local player's character the camera sees,
// measured with occlusion queries, and the screen data with which the
// renderer cuts foliage away around it.
//
// Samples are taken at most 120 times a second into a ring of ten; their
// average is followed by the smoothed visibility, falling at rate 5 and
// rising at rate 2 per second. Measuring runs only while the setting
// "CanopyCutout" is 1 and the viewport enables it; otherwise the smoothed
// visibility is 1.0 and the character's query set is given back. The
// statistics belong to the local player record, the query set to the
// character's render record (the holder), the pool of query sets to the
// renderer (its shared objects).
// Threads: main thread; query results arrive from the render thread under
// each record's mutex.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/math/Aabb.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "render/resources/SharedObjectPool.h"
#include "scene/canopy/OcclusionBoxDraw.h"

namespace hlx {

struct CanopyVisibilityStats {
  static constexpr float kSampleInterval = 0.008333334f;
  float sampleTimer = 0.0f;
  float smoothed = 1.0f;
  std::array<float, 10> samples{};
  int32_t nextSample = 0;
  float minimum = 0.0f, maximum = 0.0f, average = 0.0f;
  bool sampled = false;

  void AddSample(float sample);
  // Moves the smoothed value toward the average over dt seconds.
  void Smooth(float dt);
};

struct CanopyScreenRect {
  bool valid = false;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t margin = 0;
};

struct CanopyViewport {
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t mode = 0;
  int32_t enableA = 0, enableB = 0;
};

// One sample: the visible samples over the expected covered area
// (0.175 of the clipped rectangle in render-target pixels); 1 when nothing
// is expected.
float CanopySample(int64_t visible, const CanopyScreenRect& rect, const CanopyViewport& viewport, int32_t targetWidth,
                   int32_t targetHeight);

// The eight floats the renderer reads: screen x, y; distance, visibility;
// scale x 0.2, scale x 1.25; 0.1, 0.
std::array<float, 8> CanopyScreenData(const Aabb& bounds, const Vector3& camera, const Matrix& view,
                                      const Matrix& projection, float visibility);
// 2000 / distance, at most 1 and at least 0.05.
float CanopyScale(float distance);

struct CanopyFrame {
  bool hasStats = true;
  bool hasEntity = true;
  int32_t setting = 1;  // "CanopyCutout"
  CanopyViewport viewport;
  float dt = 0.0f;
  bool queriesSupported = true;
  CanopyScreenRect rect;
  int32_t targetWidth = 0, targetHeight = 0;
  Aabb bounds;
  Vector3 camera;
  Matrix view, projection;
};

class CanopyCutout {
 public:
  static bool MeasuringOn(const CanopyFrame& frame);
  // The frame's measurement; hasHolder says whether the character has a
  // render record that can hold a query set.
  static std::array<float, 8> Update(CanopyVisibilityStats& stats, bool hasHolder,
                                     std::shared_ptr<OcclusionQuerySet>& holder, SharedObjectPool& pool,
                                     const CanopyFrame& frame);
};

}  // namespace hlx
