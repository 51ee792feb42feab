// The map view operations: screen points to world positions through the
// area's records, the flash lists and their fade, the background picture
// and the walk over map elements whose condition holds.

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <vector>

#include "core/image/Image.h"
#include "interface/mapview/MapViewOperations.h"
#include "tests/core/PngTestWriter.h"

namespace hlx {
namespace {

// Two records of one map that overlap on the map side.
std::vector<MapAreaRegion> TwoOverlappingRecords() {
  // A record holds a level, a world rectangle and a map rectangle, each rectangle as x, y, width
  // and height. Converting moves a point by the difference of the two corners.
  MapAreaRegion first{0, {3200, 3100, 100, 100}, {0, 0, 100, 100}};
  // Shares map x 50 to 100 with the first record. Beyond that it alone answers: map x 140 is 90
  // past its left edge, so world x 5000 + 90 = 5090.
  MapAreaRegion second{1, {5000, 3100, 100, 100}, {50, 0, 100, 100}};
  return {first, second};
}

TEST(MapViewOperations, ScreenPointsBecomeWorldPositionsThroughTheFirstRecord) {
  const std::vector<MapAreaRegion> area = TwoOverlappingRecords();
  MapViewGeometry view;
  // One pixel is two map units, so 30 pixels right of the left edge L is map x 60, and 81 pixels
  // is 162, past the width of 160.
  view.zoom = 1.0f;  // 4 pixels for 8 map units
  view.centreX = 80;
  view.centreY = 80;
  view.mapWidth = 160;
  view.mapHeight = 160;
  const int32_t rect[4] = {10, 20, 200, 100};
  // L = 100 - 40 + 10 = 70; B = int(80.5 / 8 * 4 + 50) + 20 = 110.
  struct Case {
    int32_t sx, sy;
    bool inside;
    int32_t level, x, y;
  };
  const Case cases[] = {
      {70, 110, true, 0, 3200, 3100},    // the map's bottom-left corner
      {70 + 50, 110 - 50, true, 0, 3300, 3200},  // map (100, 100): the records' right edge is inside
      {70 + 30, 110, true, 0, 3260, 3100},       // map (60, 0): the first of two overlapping records
      {69, 110, false, 0, 0, 0},
      {70, 111, false, 0, 0, 0},
      {70 + 81, 110, false, 0, 0, 0},  // past the map's width
      {70 + 70, 110, true, 1, 5090, 3100},  // map (140, 0): only the second record
  };
  for (const Case& c : cases) {
    int32_t out[3] = {-1, -1, -1};
    ASSERT_EQ(MapScreenToWorld(view, area, c.sx, c.sy, rect, out), c.inside) << c.sx << "," << c.sy;
    // For a point outside only the return value is checked; the contents of out are left open.
    if (!c.inside) continue;
    EXPECT_EQ(out[0], c.level) << c.sx;
    EXPECT_EQ(out[1], c.x) << c.sx;
    EXPECT_EQ(out[2], c.y) << c.sx;
  }
  int32_t level = 0, mx = 0, my = 0;
  ASSERT_TRUE(MapRegionsToMap(area, 0, 3300, 3200, mx, my));
  EXPECT_EQ(mx, 100);
  // World x 5010 lies within the second record, but a world point is matched by level too, and
  // that record is on level 1.
  EXPECT_FALSE(MapRegionsToMap(area, 0, 5010, 3100, mx, my)) << "the second record needs level 1";
  // Map x 150 is the second record's right edge, 50 + 100, which still counts as inside.
  EXPECT_TRUE(MapRegionsToWorld(area, 150, 10, level, mx, my));
  // A record reaching past the 32-bit range: a point it maps out of range is not held.
  const std::vector<MapAreaRegion> farWorld = {{0, {INT32_MAX - 5, 0, 10, 10}, {0, 0, 10, 10}}};
  // INT32_MAX - 5 + 10 does not fit in 32 bits, so the point is refused. With 5 in place of 10 the
  // sum is exactly INT32_MAX and is accepted.
  EXPECT_FALSE(MapRegionsToWorld(farWorld, 10, 0, level, mx, my));
  EXPECT_TRUE(MapRegionsToWorld(farWorld, 5, 0, level, mx, my));
  EXPECT_EQ(mx, INT32_MAX);
  const std::vector<MapAreaRegion> farMap = {{0, {0, 0, 10, 10}, {INT32_MAX - 5, 0, 10, 10}}};
  EXPECT_FALSE(MapRegionsToMap(farMap, 0, 10, 0, mx, my));
}

TEST(MapViewOperations, AFlashRunsItsCountAndIsRemovedUnlessKeptFlashing) {
  const int32_t period = 4;
  for (bool keep : {false, true}) {
    std::vector<MapFlashRecord> list;
    // Get finds or inserts the entry for a key and returns a reference. It is used at once, since
    // a later insertion may move the vector's elements.
    FlashingListGet(list, 9) = {9, 3, period};
    FlashingListGet(list, 2) = {2, 1, 100};
    ASSERT_EQ(list.front().id, 2) << "kept in key order";
    ASSERT_NE(FlashingListFind(list, 9), nullptr);
    EXPECT_EQ(FlashingListFind(list, 5), nullptr);
    EXPECT_EQ(FlashingListRange(list, 9).second - FlashingListRange(list, 9).first, 1u);
    EXPECT_EQ(FlashingListRange(list, 5).second - FlashingListRange(list, 5).first, 0u);
    int32_t updates = 0;
    // The cap of 100 ends the loop for the kept case, where the record stays in the list.
    while (FlashingListRange(list, 9).first != FlashingListRange(list, 9).second && updates < 100) {
      TickFlashing(list, keep, period);
      ++updates;
    }
    if (keep) {
      EXPECT_EQ(updates, 100) << "kept flashing, it never leaves";
    } else {
      EXPECT_EQ(updates, 3 * period) << "three flashes of the period each";
      // The record with id 2 has one flash of 100 frames, so it outlasts these 12 updates.
      EXPECT_EQ(list.size(), 1u);
    }
  }
  EXPECT_EQ(FlashBrightness(0, 50), 0);
  EXPECT_EQ(FlashBrightness(25, 50), 127);
  // The brightness rises to the middle of the period and falls again: (50 - 26) * 255 / 50 = 122,
  // cut to a whole number.
  EXPECT_EQ(FlashBrightness(26, 50), 122);
  EXPECT_EQ(FlashBrightness(50, 50), 0);
}

class Files final : public MapBackgroundFiles {
 public:
  MapFileAnswer Request(int32_t archive, int32_t group, int32_t file, int32_t priority,
                        std::vector<uint8_t>& bytes) override {
    EXPECT_EQ(archive, 23);
    EXPECT_EQ(group, 2);
    EXPECT_EQ(priority, 1);
    auto it = files.find(file);
    // Pending comes before the lookup result, so even a file that does not exist is reported as
    // pending first.
    if (pending) return MapFileAnswer::Pending;
    if (it == files.end()) return MapFileAnswer::Missing;
    bytes = it->second;
    return MapFileAnswer::Done;
  }
  std::map<int32_t, std::vector<uint8_t>> files;
  bool pending = true;
};

TEST(MapViewOperations, TheBackgroundLoadsOnceTheFileIsLocal) {
  test::PngPicture picture = test::MakePicture(3, 2, 8, PNG_COLOR_TYPE_RGBA);
  // Two rows of 3 pixels at 4 bytes each, 12 bytes a row, with every channel at 200.
  picture.rows.assign(2, std::vector<uint8_t>(12, 200));
  Files files;
  files.files[7] = test::WritePng(picture);
  files.files[8] = {1, 2, 3};
  Image background;
  EXPECT_FALSE(LoadMapBackground(files, 7, background)) << "pending";
  files.pending = false;
  EXPECT_TRUE(LoadMapBackground(files, 7, background));
  EXPECT_EQ(background.Width(), 3);
  EXPECT_EQ(background.Height(), 2);
  EXPECT_EQ(background.PixelAt(2, 1)[0], 200);
  // Uses the image loaded above, so an empty result shows that the old picture is cleared. True
  // means loading is over, not that it succeeded.
  EXPECT_TRUE(LoadMapBackground(files, 99, background)) << "a missing file ends the loading";
  EXPECT_TRUE(background.IsEmpty()) << "and leaves no background";
  Image none;
  EXPECT_TRUE(LoadMapBackground(files, 8, none)) << "so does one that does not decode";
  EXPECT_TRUE(none.IsEmpty());
}

class Elements final : public MapElementDefinitions {
 public:
  bool StoreReady() override { return ready; }
  bool HasCondition(int32_t id) override { return id != 3; }
  Test Evaluate(int32_t id, const void* context, bool& result) override {
    EXPECT_EQ(context, this);
    result = id % 2 == 0;
    // Id 4 gets a true result together with Pending, so the walk has to look at the status before
    // it trusts the result.
    return id == 4 ? Test::Pending : Test::Done;
  }
  bool ready = true;
};

TEST(MapViewOperations, TheElementWalkSkipsUnreadyAndFailingElements) {
  Elements definitions;
  const std::vector<int32_t> elements = {1, 2, 3, 4, 6, 8};
  MapElementIterator it(elements, definitions);
  // Next returns the position in the list, not the id. Id 1 fails its condition, 3 has none and 4
  // is pending, which leaves positions 1, 4 and 5.
  EXPECT_EQ(it.Next(&definitions), 1);  // id 2
  EXPECT_EQ(it.Next(&definitions), 4);  // id 6
  EXPECT_EQ(it.Next(&definitions), 5);  // id 8
  EXPECT_EQ(it.Next(&definitions), MapElementIterator::kEnd);
  // Asked again after the end, the walk keeps answering kEnd.
  EXPECT_EQ(it.Next(&definitions), MapElementIterator::kEnd);
  definitions.ready = false;
  MapElementIterator none(elements, definitions);
  EXPECT_EQ(none.Next(&definitions), MapElementIterator::kEnd) << "no store for the language";
}

}  // namespace
}  // namespace hlx
