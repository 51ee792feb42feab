/*
 * Checks three helpers that don't depend on each other here: the animation values a point light
 * derives from its type, the projection of a world point to screen position and depth, and the
 * collection of render items by slices on a thread pool. The first two are compared with tables of
 * worked values. The last uses a counting source to see how often, and with what query, a slice
 * asks an object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

#include "core/threads/ThreadPool.h"
#include "world/update/PointLight.h"
#include "scene/node/RenderItemSlice.h"
#include "world/update/ScreenPoint.h"

namespace hlx {
namespace {

TEST(LightPresets, EveryTypeOfTheTable) {
  // type, waveform, speed, amplitude, base
  const int32_t table[][5] = {
      {0, 0, 2048, 2048, 0},     {1, 0, 2048, 2048, 0},     {2, 1, 2048, 2048, 0},     {3, 1, 4096, 2048, 0},
      {4, 4, 2048, 2048, 0},     {5, 4, 8192, 2048, 0},     {6, 3, 2048, 768, 1280},   {7, 3, 4096, 768, 1280},
      {8, 3, 2048, 1024, 1024},  {9, 3, 4096, 1024, 1024},  {10, 3, 2048, 512, 1536},  {11, 3, 4096, 512, 1536},
      {12, 2, 2048, 2048, 0},    {13, 2, 8192, 2048, 0},    {14, 1, 2048, 768, 1280},  {15, 1, 4096, 512, 1536},
      {16, 1, 8192, 256, 1792},  {17, 0, 2048, 2048, 0},    {200, 0, 2048, 2048, 0}};
  // In each row amplitude and base add up to 2048, as in 768 + 1280. Types 17 and 200 give the
  // same values as type 0.
  for (const auto& row : table) {
    PointLight light;
    light.type = row[0];
    PointLight::DeriveAnimation(light);
    EXPECT_EQ(light.waveform, row[1]) << row[0];
    EXPECT_EQ(light.speed, row[2]) << row[0];
    EXPECT_EQ(light.amplitude, row[3]) << row[0];
    EXPECT_EQ(light.base, row[4]) << row[0];
  }
}

TEST(ScreenProjection, FrontAndBehindTheEye) {
  // A view that moves the world 10 units along z, and a projection that
  // scales x by 2, y by 4 and puts the view depth into w.
  Matrix view;
  view.At(3, 2) = 10.0f;
  Matrix projection;
  projection.m[0] = 2.0f;
  projection.m[5] = 4.0f;
  projection.At(2, 2) = 0.0f;
  projection.At(2, 3) = 1.0f;
  projection.At(3, 3) = 0.0f;
  Matrix viewProjection;
  Matrix::Multiply(viewProjection, view, projection);

  struct Case {
    float x, y, z;
    bool positive;
    float sx, sy, depth;
  };
  // For (5, 5, 0) the view gives z = 10, so w = 10, x = 5 * 2 / 10 = 1 and y = 5 * 4 / 10 = 2 with
  // its sign turned. Behind the eye the depth has size 1; positive picks its sign in front and
  // behind alike.
  const Case cases[] = {
      {5, 5, 0, true, 1.0f, -2.0f, 10.0f},     // w = 10
      {5, 5, 0, false, 1.0f, -2.0f, -10.0f},   // depth negated
      {-3, 1, 10, true, -0.3f, -0.2f, 20.0f},  // w = 20
      {1, 1, -30, true, 7.0f, 7.0f, 1.0f},     // behind: x, y kept
      {1, 1, -30, false, 7.0f, 7.0f, -1.0f},
  };
  for (const Case& c : cases) {
    ScreenPoint p{7.0f, 7.0f, 7.0f};
    // In front of the eye while w = z + 10 is not negative.
    EXPECT_EQ(ScreenPoint::Project(p, view, viewProjection, c.x, c.y, c.z, c.positive), c.z + 10.0f >= 0.0f)
        << c.x << "," << c.z;
    EXPECT_NEAR(p.x, c.sx, 1e-5f) << c.x << "," << c.z;
    EXPECT_NEAR(p.y, c.sy, 1e-5f) << c.x << "," << c.z;
    EXPECT_NEAR(p.depth, c.depth, 1e-5f) << c.x << "," << c.z;
  }
}

class CountingSource final : public RenderItemSource {
 public:
  explicit CountingSource(bool answer) : answer_(answer) {}
  bool FillRenderItem(const RenderItemQuery& query) override {
    ++asked;
    lastFromList = query.fromList;
    lastA = query.a;
    lastC = query.c;
    scratchRoom = query.scratch != nullptr ? query.scratch->capacity() : 0;
    return answer_;
  }
  // Atomic because pool threads write it. The plain fields below rely on each source lying in one
  // slice's range and on being read after the futures are done.
  std::atomic<int32_t> asked{0};
  uint8_t lastFromList = 9;
  int32_t lastA = 0, lastC = 0;
  size_t scratchRoom = 0;

 private:
  bool answer_;
};

TEST(RenderItemCollection, SlicesOnThePoolAskEachObjectOnce) {
  CountingSource yes(true), no(false), other(true);
  std::vector<RenderItemRecord> records = {{1, &yes, 5, 6, 7, 8}, {2, &no, 0, 0, 0, 0}, {1, &yes, 5, 6, 7, 8},
                                           {3, &other, 1, 2, 3, 4}};
  // Ranges are half-open: {0, 3} covers records 0 to 2, and {4, 4} covers none.
  std::vector<RenderItemRange> ranges = {{0, 3}, {3, 4}, {4, 4}};
  std::vector<RenderItemOutput> outputs(3);
  RenderItemView view;
  std::vector<RenderItemEntry> noCandidates;
  ThreadPool pool;
  pool.Start(2);
  std::vector<std::future<void>> done;
  // Sized before the first post, as the queued tasks refer to its elements, which must not move.
  std::vector<RenderItemSlice> slices(3);
  for (int32_t k = 0; k < 3; ++k) {
    slices[k] = RenderItemSlice{k, &ranges, &noCandidates, &records, &outputs, &view, nullptr};
    done.push_back(pool.Post([&slices, k] { slices[k].Run(); }));
  }
  for (auto& f : done) f.get();  // the empty range completes its future too
  pool.Stop();

  EXPECT_EQ(yes.asked.load(), 1);  // the second occurrence found it in the output
  EXPECT_EQ(no.asked.load(), 1);
  ASSERT_EQ(outputs[0].items.size(), 1u);
  EXPECT_EQ(outputs[0].items[0].object, &yes);
  ASSERT_EQ(outputs[1].items.size(), 1u);
  EXPECT_EQ(outputs[1].items[0].tag, 3);
  EXPECT_TRUE(outputs[2].items.empty());
  EXPECT_EQ(other.lastFromList, 0);
  EXPECT_EQ(other.lastC, 3);
  EXPECT_GE(other.scratchRoom, RenderItemSlice::kScratchEntries);

  // List candidates take the shared pair and no record values.
  std::vector<RenderItemEntry> candidates = {{9, &other}};
  std::vector<RenderItemRange> one = {{0, 5}};  // cut at the list's end
  std::vector<RenderItemOutput> out(1);
  const int32_t shared[2] = {42, 43};
  // Runs on this thread, and the filled candidate list takes the place of the records. 42 is the
  // first of the shared pair, and a c of 0 shows that the 3 from the earlier record isn't carried
  // over.
  RenderItemSlice{0, &one, &candidates, &records, &out, &view, shared}.Run();
  ASSERT_EQ(out[0].items.size(), 1u);
  EXPECT_EQ(other.lastFromList, 1);
  EXPECT_EQ(other.lastA, 42);
  EXPECT_EQ(other.lastC, 0);
}

}  // namespace
}  // namespace hlx
