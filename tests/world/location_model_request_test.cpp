// Location model fitting: the request's poll (footprint, contour values),
// the job's three outcomes (plain copy, tilt, bent copy) and a request
// without model, run on the real asset worker pool with 1 and 6 workers.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "model/jobs/ModelBuildRequest.h"
#include "world/mapsquare/LocationModelRequest.h"

namespace hlx {
namespace {

// Builds small location definitions, sloped ground grids and fitting requests, then checks them in
// two ways. The poll is first called directly on the test thread, so its writes into the shared
// input can be read back at once. The same kind of request then goes through a worker pool, where
// the mode picks the outcome: 0 copies, 3 tilts and 2 bends. Every request of that run built from
// a model shares one source model, so the results are compared against it.
SharedRef<LocationDefinition> LocationOf(int32_t sizeX, int32_t sizeY, int32_t mode, int32_t modeValue) {
  SharedRef<LocationDefinition> d = MakeShared<LocationDefinition>(nullptr, 7);
  d->value14 = sizeX;
  d->value15 = sizeY;
  d->mode = mode;
  d->modeValue = modeValue;
  return d;
}

// Height depends on x alone: with a rise of 64 the four rows hold 0, 64, 128 and 192, each
// constant along z.
ContourGrid Slope(int32_t rise) {
  ContourGrid g;
  g.rows.assign(4, std::vector<int32_t>(4, 0));
  for (size_t x = 0; x < 4; ++x) {
    for (size_t z = 0; z < 4; ++z) g.rows[x][z] = static_cast<int32_t>(x) * rise;
  }
  return g;
}

// The ground grid is taken by value because making the input empties it, so each request needs a
// grid of its own. A null model still yields an input; it is the poll that refuses it.
SharedRef<LocationModelRequest> RequestFor(const SharedRef<LocationDefinition>& d, uint8_t rotation,
                                           ContourGrid ground, SharedRef<RenderModel> model) {
  ContourGrid second;
  SharedRef<LocationModelInput> in = MakeLocationModelInput(d, d, model, rotation, 0, ground, second);
  EXPECT_TRUE(in);
  EXPECT_TRUE(ground.Empty());  // moved in
  return MakeLocationModelRequest(in);
}

TEST(LocationModelRequest, TiltCornersFromTheContourBytes) {
  // The bytes are read lowest first, 1, 2, 3, 4; the first two are scaled by 16 and the last two
  // by 4, giving 16, 32, 12, 16.
  const std::array<int32_t, 4> want{16, 32, 12, 16};
  EXPECT_EQ(LocationTiltCorners(0x04030201u), want);
}

TEST(LocationModelRequest, PollSetsTheFootprintAndRefusesWhatIsMissing) {
  struct Case {
    uint8_t rotation;
    int32_t x, z;
  };
  // A tile counts 512 units, so 2 x 3 tiles give 1024 x 1536, and the odd rotations swap the two
  // sides.
  for (const Case c : {Case{0, 1024, 1536}, Case{1, 1536, 1024}, Case{2, 1024, 1536}, Case{3, 1536, 1024}}) {
    auto r = RequestFor(LocationOf(2, 3, 2, 77), c.rotation, {}, MakePooledModel());
    ASSERT_TRUE(IsDone(r->Poll(nullptr, nullptr)));
    auto* in = static_cast<LocationModelInput*>(r->input.get());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->footprintX, c.x) << int(c.rotation);
    EXPECT_EQ(in->footprintZ, c.z) << int(c.rotation);
    EXPECT_EQ(in->contourMode, 2);
    EXPECT_EQ(in->contourParameters, 77u);
  }
  EXPECT_TRUE(IsFailed(RequestFor(LocationOf(1, 1, 0, 0), 0, {}, SharedRef<RenderModel>())->Poll(nullptr, nullptr)));
  EXPECT_TRUE(IsFailed(MakeLocationModelRequest(SharedRef<LocationModelInput>())->Poll(nullptr, nullptr)));
  ContourGrid a, b;
  auto d = LocationOf(1, 1, 0, 0);
  EXPECT_FALSE(MakeLocationModelInput(d, d, MakePooledModel(), 4, 0, a, b));  // rotation from data above 3
}

class LocationModelOnWorkers : public testing::TestWithParam<int32_t> {};

TEST_P(LocationModelOnWorkers, FitsCopiesAndFailsWithoutModel) {
  AssetWorkerPool pool(nullptr, nullptr, GetParam());
  SharedRef<RenderModel> original = MakePooledModel();
  original->serial = -7;  // no serial the counter hands out
  // One entry, even a null one, makes the list's size tell whether the copy got its texture sets
  // back.
  original->textureSets.push_back(nullptr);
  std::vector<SharedRef<LocationModelRequest>> plain, tilted, bent;
  for (int i = 0; i < 20; ++i) {
    plain.push_back(RequestFor(LocationOf(1, 1, 0, 0), 0, Slope(64), original));
    // The bytes 0x10, 0x10, 0x40, 0x40 unpack to 16 * 16 and 64 * 4, so all four corner values are
    // 256, as in the expected matrix below.
    tilted.push_back(RequestFor(LocationOf(1, 1, 3, static_cast<int32_t>(0x40401010u)), 1, Slope(64), original));
    bent.push_back(RequestFor(LocationOf(1, 1, 2, 256), 2, Slope(64), original));
  }
  auto missing = MakeLocationModelRequest(SharedRef<LocationModelInput>());
  std::vector<SharedRef<AssetRequest>> all;
  for (auto* list : {&plain, &tilted, &bent}) {
    for (auto& r : *list) all.push_back(SharedRef<AssetRequest>(r));
  }
  all.push_back(SharedRef<AssetRequest>(missing));
  for (auto& r : all) pool.Submit(r);
  bool finished = false;
  // Requests reach the finished state while this thread keeps calling Update; the bound turns a
  // stuck request into a failure instead of an endless loop.
  for (int64_t i = 0; i < 20000000 && !finished; ++i) {
    pool.Update();
    finished = true;
    for (auto& r : all) finished &= r->State() == kAssetStateFinished;
    std::this_thread::yield();
  }
  ASSERT_TRUE(finished);
  const std::array<float, 16> zero{};
  for (auto& r : plain) {
    ASSERT_EQ(r->Error(), kAssetErrorNone);
    ASSERT_NE(r->Result(), nullptr);
    EXPECT_NE(r->Result()->model.get(), original.get());
    EXPECT_EQ(r->Result()->fitted, 0);
    EXPECT_EQ(r->Result()->transform, zero);
    EXPECT_EQ(r->Result()->model->textureSets.size(), 1u);  // handed back by Finish
  }
  // The tilt leans over the ground grid with the unpacked corner values:
  // footprint 256 x 256 sampled, at most 256 radians either way.
  Matrix want;
  ContourTiltMatrix(want, 256, 256, 256, 256, 1, Slope(64), 0);
  for (auto& r : tilted) {
    ASSERT_NE(r->Result(), nullptr);
    for (size_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(r->Result()->transform[i], want.m[i]) << i;
    EXPECT_EQ(r->Result()->fitted, 1);
    EXPECT_FLOAT_EQ(r->Result()->transform[15], 1.0f);
    // The ground rises along the grid's x: the tilt is not the identity.
    EXPECT_LT(r->Result()->transform[0] * r->Result()->transform[5], 0.9999f);
  }
  for (auto& r : bent) {
    ASSERT_NE(r->Result(), nullptr);
    // The flag is set for the tilt only: a bent copy carries its change in the model itself, which
    // is why its new serial is checked instead.
    EXPECT_EQ(r->Result()->fitted, 0);
    EXPECT_NE(r->Result()->model->serial, original->serial);
  }
  EXPECT_NE(missing->Error(), kAssetErrorNone);
  EXPECT_FALSE(missing->result);
  pool.Stop();
}

// With six workers, jobs can overlap while reading the same source model; with one they cannot.
INSTANTIATE_TEST_SUITE_P(Workers, LocationModelOnWorkers, testing::Values(1, 6));

}  // namespace
}  // namespace hlx
