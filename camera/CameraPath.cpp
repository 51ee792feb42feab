/*
 * Decodes, builds and travels chains of cubic curves. A place on a path is either a distance or a
 * parameter, whose integer part is the segment index and whose fraction is the position within
 * that segment; chord tables, built per segment on first use, convert between the two.
 * CameraPathSet::Update advances through the paths, waits out their delays and queues event ids,
 * which TakeEvents hands over. Code that changes a segment's points must also reset its chords and
 * length, or later distances come from the old shape.
 */
#include "camera/CameraPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hlx {

namespace {

bool ReadFinite(ByteBuffer& buffer, float& out) {
  out = buffer.ReadFloat();
  return !buffer.Failed() && std::isfinite(out);
}

// Nodes and handles beyond any map are refused with the path; the others
// are moved onto the loaded area, so that every node, and every handle the
// path is read with, lies on it.
bool ReadPoint(ByteBuffer& buffer, const CameraArea& area, Vector3d& out) {
  float x, y, z;
  if (!ReadFinite(buffer, x) || !ReadFinite(buffer, y) || !ReadFinite(buffer, z)) return false;
  if (!IsCameraCoordinate(x) || !IsCameraCoordinate(y) || !IsCameraCoordinate(z)) return false;
  out = area.Clamped({x, y, z});
  return true;
}

bool ReadNode(ByteBuffer& buffer, const CameraArea& area, Vector3d& point, Vector3d& handle, float& value) {
  return ReadPoint(buffer, area, point) && ReadPoint(buffer, area, handle) && ReadFinite(buffer, value);
}

}  // namespace

// The control points are turned into polynomial coefficients. At t = 1 the terms a, b, c and p0
// add up to p3, so neighbouring segments meet.
Vector3d CameraPathSegment::Evaluate(double t) const {
  const Vector3d c = (p1 - p0) * 3.0;
  const Vector3d b = (p2 - p1) * 3.0 - c;
  const Vector3d a = p3 - p0 - c - b;
  return a * (t * t * t) + b * (t * t) + c * t + p0;
}

double CameraPathSegment::ComputeLength() {
  double rough = 0.0;
  for (int k = 0; k < 20; ++k) rough += hlx::Length(Evaluate((k + 1) * 0.05) - Evaluate(k * 0.05));
  // A huge or broken segment must not ask for an unbounded table.
  double wanted = 0.05 * rough;
  // This asks for about one chord per 20 units, so a rough length of 1000 gives 50. The negated
  // test also sends NaN to the minimum of 20, which keeps the table from being empty.
  if (!(wanted >= 20.0)) wanted = 20.0;
  const int32_t n = wanted > kMaxSteps ? kMaxSteps : static_cast<int32_t>(wanted);
  chords.assign(static_cast<size_t>(n), 0.0);
  double sum = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    chords[i - 1] = hlx::Length(Evaluate(static_cast<double>(i) / n) - Evaluate(static_cast<double>(i - 1) / n));
    sum += chords[i - 1];
  }
  length = sum;
  return length;
}

// Returns the segment index plus a fraction: a distance halfway through the fifth of 20 chords in
// segment 1 gives 1 + 4.5 / 20 = 1.225. A negative distance gives 0, and one past the end gives
// the segment count.
double CameraPath::ParameterAtDistance(double d) {
  double before = 0.0;
  const size_t m = segments.size();
  for (size_t i = 0; i < m; ++i) {
    CameraPathSegment& s = segments[i];
    const double len = s.Length();
    if (d < before + len) {
      const double x = d - before;
      if (x <= 0.0) return static_cast<double>(i);
      if (x >= len) return static_cast<double>(i + 1);
      const std::vector<double>& c = s.chords;
      const double n = static_cast<double>(c.size());
      if (x < c[0]) return i + (x / c[0]) / n;
      double sum = 0.0;
      size_t k = 0;
      for (; k < c.size(); ++k) {
        if (sum + c[k] > x) break;
        sum += c[k];
      }
      if (k == c.size()) {
        k = c.size() - 1;
        sum -= c[k];
      }
      const double part = c[k] > 0.0 ? (x - sum) / c[k] : 0.0;
      return i + (static_cast<double>(k) + part) / n;
    }
    before += len;
  }
  return static_cast<double>(m);
}

// A p equal to the segment count falls through to the end of the last segment, so the value
// ParameterAtDistance returns for the path's end is valid here.
Vector3d CameraPath::PointAtParameter(double p) const {
  if (segments.empty()) return {};
  const double k = std::floor(p);
  if (k >= 0.0 && k < static_cast<double>(segments.size())) {
    return segments[static_cast<size_t>(k)].Evaluate(p - k);
  }
  if (k < 0.0) return segments.front().Evaluate(0.0);
  return segments.back().Evaluate(1.0);
}

Vector3d CameraPath::PointAtDistance(double d) {
  if (segments.empty()) return {};
  return PointAtParameter(ParameterAtDistance(d));
}

double CameraPath::NodeValueAt(double p) const {
  if (nodeValues.empty()) return 0.0;
  const double k = std::floor(p);
  const double m = static_cast<double>(segments.size());
  // Interpolates along the last segment too, so a roll reaches its final
  // value at the end of the path instead of jumping there at the last node.
  if (k >= 0.0 && k < m && static_cast<size_t>(k) + 1 < nodeValues.size()) {
    const size_t i = static_cast<size_t>(k);
    return nodeValues[i] * (1.0 - (p - k)) + nodeValues[i + 1] * (p - k);
  }
  return nodeValues.back();
}

bool CameraPath::Decode(ByteBuffer& buffer, const CameraArea& area) {
  segments.clear();
  nodeValues.clear();
  const uint32_t count = buffer.ReadSmart();
  // At least two nodes are read even for a count of 0 or 1, since a segment needs both ends. The
  // byte check comes before reserve, so a large count in short data allocates nothing.
  const uint32_t nodes = std::max<uint32_t>(count, 2);
  if (buffer.Failed() || buffer.Remaining() < static_cast<uint64_t>(nodes) * kNodeBytes) {
    buffer.MarkFailed();
    return false;
  }
  segments.reserve(nodes - 1);
  nodeValues.reserve(nodes);
  Vector3d n0, h0, n1, h1;
  float v0, v1;
  if (!ReadNode(buffer, area, n0, h0, v0) || !ReadNode(buffer, area, n1, h1, v1)) {
    buffer.MarkFailed();
    segments.clear();
    nodeValues.clear();
    return false;
  }
  CameraPathSegment first;
  first.p0 = n0;
  first.p1 = h0;
  // The handle read with a node leads out of it; mirroring it through the node gives the point by
  // which the curve arrives. A node at 100 with its handle at 130 is entered through 70.
  first.p2 = n1 * 2.0 - h1;
  first.p3 = n1;
  segments.push_back(first);
  nodeValues.push_back(v0);
  nodeValues.push_back(v1);
  for (uint32_t i = 2; i < count; ++i) {
    Vector3d n, h;
    float v;
    if (!ReadNode(buffer, area, n, h, v)) {
      buffer.MarkFailed();
      segments.clear();
      nodeValues.clear();
      return false;
    }
    const CameraPathSegment& prev = segments.back();
    CameraPathSegment s;
    s.p0 = prev.p3;
    // Mirroring the earlier p2 once more recovers the previous node's own handle, so the direction
    // carries on smoothly across the joint.
    s.p1 = prev.p3 * 2.0 - prev.p2;
    s.p2 = n * 2.0 - h;
    s.p3 = n;
    segments.push_back(s);
    nodeValues.push_back(v);
  }
  return true;
}

// The mode is kept, because Decode reads it to decide which rate arrays follow the paths. Events
// not yet taken are dropped.
void CameraPathSet::Clear() {
  decoded = false;
  paths.clear();
  delays.clear();
  eventIds.clear();
  pendingEvents.clear();
  rateStart.clear();
  rateEnd.clear();
  referenceLength.clear();
  currentPath = 0;
  distance = parameter = speed = 0.0;
}

bool CameraPathSet::Decode(ByteBuffer& buffer, const CameraArea& area) {
  Clear();
  const uint32_t count = buffer.ReadUInt8();
  // Smallest path: a one-byte count, two nodes and its delay.
  if (buffer.Failed() || buffer.Remaining() < static_cast<uint64_t>(count) * (1 + 2 * CameraPath::kNodeBytes + 4)) {
    buffer.MarkFailed();
    return false;
  }
  paths.reserve(count);
  delays.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    CameraPath path;
    float delay;
    if (!path.Decode(buffer, area) || !ReadFinite(buffer, delay)) {
      buffer.MarkFailed();
      Clear();
      return false;
    }
    paths.push_back(std::move(path));
    delays.push_back(delay);
  }
  const int perPath = mode == 2 ? 3 : mode == 3 ? 2 : 0;
  if (perPath > 0) {
    if (buffer.Remaining() < static_cast<uint64_t>(count) * perPath * 4) {
      buffer.MarkFailed();
      Clear();
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      float a, b, c = 0.0f;
      if (!ReadFinite(buffer, a) || !ReadFinite(buffer, b) || (perPath == 3 && !ReadFinite(buffer, c))) {
        buffer.MarkFailed();
        Clear();
        return false;
      }
      rateStart.push_back(a);
      rateEnd.push_back(b);
      if (perPath == 3) referenceLength.push_back(c);
    }
  }
  decoded = true;
  return true;
}

// Appends to out without clearing it and then empties the queue, so a queued id is handed over
// once.
bool CameraPathSet::TakeEvents(std::vector<int32_t>& out) {
  out.reserve(out.size() + pendingEvents.size());
  out.insert(out.end(), pendingEvents.begin(), pendingEvents.end());
  const bool took = !pendingEvents.empty();
  pendingEvents.clear();
  return took;
}

CameraPath* CameraPathSet::Current() {
  if (currentPath < 0 || static_cast<size_t>(currentPath) >= paths.size()) return nullptr;
  return &paths[static_cast<size_t>(currentPath)];
}

double CameraPath::TotalLength() {
  double total = 0.0;
  for (CameraPathSegment& segment : segments) total += segment.Length();
  return total;
}

// Unlike a handle in Decode, e is already on the arriving side and is stored unmirrored. The new
// segment is complete before push_back, which may move the element that last refers to.
void CameraPath::AppendNode(const Vector3d& n, const Vector3d& e, double value) {
  if (segments.empty()) return;
  const CameraPathSegment& last = segments.back();
  CameraPathSegment s;
  s.p0 = last.p3;
  s.p1 = last.p3 * 2.0 - last.p2;
  s.p2 = e;
  s.p3 = n;
  segments.push_back(s);
  nodeValues.push_back(value);
}

// With five segments, first = 1 and last = 3 copy segment 1 and append segment 2, giving three
// node values. Reversed ends are swapped, and equal ends still yield one segment. Here out must
// not be source itself, because it is emptied before source is read.
void CameraPath::SubPath(CameraPath& out, const CameraPath& source, int32_t first, int32_t last) {
  const int32_t m = static_cast<int32_t>(source.segments.size());
  int32_t a = first;
  int32_t d = last == -1 ? m : last;
  if (d < a) std::swap(a, d);
  if ((a == 0 && d == m) || m == 0 || m == 1) {
    out = source;
    return;
  }
  const int32_t e = std::clamp(a, 0, m - 1);
  out.segments.clear();
  out.nodeValues.clear();
  CameraPathSegment copy = source.segments[e];
  copy.chords.clear();
  copy.length = -1.0;
  out.segments.push_back(copy);
  auto value = [&](int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < source.nodeValues.size() ? source.nodeValues[i] : 0.0;
  };
  out.nodeValues.push_back(value(e));
  out.nodeValues.push_back(value(e + 1));
  const int32_t g = std::clamp(d, 0, m);
  for (int32_t k = e + 1; k < g; ++k) {
    out.AppendNode(source.segments[k].p3, source.segments[k].p2, value(k + 1));
  }
}

void CameraPathSet::AddPath(const CameraPath& path) {
  decoded = true;
  CameraPath copy = path;
  for (CameraPathSegment& segment : copy.segments) {
    segment.chords.clear();
    segment.length = -1.0;
  }
  paths.push_back(std::move(copy));
  delays.push_back(0.0f);
  eventIds.push_back(-1);
}

namespace {

// Arc length from the start of the path to parameter p (mode 3).
double DistanceAtParameter(CameraPath& path, double p, double total) {
  const double n = static_cast<double>(path.segments.size());
  if (p <= 0.0) return 0.0;
  if (p >= n) return total;
  const size_t k = static_cast<size_t>(p);
  const double f = p - static_cast<double>(k);
  double d = 0.0;
  for (size_t i = 0; i < k; ++i) d += path.segments[i].Length();
  CameraPathSegment& s = path.segments[k];
  s.Length();
  const double c = static_cast<double>(s.chords.size());
  // This reverses ParameterAtDistance: parameter 1.225 over 20 chords gives f * c = 4.5, so four
  // whole chords and half of the fifth are added. The minimum keeps a product rounded up to c
  // inside the table.
  const size_t j = std::min(static_cast<size_t>(f * c), s.chords.size() - 1);
  const double x = f * c - static_cast<double>(j);
  for (size_t i = 0; i < j; ++i) d += s.chords[i];
  return d + x * s.chords[j];
}

}  // namespace

bool CameraPathSet::Update(const Vector3& maxSpeed, const Vector3& acceleration, float dtIn) {
  constexpr float kStep = 1.0f / 50.0f;
  if (paths.empty() || currentPath < 0 || static_cast<size_t>(currentPath) >= paths.size()) return false;
  if (!std::isfinite(dtIn)) return true;
  float dt = dtIn;
  size_t i = static_cast<size_t>(currentPath);
  // Waiting uses up time before any travel: a delay of 0.05 and a dt of 0.02 leave a delay of 0.03
  // and no movement.
  if (i < delays.size() && delays[i] > 0.0f) {
    if (dt <= delays[i]) {
      delays[i] -= dt;
      return true;
    }
    dt -= delays[i];
    delays[i] = 0.0f;
  }
  // A long stall must not run an unbounded number of steps.
  int32_t budget = kMaxStepsPerUpdate;
  while (dt > 0.0f && budget > 0) {
    CameraPath& path = paths[i];
    const double total = path.TotalLength();
    // A path of zero length, or one whose end was reached in an earlier call, is left without
    // taking a step.
    bool atEnd = total <= distance;
    while (!atEnd && distance < total) {
      // The 3000 steps cover 60 seconds; time beyond that is dropped, not carried over to the next
      // call.
      if (--budget < 0) return true;
      // The last step is shortened: a dt of 0.05 is travelled as 0.02, 0.02 and 0.01.
      const double h = std::min(kStep, dt);
      if (mode == 3) {
        const double n = static_cast<double>(path.segments.size());
        const double t = std::clamp(n > 0.0 ? parameter / n : 0.0, 0.0, 1.0);
        const double rs = i < rateStart.size() ? rateStart[i] : 0.0;
        const double re = i < rateEnd.size() ? rateEnd[i] : 0.0;
        // The rates count parameter units per full 0.02-second step, so a step of 0.01 moves half
        // as far.
        speed = (rs + t * (re - rs)) * (1.0 / kStep) * h;
        parameter += speed;
        if (parameter > n) {
          parameter = n;
          distance = total;
        } else {
          distance = DistanceAtParameter(path, parameter, total);
        }
      } else if (mode == 1 || mode == 2) {
        if (mode == 2) {
          const double r = std::clamp(total > 0.0 ? distance / total : 0.0, 0.0, 1.0);
          const double rs = i < rateStart.size() ? rateStart[i] : 0.0;
          const double re = i < rateEnd.size() ? rateEnd[i] : 0.0;
          double v = rs + (re - rs) * r;
          const double ref = i < referenceLength.size() ? referenceLength[i] : 0.0;
          // Scaling by total / ref keeps the travel time independent of the path's actual length:
          // with ref = 1500 and total = 3000 the speed doubles.
          if (ref != 0.0) v = v * total / ref;
          speed = v * h;
        } else {
          const double vmax = std::sqrt(static_cast<double>(maxSpeed.LengthSquared()));
          if (acceleration.x > std::numeric_limits<float>::max()) {
            speed = vmax;
          } else {
            const double a = std::sqrt(static_cast<double>(acceleration.LengthSquared()));
            const double brake = speed / (speed / a + speed / a);
            // From rest the quotient is 0 / 0, a NaN. The negated comparison sends it to the
            // speeding-up branch, so travel can start.
            if (!(brake > total - distance)) {
              if (speed < vmax) speed = std::min(speed + h * a, vmax);
            } else {
              speed = std::max(speed - h * a, 0.0);
            }
          }
        }
        if (distance + speed > total) {
          dt -= kStep;
          distance = total;
          if (dt > 0.0f) break;
          return true;
        }
        distance += speed;
      } else {
        return false;
      }
      dt -= kStep;
      if (dt <= 0.0f) return true;
    }
    // End of path i.
    if (i + 1 >= paths.size()) return false;
    ++i;
    currentPath = static_cast<int32_t>(i);
    // The id belongs to the path being entered, so the id of the first path is not queued here.
    if (i < eventIds.size()) pendingEvents.push_back(eventIds[i]);
    distance = parameter = speed = 0.0;
    const float delay = i < delays.size() ? delays[i] : 0.0f;
    // Time left from the finished path first pays for the new path's delay; what remains is
    // travelled in the same call.
    if (dt >= delay) {
      dt -= delay;
      if (i < delays.size()) delays[i] = 0.0f;
      if (dt == 0.0f) return true;
    } else {
      if (i < delays.size()) delays[i] -= dt;
      return true;
    }
  }
  return true;
}

}  // namespace hlx
