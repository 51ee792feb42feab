// Camera paths: chains of cubic Bezier segments travelled by distance, each
// node carrying one value (an eye's roll), and the path set that a
// path-driven focus or eye holds.
//
// Values own their arrays. Decoders read through ByteBuffer, check every count
// against the bytes left and reject non-finite values; a failed decode marks
// the buffer failed and leaves the set empty and undecoded. Chord tables are
// capped at kMaxSteps entries. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "camera/CameraTypes.h"
#include "core/buffer/ByteBuffer.h"

namespace hlx {

struct CameraPathSegment {
  static constexpr int32_t kMaxSteps = 65536;

  Vector3d p0, p1, p2, p3;
  std::vector<double> chords;
  double length = -1.0;

  Vector3d Evaluate(double t) const;
  double ComputeLength();
  double Length() {
    return length < 0.0 ? ComputeLength() : length;
  }
};

struct CameraPath {
  // Each node is a point, a handle and a value: seven floats.
  static constexpr uint64_t kNodeBytes = 28;

  std::vector<CameraPathSegment> segments;
  std::vector<double> nodeValues;

  double ParameterAtDistance(double d);
  Vector3d PointAtDistance(double d);
  Vector3d PointAtParameter(double p) const;
  double NodeValueAt(double p) const;
  // Fills an empty path; false on short or non-finite data, or a node or
  // handle beyond kCameraCoordinateLimit. Nodes and handles off `area` are
  // moved onto it.
  bool Decode(ByteBuffer& buffer, const CameraArea& area);
  double TotalLength();
  // Appends a segment to node n entering through e; needs one segment already.
  void AppendNode(const Vector3d& n, const Vector3d& e, double value);
  // The part of source between nodes first and last (-1: the end).
  static void SubPath(CameraPath& out, const CameraPath& source, int32_t first, int32_t last);
};

struct CameraPathSet {
  bool decoded = false;
  int32_t currentPath = 0;
  std::vector<CameraPath> paths;
  std::vector<float> delays;
  std::vector<int32_t> eventIds;
  std::vector<int32_t> pendingEvents;
  double distance = 0.0;
  double parameter = 0.0;
  double speed = 0.0;
  int32_t mode = 1;
  std::vector<double> rateStart, rateEnd, referenceLength;

  explicit CameraPathSet(int32_t mode_ = 1) : mode(mode_) {}
  void Clear();
  bool Decode(ByteBuffer& buffer, const CameraArea& area);
  bool TakeEvents(std::vector<int32_t>& out);
  CameraPath* Current();
  // Advances by dt seconds in 0.02-second steps; false once the last path
  // has been travelled. At most kMaxStepsPerUpdate steps run per call.
  bool Update(const Vector3& maxSpeed, const Vector3& acceleration, float dt);
  void AddPath(const CameraPath& path);

  static constexpr int32_t kMaxStepsPerUpdate = 3000;
};

}  // namespace hlx
