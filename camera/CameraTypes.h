// Shared camera vocabulary: double vectors with the few operators the camera
// needs, the entity and ground services the camera reads from the world, the
// entity resolver, the position record, and the timed transitions.
//
// CameraEntity and CameraGround are implemented by the scene/world layer; the
// camera only holds weak references to entities and never owns the world.
// Main thread only.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

namespace hlx {

inline Vector3d operator+(const Vector3d& a, const Vector3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3d operator-(const Vector3d& a, const Vector3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3d operator*(const Vector3d& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(const Vector3d& a, const Vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double Length(const Vector3d& a) { return std::sqrt(Dot(a, a)); }
inline bool SamePoint(const Vector3d& a, const Vector3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline Vector3d Rotated(const Vector3d& v, const Quaterniond& q) {
  Vector3d out;
  Vector3d::Rotate(out, v, q);
  return out;
}
inline Quaterniond Conjugate(const Quaterniond& q) { return {-q.x, -q.y, -q.z, q.w}; }
// 1 / length, or 0 for the zero vector.
inline double InverseLength(const Vector3d& v) {
  const double l = Length(v);
  return l == 0.0 ? 0.0 : 1.0 / l;
}

// The largest magnitude of a coordinate the server may give a camera point,
// an offset or a path handle: twice the extent of the largest map a tile
// coordinate names (16384 tiles of 512 units), so that no value beyond it
// can put a point on any map. Decoders refuse a value beyond it, which keeps
// every later conversion of a camera position to whole units and tiles in
// range.
inline constexpr double kCameraCoordinateLimit = 16384.0 * 512.0 * 2.0;
inline bool IsCameraCoordinate(double v) { return std::fabs(v) <= kCameraCoordinateLimit; }

// The ground rectangle of the loaded map area in fine units, x from the
// area's west edge and z from its south edge to the last unit of its far
// tiles. The points the server puts the camera at are kept on it: a
// cutscene aimed past the edge looks at the edge, so that nothing a frame
// derives from the camera (the roof walk, the view's tile, the lights
// gathered round it) reaches beyond the tiles that are loaded. Heights are
// not the area's: they keep kCameraCoordinateLimit.
struct CameraArea {
  double minX = 0.0, minZ = 0.0, maxX = 0.0, maxZ = 0.0;

  // The area of `sizeTiles` tiles square from tile (baseX, baseZ).
  static CameraArea OfTiles(int32_t baseX, int32_t baseZ, int32_t sizeTiles) {
    const double x = baseX, z = baseZ, size = sizeTiles;
    return {x * 512.0, z * 512.0, (x + size) * 512.0 - 1.0, (z + size) * 512.0 - 1.0};
  }
  // The point moved onto the rectangle.
  Vector3d Clamped(const Vector3d& p) const {
    return {std::fmin(std::fmax(p.x, minX), maxX), p.y, std::fmin(std::fmax(p.z, minZ), maxZ)};
  }
  // An offset from an entity on the area, shortened to the area's diagonal:
  // no point of the area lies farther from another, and an offset may be
  // turned by the entity's orientation, so its length is what is bounded.
  Vector3d ClampedOffset(const Vector3d& o) const {
    const double dx = maxX - minX, dz = maxZ - minZ;
    const double limit = std::sqrt(dx * dx + dz * dz);
    const double length = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
    if (!(length > limit)) return o;
    const double k = limit / length;
    return {o.x * k, o.y * k, o.z * k};
  }
};

// An entity as the camera sees it: position, scene-node orientation, levels.
class CameraEntity {
 public:
  virtual ~CameraEntity() = default;
  virtual Vector3d CameraPosition() const = 0;
  virtual Quaterniond CameraOrientation() const = 0;
  virtual int32_t DrawnLevel() const = 0;
  virtual int32_t Plane() const = 0;
};

// The ground of the loaded world: heights and bridge tiles.
class CameraGround {
 public:
  virtual ~CameraGround() = default;
  virtual bool GetGroundHeight(int32_t level, int32_t x, int32_t z, bool queryOption, int32_t& height) const = 0;
  virtual bool IsBridgeTile(int32_t tileX, int32_t tileZ) const = 0;
};

// Turns (entity kind, entity id) into an entity, or an empty reference.
using EntityResolver = std::function<std::shared_ptr<CameraEntity>(int32_t kind, int32_t id)>;

struct PositionRecord {
  int32_t level = -1;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// A value moving linearly over frame-clock time (milliseconds).
template <typename Value>
struct TimedTransition {
  uint64_t startTime = 0;
  Value startValue{};
  uint64_t endTime = 0;
  Value endValue{};

  // Fraction of the way at now, computed in doubles.
  Value ValueAt(uint64_t now, bool narrowFraction = false) const {
    if (now >= endTime) return endValue;
    if (now < startTime) return startValue;
    double f = static_cast<double>(now - startTime) / static_cast<double>(endTime - startTime);
    if (narrowFraction) f = static_cast<float>(f);
    return Lerp(startValue, endValue, f);
  }

  void Retarget(const Value& value, int64_t duration, uint64_t now) {
    if (duration <= 0) {
      endTime = 0;
      endValue = value;
      return;
    }
    startValue = ValueAt(now, true);
    startTime = now;
    endTime = now + static_cast<uint64_t>(duration);
    endValue = value;
  }

 private:
  static Vector3d Lerp(const Vector3d& a, const Vector3d& b, double f) { return a + (b - a) * f; }
  static Quaterniond Lerp(const Quaterniond& a, const Quaterniond& b, double f) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.w + (b.w - a.w) * f};
  }
};

}  // namespace hlx
