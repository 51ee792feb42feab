// Minimap and map-view data from arbitrary bytes, read through a bounded
// ByteBuffer: chunk placements, object-cache regions, map-element bounds,
// location placements, players and hints, map areas and flash lists, and a
// background picture. Hostile values (tiles outside a square, rotations past
// 3, huge coordinates, missing definitions) must never index outside the
// minimap's tables or overflow.
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/image/Image.h"
#include "interface/minimap/MinimapMarkers.h"
#include "renderer/minimap/MinimapView.h"
#include "interface/mapview/MapViewOperations.h"
#include "tests/interface/MinimapWorldStub.h"

namespace {

using namespace hlx;

// Drives the minimap icons, the markers, the map-view conversions and the background loader from
// one shared ByteBuffer. The stub world, marker source and file source hold a reference to that
// buffer and read from it whenever the code under test calls them, so the calls made decide what
// each later byte means. Adding, removing or reordering a read shifts everything after it, and
// saved inputs then exercise different cases. The background picture comes last because it takes
// all the bytes that remain.
int32_t FuzzInt(ByteBuffer& b) { return static_cast<int32_t>(b.ReadUInt32()); }
// One signed byte, -128 to 127: 0xFF gives -1. Small values land near table edges far more often
// than full 32-bit ones would.
int32_t FuzzSmall(ByteBuffer& b) { return static_cast<int8_t>(b.ReadUInt8()); }
// Dividing an integer keeps the result finite, within about 134 million either way, so no NaN or
// infinity arises here; 24 gives 1.5.
float FuzzFloat(ByteBuffer& b) { return static_cast<float>(FuzzInt(b)) / 16.0f; }

// The answers ignore the coordinates asked for, so two queries about the same square can disagree.
class FuzzWorld final : public test::MinimapWorldStub {
 public:
  explicit FuzzWorld(ByteBuffer& b) : b_(b) {}
  MinimapSquareInfo Square(int32_t, int32_t) override {
    MinimapSquareInfo info;
    const uint8_t bits = b_.ReadUInt8();
    // The flags are independent, so contradictory squares occur: 0x0C is both loaded and failed
    // while outside the grid.
    info.inGrid = bits & 1;
    info.hasData = bits & 2;
    info.loaded = bits & 4;
    info.failed = bits & 8;
    info.insideLoadedArea = bits & 16;
    info.currentLevel = FuzzSmall(b_);
    info.targetLevel = FuzzSmall(b_);
    return info;
  }
  bool ChunkPlacements(int32_t, int32_t, std::vector<MinimapChunkPlacement>& out) override {
    const uint8_t count = b_.ReadUInt8();
    // A zero count leaves out untouched, so the caller's old contents remain along with the false
    // answer.
    if (count == 0) return false;
    out.clear();
    // The count can promise 255 records that the input doesn't hold; testing Failed before each
    // one ends the loop once a read has failed.
    for (uint8_t i = 0; i < count && !b_.Failed(); ++i) {
      // Braced initialisers are evaluated left to right, so the bytes fill the fields in the order
      // written.
      out.push_back({FuzzSmall(b_), FuzzInt(b_), FuzzInt(b_), FuzzSmall(b_)});
    }
    return true;
  }
  MinimapLoad FindRegionAt(int32_t, int32_t, MinimapRegion& out) override {
    // Reduces the byte to 0, 1 or 2 before the cast below; the region is filled in whichever
    // answer is given.
    const uint8_t answer = b_.ReadUInt8() % 3;
    out.level = FuzzSmall(b_);
    out.objects.clear();
    const uint8_t count = b_.ReadUInt8();
    for (uint8_t i = 0; i < count && !b_.Failed(); ++i) {
      out.objects.push_back({FuzzSmall(b_), FuzzInt(b_), FuzzInt(b_), FuzzInt(b_)});
    }
    return static_cast<MinimapLoad>(answer);
  }
  bool ElementBounds(int32_t, MinimapElementBounds& out) override {
    if ((b_.ReadUInt8() & 1) == 0) return false;
    // The four bounds are taken as they come, so no order between them may be assumed.
    out = {true, FuzzInt(b_), FuzzInt(b_), FuzzInt(b_), FuzzInt(b_)};
    return true;
  }

 private:
  ByteBuffer& b_;
};

// Drawing is discarded and the view's measurements are constants, so the canvas uses up no input
// and only the marker source moves the buffer on.
class FuzzCanvas final : public MinimapMarkerCanvas {
 public:
  void DrawSpriteAt(int32_t, int32_t, float, float) override {}
  void DrawMapIcon(int32_t, float, float) override {}
  void DrawEdgeArrow(int32_t, float, float, float) override {}
  void DrawFlagSprite(int32_t, float, float, int32_t, int32_t) override {}
  void FillRect(int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
  bool MapElementsLoaded() override { return true; }
  int32_t ViewSize() const override { return 256; }
  int32_t WidthValue() const override { return 200; }
  int32_t HeightValue() const override { return 180; }
  float CameraAngle() const override { return 0.3f; }
  float CentreX() const override { return 0.0f; }
  float CentreZ() const override { return 0.0f; }
};

class FuzzSource final : public MinimapMarkerSource {
 public:
  explicit FuzzSource(ByteBuffer& b) : b_(b) {}
  // Only players and hints come from the input.
  void Objects(std::vector<MinimapObjectEntry>& out) override { out.clear(); }
  void Characters(std::vector<MinimapCharacterEntry>& out) override { out.clear(); }
  bool IsFriend(const std::string&) override { return false; }
  uint32_t Tick() override { return 0; }
  void FlagOffsets(int32_t& first, int32_t& second) override { first = second = 0; }
  void OnFlagReached() override {}
  void Players(std::vector<MinimapPlayerEntry>& out) override {
    out.clear();
    // At most 15 players, each with independent flags: several can be local at once, or none.
    const uint8_t count = b_.ReadUInt8() % 16;
    for (uint8_t i = 0; i < count && !b_.Failed(); ++i) {
      MinimapPlayerEntry p;
      const uint8_t bits = b_.ReadUInt8();
      p.isLocal = bits & 1;
      p.hidden = bits & 2;
      p.firstFlag = bits & 4;
      p.secondFlag = bits & 8;
      p.groupValue = FuzzSmall(b_);
      p.teamValue = FuzzSmall(b_);
      p.x = FuzzFloat(b_);
      p.z = FuzzFloat(b_);
      out.push_back(p);
    }
  }
  void Hints(std::vector<MinimapHintEntry>& out) override {
    out.clear();
    const uint8_t count = b_.ReadUInt8() % 8;
    for (uint8_t i = 0; i < count && !b_.Failed(); ++i) {
      MinimapHintEntry h;
      h.type = FuzzSmall(b_);
      // Can be negative or larger than the number of entries supplied.
      h.targetIndex = FuzzSmall(b_);
      h.x = FuzzFloat(b_);
      h.z = FuzzFloat(b_);
      h.spriteIndex = FuzzInt(b_);
      out.push_back(h);
    }
  }

 private:
  ByteBuffer& b_;
};

class FuzzFiles final : public MapBackgroundFiles {
 public:
  explicit FuzzFiles(ByteBuffer& b) : b_(b) {}
  MapFileAnswer Request(int32_t, int32_t, int32_t, int32_t, std::vector<uint8_t>& bytes) override {
    // Taken once before the loop because each read shrinks Remaining; comparing against the live
    // value would stop after 5 of 10 bytes.
    const uint64_t n = b_.Remaining();
    bytes.resize(n);
    for (uint64_t i = 0; i < n; ++i) bytes[i] = b_.ReadUInt8();
    return MapFileAnswer::Done;
  }

 private:
  ByteBuffer& b_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ByteBuffer b;
  b.Resize(size);
  std::memcpy(b.Data(), data, size);
  b.SetPosition(0);

  // Icons of a window of up to 3 x 3 squares around a fuzzed corner.
  FuzzWorld world(b);
  MinimapView view(nullptr, 200, 200, 4);
  // The offset adds 0 to 3 in 64 bits, since a corner at INT32_MAX would overflow a 32-bit sum. x0
  // is initialised first, so its four bytes come before the offset byte.
  const int64_t x0 = FuzzInt(b), x1 = x0 + b.ReadUInt8() % 4;
  const int64_t z0 = FuzzInt(b), z1 = z0 + b.ReadUInt8() % 4;
  // Only the upper ends need checking: the corners came from 32-bit values and the offsets are
  // never negative. A corner of 2147483647 with offset 1 stops here.
  if (x1 > INT32_MAX || z1 > INT32_MAX) return 0;
  view.window[0] = static_cast<int32_t>(x0);
  view.window[1] = static_cast<int32_t>(x1);
  view.window[2] = static_cast<int32_t>(z0);
  view.window[3] = static_cast<int32_t>(z1);
  view.CollectIcons(&world, true);
  std::vector<MinimapIconRecord> icons;
  // Calls the icon step directly with unrelated numbers, so it also meets positions that the walk
  // over the window would not produce.
  view.AddIcon(&world, FuzzInt(b), FuzzInt(b), FuzzInt(b), view.window[0], view.window[1], view.window[2],
               view.window[3], icons);
  view.CheckRegion(FuzzSmall(b), FuzzFloat(b), 0.0f, FuzzFloat(b));

  // Markers.
  MinimapMarkers markers;
  markers.SetDestination(FuzzInt(b), FuzzInt(b), b.ReadUInt8());
  markers.ApplyWheel(FuzzInt(b));
  FuzzSource source(b);
  FuzzCanvas canvas;
  // Pulls the players and hints from the buffer during the call, after the destination and wheel
  // values have been read.
  markers.Draw(canvas, {0, 0.0f, 0, 0.0f}, source);

  // Map view: a fuzzed area, a screen point, a flash list.
  std::vector<MapAreaRegion> area;
  const uint8_t regions = b.ReadUInt8() % 4;
  // Up to three regions, whose two rectangles are unrelated to each other and may be inverted.
  for (uint8_t i = 0; i < regions && !b.Failed(); ++i) {
    MapAreaRegion r;
    r.kind = FuzzSmall(b);
    r.first = {FuzzInt(b), FuzzInt(b), FuzzInt(b), FuzzInt(b)};
    r.second = {FuzzInt(b), FuzzInt(b), FuzzInt(b), FuzzInt(b)};
    area.push_back(r);
  }
  MapViewGeometry geometry;
  // Zoom runs from 0 to 15.9375 in sixteenths, so zero is a value the conversions have to cope
  // with.
  geometry.zoom = static_cast<float>(b.ReadUInt8()) / 16.0f;
  geometry.centreX = FuzzSmall(b) * 64;
  geometry.centreY = FuzzSmall(b) * 64;
  geometry.mapWidth = b.ReadUInt16();
  geometry.mapHeight = b.ReadUInt16();
  const int32_t rect[4] = {0, 0, 400, 300};
  int32_t out[3];
  // Screen coordinates are multiples of 4 from -512 to 508, which puts points on both sides of the
  // 400 by 300 rectangle.
  MapScreenToWorld(geometry, area, FuzzSmall(b) * 4, FuzzSmall(b) * 4, rect, out);
  int32_t level = 0, wx = 0, wy = 0;
  MapRegionsToMap(area, FuzzSmall(b), FuzzInt(b), FuzzInt(b), wx, wy);
  MapRegionsToWorld(area, FuzzInt(b), FuzzInt(b), level, wx, wy);
  std::vector<MapFlashRecord> flashes;
  const uint8_t flashCount = b.ReadUInt8() % 8;
  for (uint8_t i = 0; i < flashCount && !b.Failed(); ++i) {
    // The record is filled in before the next lookup, because a vector that grows invalidates
    // references to its elements.
    MapFlashRecord& f = FlashingListGet(flashes, FuzzSmall(b));
    f.remaining = FuzzSmall(b);
    f.framesLeft = FuzzSmall(b);
  }
  // Each pass reads its own byte of 0 to 255, while the counts stored above start no higher than
  // 127 and may be negative.
  for (int i = 0; i < 4; ++i) TickFlashing(flashes, false, b.ReadUInt8());
  FlashBrightness(FuzzInt(b), FuzzInt(b));

  // The rest is a background picture (decoded, never uploaded here).
  FuzzFiles files(b);
  Image background;
  LoadMapBackground(files, 0, background);
  return 0;
}
