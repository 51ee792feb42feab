/*
 * Turns occlusion query counts into a smoothed visibility and packs it with a box's projected
 * position and scale into eight floats. Update drives the rest: while measuring is on it takes a
 * query set if the holder is empty, or else feeds due samples into the stats, and it smooths them
 * either way. When measuring is off it lets the set go. The stats and the holder carry state from
 * frame to frame; the sample and screen calculations keep none.
 */
#include "scene/canopy/CanopyCutout.h"

#include <algorithm>
#include <cmath>

namespace hlx {

void CanopyVisibilityStats::AddSample(float sample) {
  samples[static_cast<size_t>(nextSample)] = sample;
  nextSample = (nextSample + 1) % 10;
  minimum = samples[0];
  maximum = samples[0];
  float sum = 0.0f;
  for (float s : samples) {
    minimum = std::min(minimum, s);
    maximum = std::max(maximum, s);
    sum += s;
  }
  average = sum * 0.1f;
  sampled = true;
  // Adding the interval instead of assigning it keeps the overshoot, so a late sample brings the
  // next one sooner: a timer at -0.002 becomes about 0.0063.
  sampleTimer += kSampleInterval;
}

void CanopyVisibilityStats::Smooth(float dt) {
  // Before the first sample there is no average to move towards.
  if (!sampled) return;
  const float a = average;
  if (smoothed <= a) {
    // The clamp stops an overshoot when a long frame makes 2 * dt exceed 1. From 0.5 toward 1 with
    // dt 0.1 the result is 0.6.
    smoothed = std::min(a, smoothed + 2.0f * dt * (a - smoothed));
  } else {
    smoothed = std::max(a, smoothed + 5.0f * dt * (a - smoothed));
  }
}

float CanopySample(int64_t visible, const CanopyScreenRect& r, const CanopyViewport& v, int32_t targetWidth,
                   int32_t targetHeight) {
  double width = 0.0, height = 0.0;
  if (r.valid) {
    // The corners may come in either order, and the 64-bit sums keep the margin from overflowing
    // at extreme coordinates.
    const int64_t left = std::min(r.x0, r.x1) - static_cast<int64_t>(r.margin);
    const int64_t right = std::max(r.x0, r.x1) + static_cast<int64_t>(r.margin);
    const int64_t top = std::min(r.y0, r.y1) - static_cast<int64_t>(r.margin);
    const int64_t bottom = std::max(r.y0, r.y1) + static_cast<int64_t>(r.margin);
    const int64_t cl = std::max<int64_t>(left, v.x), cr = std::min<int64_t>(right, static_cast<int64_t>(v.x) + v.width);
    const int64_t ct = std::max<int64_t>(top, v.y), cb = std::min<int64_t>(bottom, static_cast<int64_t>(v.y) + v.height);
    width = static_cast<double>(std::max<int64_t>(0, cr - cl));
    height = static_cast<double>(std::max<int64_t>(0, cb - ct));
  }
  const double sx = v.width > 0 ? static_cast<double>(targetWidth) / v.width : 0.0;
  const double sy = v.height > 0 ? static_cast<double>(targetHeight) / v.height : 0.0;
  // The factors sx and sy convert viewport pixels to target pixels. A 100 by 200 rectangle with a
  // target half the viewport's size gives 50 * 100 * 0.175 = 875 expected, so 350 visible samples
  // return 0.4.
  const double expected = width * sx * height * sy * 0.175;
  if (expected <= 0.0) return 1.0f;
  return static_cast<float>(std::min(1.0, static_cast<double>(visible) / expected));
}

float CanopyScale(float distance) {
  float scale = 1.0f;
  if (distance > 0.0f) {
    const float s = 2000.0f / distance;
    if (s <= 1.0f) scale = s;
  }
  return std::max(scale, 0.05f);
}

std::array<float, 8> CanopyScreenData(const Aabb& b, const Vector3& camera, const Matrix& view,
                                      const Matrix& projection, float visibility) {
  const float cx = (b.min.x + b.max.x) * 0.5f, cz = (b.min.z + b.max.z) * 0.5f;
  const float height = b.max.y - b.min.y;
  const float y70 = b.min.y + height * 0.7f;
  const float h10 = height * 0.1f;
  // Finds the point nearest the camera's height on the vertical stretch from 70 to 80 percent of
  // the box. For a box from 0 to 200 and a camera at 150, t is 0.5 and the probe sits at 150. A
  // flat box uses t = 0 to avoid dividing by zero.
  float t = h10 != 0.0f ? ((camera.y - y70) * h10) / (h10 * h10) : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  Vector3 probe{cx, y70 + t * h10, cz};
  const float extent = std::max(b.max.x - b.min.x, b.max.z - b.min.z);
  const Vector3 d = camera - probe;
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Moves the probe toward the camera by the box's larger horizontal extent; with zero length
  // there is no direction to move in.
  if (length > 0.0f) probe = probe + d * (extent / length);
  const float p[4] = {probe.x, probe.y, probe.z, 1.0f};
  float v[4];
  view.TransformVector4(p, v);
  if (v[3] != 0.0f && v[3] != 1.0f) {
    v[0] /= v[3];
    v[1] /= v[3];
    v[2] /= v[3];
    v[3] = 1.0f;
  }
  const float distance = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  float s[4];
  projection.TransformVector4(v, s);
  const float w = s[3] != 0.0f ? s[3] : 1.0f;
  const float scale = CanopyScale(distance);
  return {s[0] / w, s[1] / w, distance, visibility, scale * 0.2f, scale * 1.25f, 0.1f, 0.0f};
}

bool CanopyCutout::MeasuringOn(const CanopyFrame& f) {
  return f.viewport.mode == 6 && f.viewport.enableA == 1 && f.setting == 1 && f.viewport.enableB == 1;
}

std::array<float, 8> CanopyCutout::Update(CanopyVisibilityStats& stats, bool hasHolder,
                                          std::shared_ptr<OcclusionQuerySet>& holder, SharedObjectPool& pool,
                                          const CanopyFrame& f) {
  // This early return leaves both the stats and the holder as they were.
  if (!f.hasStats || !f.hasEntity) return {0, 0, 0, 0, 0, 1.0f, 0, 0};
  if (!MeasuringOn(f)) {
    if (hasHolder) {
      stats.smoothed = 1.0f;
      holder.reset();
    }
  } else if (hasHolder && holder) {
    stats.sampleTimer -= f.dt;
    // A set whose first results have not come back yet says nothing about
    // the character; taking its empty count as "hidden" would cut the
    // foliage for a moment every time measuring starts.
    if (stats.sampleTimer <= 0.0f && holder->HasCount()) {
      const int64_t visible = holder->VisibleSamples();
      stats.AddSample(CanopySample(visible, f.rect, f.viewport, f.targetWidth, f.targetHeight));
    }
    stats.Smooth(f.dt);
  } else {
    stats.Smooth(f.dt);
    // A set taken now is first read by a later update; until then the visibility only eases toward
    // the last average.
    if (hasHolder && f.queriesSupported) holder = pool.Take();
  }
  return CanopyScreenData(f.bounds, f.camera, f.view, f.projection, stats.smoothed);
}

}  // namespace hlx
