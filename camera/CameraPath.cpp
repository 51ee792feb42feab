#include "camera/CameraPath.h"

#include <algorithm>
#include <cmath>

namespace hlx {

namespace {

bool ReadFinite(ByteBuffer& buffer, float& out) {
  out = buffer.ReadFloat();
  return !buffer.Failed() && std::isfinite(out);
}

bool ReadPoint(ByteBuffer& buffer, Vector3d& out) {
  float x, y, z;
  if (!ReadFinite(buffer, x) || !ReadFinite(buffer, y) || !ReadFinite(buffer, z)) return false;
  out = {x, y, z};
  return true;
}

bool ReadNode(ByteBuffer& buffer, Vector3d& point, Vector3d& handle, float& value) {
  return ReadPoint(buffer, point) && ReadPoint(buffer, handle) && ReadFinite(buffer, value);
}

}  // namespace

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

bool CameraPath::Decode(ByteBuffer& buffer) {
  segments.clear();
  nodeValues.clear();
  const uint32_t count = buffer.ReadSmart();
  const uint32_t nodes = std::max<uint32_t>(count, 2);
  if (buffer.Failed() || buffer.Remaining() < static_cast<uint64_t>(nodes) * kNodeBytes) {
    buffer.MarkFailed();
    return false;
  }
  segments.reserve(nodes - 1);
  nodeValues.reserve(nodes);
  Vector3d n0, h0, n1, h1;
  float v0, v1;
  if (!ReadNode(buffer, n0, h0, v0) || !ReadNode(buffer, n1, h1, v1)) {
    buffer.MarkFailed();
    segments.clear();
    nodeValues.clear();
    return false;
  }
  CameraPathSegment first;
  first.p0 = n0;
  first.p1 = h0;
  first.p2 = n1 * 2.0 - h1;
  first.p3 = n1;
  segments.push_back(first);
  nodeValues.push_back(v0);
  nodeValues.push_back(v1);
  for (uint32_t i = 2; i < count; ++i) {
    Vector3d n, h;
    float v;
    if (!ReadNode(buffer, n, h, v)) {
      buffer.MarkFailed();
      segments.clear();
      nodeValues.clear();
      return false;
    }
    const CameraPathSegment& prev = segments.back();
    CameraPathSegment s;
    s.p0 = prev.p3;
    s.p1 = prev.p3 * 2.0 - prev.p2;
    s.p2 = n * 2.0 - h;
    s.p3 = n;
    segments.push_back(s);
    nodeValues.push_back(v);
  }
  return true;
}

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

bool CameraPathSet::Decode(ByteBuffer& buffer) {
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
    if (!path.Decode(buffer) || !ReadFinite(buffer, delay)) {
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

}  // namespace hlx
