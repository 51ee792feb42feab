/*
 * Feeds hand-built byte streams and hand-built segments to the camera path, focus, eye, transition
 * and free-fly code, then checks the numbers that come out. Bytes writes a stream, Buffer turns it
 * into a ByteBuffer standing at its start, and the decoders read that together with the area their
 * points must lie in. Refusal cases check both the returned false and what the object holds
 * afterwards, since a failed decode must not leave half a path behind. The playback and measuring
 * tests skip decoding and use Straight, whose length and parameters are known exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "camera/CameraEye.h"
#include "camera/CameraFocus.h"
#include "camera/CameraPath.h"
#include "camera/FreeFlyCamera.h"

namespace hlx {
namespace {

// An area that holds every coordinate a camera point may have, for the
// cases that are not about the loaded area.
const CameraArea kAnywhere{-kCameraCoordinateLimit, -kCameraCoordinateLimit, kCameraCoordinateLimit,
                           kCameraCoordinateLimit};

// Test stream writer. Multi-byte values go out high byte first, the order the decoders under test
// read them in.
struct Bytes {
  std::vector<uint8_t> data;
  void U8(uint8_t v) { data.push_back(v); }
  void U16(uint16_t v) {
    U8(v >> 8);
    U8(v & 0xFF);
  }
  // Copies the float's bit pattern and writes it from the top byte down, so 1.0f (0x3F800000)
  // becomes 3F 80 00 00.
  void F(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    for (int s = 24; s >= 0; s -= 8) U8((b >> s) & 0xFF);
  }
  // One path node is seven floats, 28 bytes: the point, its handle, then the node's value.
  void Node(float x, float y, float z, float hx, float hy, float hz, float value) {
    F(x), F(y), F(z), F(hx), F(hy), F(hz), F(value);
  }
  // Gives a new buffer on each call, so one Bytes can be decoded several times from the start. The
  // position is set back to 0 after writing because the decoders read from the current position.
  ByteBuffer Buffer() const {
    ByteBuffer b;
    b.Resize(data.size());
    b.SetPosition(0);
    if (!data.empty()) b.WriteBytes(data.data(), data.size());
    b.SetPosition(0);
    return b;
  }
};

// The inner control points lie at thirds of the line, which makes the cubic linear in its
// parameter: x = 100 * t. Distance 50 is therefore exactly parameter 0.5, with no easing at the
// ends.
CameraPathSegment Straight() {
  CameraPathSegment s;
  s.p0 = {0, 0, 0};
  s.p1 = {100.0 / 3, 0, 0};
  s.p2 = {200.0 / 3, 0, 0};
  s.p3 = {100, 0, 0};
  return s;
}

TEST(CameraPath, StraightSegmentMeasures) {
  CameraPath path;
  path.segments.push_back(Straight());
  path.nodeValues = {0.0, 1.0};
  EXPECT_NEAR(path.segments[0].Length(), 100.0, 1e-9);
  EXPECT_EQ(path.segments[0].chords.size(), 20u);
  struct Case {
    double distance, parameter;
  } cases[] = {{50.0, 0.5}, {0.0, 0.0}, {-5.0, 0.0}, {250.0, 1.0}};
  // Distances off either end are held to it: -5 gives parameter 0 and 250 gives 1 on this path of
  // length 100.
  for (const Case& c : cases) EXPECT_NEAR(path.ParameterAtDistance(c.distance), c.parameter, 1e-9);
  EXPECT_NEAR(path.PointAtDistance(250.0).x, 100.0, 1e-9);
  EXPECT_NEAR(path.NodeValueAt(0.5), 0.5, 1e-9);
  EXPECT_NEAR(path.NodeValueAt(1.0), 1.0, 1e-9);
}

// Control points this far apart would ask for a huge number of chords if the count simply followed
// the size, so kMaxSteps bounds both the time and the memory of measuring.
TEST(CameraPath, HugeSegmentStepsAreCapped) {
  CameraPathSegment s;
  s.p3 = {1e30, 0, 0};
  s.p1 = {1e29, 0, 0};
  s.p2 = {9e29, 0, 0};
  s.ComputeLength();
  EXPECT_EQ(s.chords.size(), static_cast<size_t>(CameraPathSegment::kMaxSteps));
}

TEST(CameraPath, DecodesThreeNodesWithMirroredHandles) {
  Bytes b;
  b.U8(3);
  b.Node(0, 0, 0, 10, 0, 0, 1.0f);
  b.Node(100, 0, 0, 110, 0, 0, 2.0f);
  b.Node(200, 0, 0, 210, 0, 0, 3.0f);
  ByteBuffer buffer = b.Buffer();
  CameraPath path;
  ASSERT_TRUE(path.Decode(buffer, kAnywhere));
  // Three nodes make two segments but keep three values, one per node.
  ASSERT_EQ(path.segments.size(), 2u);
  ASSERT_EQ(path.nodeValues.size(), 3u);
  EXPECT_DOUBLE_EQ(path.segments[0].p2.x, 90.0);  // 2 * 100 - 110
  EXPECT_DOUBLE_EQ(path.segments[1].p1.x, 110.0);  // mirror of 90 about 100
  EXPECT_DOUBLE_EQ(path.segments[1].p2.x, 190.0);
}

// A node or a handle beyond every map refuses the path whole; one at the
// bound is kept.
TEST(CameraPath, PointsBeyondEveryMapAreRefused) {
  // The stream carries floats, so the bound is taken as a float too. The factor 1.0001 used below
  // is far coarser than float rounding, so that case really lies past the bound.
  const float limit = static_cast<float>(kCameraCoordinateLimit);
  struct Case {
    const char* name;
    float nodeX, handleZ;
    bool decoded;
  };
  const Case cases[] = {{"on the map", 100.0f, 0.0f, true},
                        {"node at the bound", limit, 0.0f, true},
                        {"negative node at the bound", -limit, 0.0f, true},
                        {"node past the bound", limit * 1.0001f, 0.0f, false},
                        {"huge negative node", -1.29e27f, 0.0f, false},
                        {"huge handle", 100.0f, 1.0e9f, false}};
  for (const Case& c : cases) {
    Bytes b;
    b.U8(2);
    b.Node(0, 0, 0, 10, 0, 0, 1.0f);
    b.Node(c.nodeX, 0, 0, 110, 0, c.handleZ, 2.0f);
    ByteBuffer buffer = b.Buffer();
    CameraPath path;
    EXPECT_EQ(path.Decode(buffer, kAnywhere), c.decoded) << c.name;
    EXPECT_EQ(path.segments.empty(), !c.decoded) << c.name;
  }
}

// The points a decoder keeps are moved onto the loaded area: x and z to its
// edges, the height as given; an entity's offset is shortened to the area's
// diagonal. The area here is 104 tiles from tile (50, 10).
TEST(CameraArea, DecodedPointsOffTheLoadedAreaAreMovedOntoIt) {
  // With 512 units to a tile, x runs from 25600 to 78847 and z from 5120 to 58367. The last unit
  // belongs to the last tile, hence the -1. The diagonal is about 75302.
  const CameraArea area = CameraArea::OfTiles(50, 10, 104);
  ASSERT_EQ(area.minX, 50 * 512.0);
  ASSERT_EQ(area.maxZ, 114 * 512.0 - 1.0);
  const double diagonal = std::hypot(area.maxX - area.minX, area.maxZ - area.minZ);
  struct Case {
    const char* name;
    float x, y, z;
    Vector3d point;  // the fixed focus's, the fixed eye's, the path's first node and handle
  };
  const Case cases[] = {
      {"on the area", 30000.0f, -3000.0f, 6000.0f, {30000.0, -3000.0, 6000.0}},
      {"west of it", -70000.0f, 100.0f, 6000.0f, {area.minX, 100.0, 6000.0}},
      {"north-east of it", 1.0e7f, 9.0e6f, 1.0e7f, {area.maxX, 9.0e6, area.maxZ}},
      {"south of it", 30000.0f, 0.0f, -1.0e6f, {30000.0, 0.0, area.minZ}},
  };
  for (const Case& c : cases) {
    Bytes b;
    b.F(c.x), b.F(c.y), b.F(c.z);
    ByteBuffer focusBytes = b.Buffer();
    FixedCameraFocus focus;
    ASSERT_TRUE(focus.Decode(focusBytes, {}, area)) << c.name;
    EXPECT_TRUE(SamePoint(focus.target, c.point)) << c.name << " " << focus.target.x << "," << focus.target.z;
    ByteBuffer eyeBytes = b.Buffer();
    FixedCameraEye eye;
    ASSERT_TRUE(eye.Decode(eyeBytes, {}, 0, area)) << c.name;
    EXPECT_TRUE(SamePoint(eye.target, c.point)) << c.name << " " << eye.target.x << "," << eye.target.z;

    // The first node's handle equals its point, so p0 and p1 must both land on the expected point.
    // The second node is on the area already and cannot disturb them.
    Bytes p;
    p.U8(2);
    p.Node(c.x, c.y, c.z, c.x, c.y, c.z, 0.0f);
    p.Node(30000.0f, 0.0f, 6000.0f, 30000.0f, 0.0f, 6000.0f, 0.0f);
    ByteBuffer pathBytes = p.Buffer();
    CameraPath path;
    ASSERT_TRUE(path.Decode(pathBytes, area)) << c.name;
    EXPECT_TRUE(SamePoint(path.segments[0].p0, c.point)) << c.name << " " << path.segments[0].p0.x << "," << path.segments[0].p0.z;
    EXPECT_TRUE(SamePoint(path.segments[0].p1, c.point)) << c.name << " " << path.segments[0].p1.x << "," << path.segments[0].p1.z;

    // An entity focus and eye take the same three floats as their offset.
    Bytes o;
    o.U8(1), o.U16(7);
    o.F(c.x), o.F(c.y), o.F(c.z);
    o.U8(0);
    ByteBuffer offsetBytes = o.Buffer();
    EntityCameraFocus follower;
    ASSERT_TRUE(follower.Decode(offsetBytes, {}, area)) << c.name;
    // Only the last two rows exceed the diagonal. The west row is about 70257 long and keeps its
    // length although the same floats, read as a point, were moved.
    const double length = std::sqrt(double{c.x} * c.x + double{c.y} * c.y + double{c.z} * c.z);
    EXPECT_NEAR(Length(follower.offset), std::min(length, diagonal), 1e-6 * diagonal) << c.name;
    // The ratio x / length must survive, which shows that the offset is scaled as a whole and not
    // clamped axis by axis.
    EXPECT_NEAR(follower.offset.x / Length(follower.offset), c.x / length, 1e-9) << c.name;
  }
}

// One stream serves three modes. After the single path it holds three floats, 12 bytes, and the
// mode decides how many are taken.
TEST(CameraPathSet, ModesReadTheirRates) {
  Bytes b;
  b.U8(1);
  b.U8(2);
  b.Node(0, 0, 0, 10, 0, 0, 0.0f);
  b.Node(100, 0, 0, 110, 0, 0, 0.0f);
  b.F(0.5f);  // delay
  b.F(1.0f);
  b.F(2.0f);
  {
    ByteBuffer buffer = b.Buffer();
    CameraPathSet mode1(1);
    ASSERT_TRUE(mode1.Decode(buffer, kAnywhere));
    EXPECT_TRUE(mode1.rateStart.empty());
    // Mode 1 takes only the delay, leaving 8 of the 12 bytes.
    EXPECT_EQ(buffer.Remaining(), 8u);
  }
  {
    ByteBuffer buffer = b.Buffer();
    CameraPathSet mode3(3);
    ASSERT_TRUE(mode3.Decode(buffer, kAnywhere));
    ASSERT_EQ(mode3.rateStart.size(), 1u);
    EXPECT_EQ(mode3.rateEnd[0], 2.0);
    EXPECT_FLOAT_EQ(mode3.delays[0], 0.5f);
  }
  {
    // The path itself is readable here, yet running short in the rates must drop it again: paths
    // ends empty and decoded stays false.
    ByteBuffer buffer = b.Buffer();
    CameraPathSet mode2(2);  // needs three floats: short
    EXPECT_FALSE(mode2.Decode(buffer, kAnywhere));
    EXPECT_FALSE(mode2.decoded);
    EXPECT_TRUE(mode2.paths.empty());
  }
}

TEST(CameraPathSet, RejectsShortCountsAndNonFiniteValues) {
  {
    Bytes b;
    b.U8(200);  // 200 paths claimed, one byte follows
    b.U8(0);
    ByteBuffer buffer = b.Buffer();
    CameraPathSet set(1);
    EXPECT_FALSE(set.Decode(buffer, kAnywhere));
  }
  {
    Bytes b;
    // Small counts take one byte; a set high bit marks a two-byte count. 30000 nodes would need
    // 840000 bytes and only 28 follow, so the count has to be refused.
    b.U16(0x8000 | 30000);  // 30000 nodes claimed
    b.Node(0, 0, 0, 1, 1, 1, 0);
    ByteBuffer buffer = b.Buffer();
    CameraPath path;
    EXPECT_FALSE(path.Decode(buffer, kAnywhere));
    EXPECT_TRUE(path.segments.empty());
  }
  {
    Bytes b;
    b.U8(2);
    b.Node(0, 0, 0, 1, 1, 1, 0);
    b.Node(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1, 1, 1, 0);
    ByteBuffer buffer = b.Buffer();
    CameraPath path;
    EXPECT_FALSE(path.Decode(buffer, kAnywhere));
  }
}

TEST(CameraFocus, FixedDecodeAndPathOffset) {
  Bytes b;
  b.F(1), b.F(2), b.F(3), b.F(4), b.F(5), b.F(6);
  ByteBuffer buffer = b.Buffer();
  FixedCameraFocus f;
  EXPECT_FALSE(f.IsActive());
  ASSERT_TRUE(f.Decode(buffer, {}, kAnywhere));
  // The second decode continues where the first stopped, 12 bytes on, so the target becomes (4, 5,
  // 6). Decoding sets the target and leaves current alone.
  ASSERT_TRUE(f.Decode(buffer, {}, kAnywhere));
  EXPECT_EQ(f.target.x, 4.0);
  EXPECT_EQ(f.current.x, 0.0);
  FixedCameraEye e;
  EyeMotionState s;
  EXPECT_FALSE(e.GetMotionState(s, 1.0, 0, 0.02f));
  PathCameraFocus p(2, 1);
  EXPECT_EQ(p.GetOffset().x, 0.0);
  Bytes inf;
  inf.F(std::numeric_limits<float>::infinity()), inf.F(0), inf.F(0);
  ByteBuffer bad = inf.Buffer();
  FixedCameraFocus g;
  EXPECT_FALSE(g.Decode(bad, {}, kAnywhere));
  EXPECT_FALSE(g.IsActive());
}

// The resolver finds no entity, and the decode must still succeed and make the eye active. The
// offset has to read as its final value at the decode time itself, 5000.
TEST(EntityCameraEye, DecodeWithZeroDurationTakesValuesAtOnce) {
  Bytes b;
  b.U8(1);
  b.U16(77);
  b.F(0), b.F(100), b.F(-200);
  b.F(0), b.F(0), b.F(0), b.F(1);
  b.U8(0);
  b.U16(200);
  b.U16(0);
  ByteBuffer buffer = b.Buffer();
  EntityCameraEye eye;
  // Both start at -1 so that a resolver that was not called shows up.
  int32_t askedKind = -1, askedId = -1;
  EntityResolver resolver = [&](int32_t kind, int32_t id) {
    askedKind = kind;
    askedId = id;
    return std::shared_ptr<CameraEntity>();
  };
  ASSERT_TRUE(eye.Decode(buffer, resolver, 5000, kAnywhere));
  EXPECT_EQ(askedKind, 1);
  EXPECT_EQ(askedId, 77);
  EXPECT_TRUE(eye.IsActive());
  EXPECT_EQ(eye.offsetTransition.ValueAt(5000).z, -200.0);
  // Heading of (0, y, -d) under the identity is 0.
  EXPECT_DOUBLE_EQ(eye.GetHeading(), 0.0);
  // An unresolved entity reports no motion.
  EyeMotionState s;
  EXPECT_FALSE(eye.GetMotionState(s, 1.0, 5000, 0.02f));
}

// Quaterniond takes x, y, z, w. Retarget takes the new value, the duration and the present time,
// and starts from whatever the running transition shows at that time.
TEST(TimedTransition, RetargetRestartsFromPresentValue) {
  TimedTransition<Quaterniond> t;
  t.Retarget(Quaterniond(1, 0, 0, 0), 100, 1000);
  t.Retarget(Quaterniond(0, 1, 0, 0), 100, 500);  // before the start: from the start value
  EXPECT_EQ(t.startValue.w, 1.0);
  t.Retarget(Quaterniond(0, 0, 1, 0), 100, 5000);  // after the end: from the end value
  EXPECT_EQ(t.startValue.y, 1.0);
  // A negative duration ends the transition at once: the new value holds even at time 0, long
  // before the call's 6000.
  t.Retarget(Quaterniond(0, 0, 0, 1), -5, 6000);
  EXPECT_EQ(t.ValueAt(0).w, 1.0);
}

TEST(FreeFlyCamera, KeysStickDeadZoneAndApply) {
  FreeCameraTransform transform;
  FreeFlyCameraInput input;
  input.transform = &transform;
  FreeFlyInputState state;
  state.keyW = true;
  state.axes[0] = 6553;   // inside the dead zone
  state.axes[1] = 6554;   // just outside
  input.Update(state);
  EXPECT_EQ(input.moveX, 0.0f);
  // The key gives 2048 and the stick 6554 * 0.4096, about 2684.5, so the sum is about 4732.5.
  EXPECT_FLOAT_EQ(input.moveZ, 2048.0f + 6554 * 0.025f * 2048.0f * 0.008f);
  // Must be read before Apply, which uses the movement up and sets it to 0.
  const float moved = input.moveZ * 0.5f;
  input.Apply(0.5f);
  EXPECT_NEAR(transform.position.z, moved, 1e-2);
  EXPECT_EQ(input.moveZ, 0.0f);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

TEST(CameraPathSet, PlaysPathsInOrderAndRaisesEvents) {
  CameraPath straight;
  straight.segments.push_back(Straight());
  straight.nodeValues = {0.0, 0.0};
  CameraPathSet set(1);
  set.AddPath(straight);
  set.AddPath(straight);
  // AddPath comes first, because the per-path entries written here exist only once the path is
  // added.
  set.eventIds[1] = 42;
  set.delays[1] = 0.0f;
  // Speed 10 units per step, no acceleration set: 10 steps per path.
  const Vector3 maxSpeed(10.0f, 0.0f, 0.0f);
  const Vector3 noAcceleration(std::numeric_limits<float>::infinity(), 0.0f, 0.0f);
  int frames = 0;
  while (set.Update(maxSpeed, noAcceleration, 0.02f) && frames < 100) ++frames;
  EXPECT_EQ(set.currentPath, 1);
  // Two paths of 10 steps make about 20 updates; the lower bound of 15 leaves room for how the
  // ends are counted.
  EXPECT_GE(frames, 15);
  std::vector<int32_t> events;
  EXPECT_TRUE(set.TakeEvents(events));
  EXPECT_EQ(events, (std::vector<int32_t>{42}));
  EXPECT_FALSE(set.TakeEvents(events));
  // A huge frame time runs a bounded number of steps.
  set.currentPath = 0;
  // Playback is rewound by hand. At 0.0001 a step, one path of 100 units takes a million steps, so
  // a bounded update cannot finish and must return true.
  set.distance = 0.0;
  EXPECT_TRUE(set.Update(Vector3(0.0001f, 0, 0), noAcceleration, 1e9f));
}

TEST(CameraPath, SubPathOfOneSegment) {
  Bytes b;
  b.U8(3);
  b.Node(0, 0, 0, 10, 0, 0, 1.0f);
  b.Node(100, 0, 0, 110, 0, 0, 2.0f);
  b.Node(200, 0, 0, 210, 0, 0, 3.0f);
  ByteBuffer buffer = b.Buffer();
  CameraPath path;
  ASSERT_TRUE(path.Decode(buffer, kAnywhere));
  CameraPath part;
  // Both node indexes are inclusive: nodes 1 and 2 give the one segment between them and both
  // their values.
  CameraPath::SubPath(part, path, 1, 2);
  ASSERT_EQ(part.segments.size(), 1u);
  EXPECT_EQ(part.nodeValues, (std::vector<double>{2.0, 3.0}));
  EXPECT_DOUBLE_EQ(part.segments[0].p0.x, 100.0);
}

}  // namespace
}  // namespace hlx
