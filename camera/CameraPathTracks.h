// CameraPathTracks: the two camera paths that client scripts build key by
// key (track 0 and track 1) and then play on the main camera one piece at a
// time, a piece being the segment between two consecutive keys.
//
// Each track owns its path. A key needs a track reset with a key count above
// 1, and an index below that count; the first key of a track only waits as
// the pending key until the second one makes the first segment. Values are
// checked for finiteness before they enter a path. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "camera/CameraPath.h"

namespace hlx {

class CameraPathTracks {
 public:
  static constexpr int32_t kTrackCount = 2;

  struct Track {
    CameraPath path;
    int32_t keyCount = 0;
    bool hasPending = false;
    Vector3d pendingPoint, pendingControl;
    double pendingValue = 1.0;
  };

  // Empties a track and sets its key count; nothing unless count > 1 and
  // the track exists.
  void Reset(int32_t track, int32_t count);
  int32_t KeyCount(int32_t track) const;
  // A key at point with outgoing control point control and a value (an eye's
  // roll); ignored for a track or index out of range or a non-finite input.
  void AddKey(int32_t track, int32_t index, const Vector3d& point, const Vector3d& control, double value);
  // The segment from key to key + 1; false when the track has no segment.
  bool Piece(int32_t track, int32_t key, CameraPath& out) const;
  const Track* Get(int32_t track) const;

  // The key point of a packed tile coordinate and a height (times 4), at
  // the tile's centre.
  static Vector3d KeyPoint(int32_t coord, int32_t height);
  // An angle in 16384ths of a turn as radians in (-pi, pi].
  static double KeyAngle(int32_t angle);

 private:
  std::array<Track, kTrackCount> tracks;
};

}  // namespace hlx
