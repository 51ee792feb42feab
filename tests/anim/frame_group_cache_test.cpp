#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "anim/FrameGroupCache.h"
#include "tests/anim/AnimFileWriter.h"

namespace hlx {
namespace {

using test::AnimBytes;
using State = AnimationFileSource::State;

// A base of one rotation slot with one bone, as the base archive holds it.
std::vector<uint8_t> BaseBytes() {
  AnimBytes b;
  b.U16(1).U8(2).U8(0xEE).U8(0xEE).U8(0xEE).Smart(1).Smart(0);
  b.U16(1).U8(1).U16(0xFFFF);
  b.Matrix(test::kIdentity16).F32(1).F32(2).F32(3);
  b.U16(1).U16(0);
  return b.bytes;
}

// A frame of the given base rotating slot 0 by `x`.
std::vector<uint8_t> FrameBytes(uint16_t baseId, int32_t x) {
  AnimBytes b;
  b.U8(0).U16(baseId).U16(1).U8(0x01).SignedSmart(x).SignedSmart(16383);
  return b.bytes;
}

// The cache's files as an in-memory table; files listed in `arriving` are
// reported pending (and requested) until `Deliver` is called.
class TableFiles : public AnimationFileSource {
 public:
  std::map<std::tuple<int32_t, int32_t, uint32_t>, std::vector<uint8_t>> files;
  std::map<int32_t, std::vector<uint32_t>> groupIds;
  std::set<std::tuple<int32_t, int32_t, uint32_t>> arriving;
  int calls = 0;
  State ArchiveReady(int32_t) override {
    ++calls;
    return State::Done;
  }
  void GroupFileIds(int32_t, int32_t group, std::vector<uint32_t>& ids) override { ids = groupIds[group]; }
  State HasFile(int32_t archive, int32_t group, uint32_t file) override {
    ++calls;
    if (arriving.count({archive, group, file})) return State::Pending;
    return files.count({archive, group, file}) ? State::Done : State::Failed;
  }
  State GroupExists(int32_t archive, int32_t group) override { return HasFile(archive, group, 0); }
  bool FetchFile(int32_t archive, int32_t group, uint32_t file, std::vector<uint8_t>& out) override {
    auto found = files.find({archive, group, file});
    if (found == files.end() || arriving.count({archive, group, file})) return false;
    out = found->second;
    return true;
  }
};

TEST(FrameGroupCache, LoadsTheFramesOfAGroupByFileId) {
  TableFiles source;
  source.files[{1, 9, 0}] = BaseBytes();
  source.groupIds[4] = {0, 2, 5};
  for (uint32_t f : {0u, 2u, 5u}) source.files[{48, 4, f}] = FrameBytes(9, static_cast<int32_t>(100 * f));
  source.files[{48, 4, 2}] = {0, 0};  // too short to name its base: stays empty
  source.arriving.insert({1, 9, 0});
  FrameGroupCache cache(&source);

  EXPECT_EQ(cache.GetFrameGroup(4, 100), nullptr);  // base still arriving
  const int calls = source.calls;
  EXPECT_EQ(cache.GetFrameGroup(4, 103), nullptr);  // within 5 ms: cache not touched
  EXPECT_EQ(source.calls, calls);
  source.arriving.clear();
  std::shared_ptr<const FrameGroupRecord> group = cache.GetFrameGroup(4, 110);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->frames.size(), 6u);
  for (size_t i : {1u, 2u, 3u, 4u}) EXPECT_EQ(group->frames[i], nullptr) << i;
  ASSERT_NE(group->frames[5], nullptr);
  EXPECT_EQ(group->frames[5]->transforms.size(), 1u);
  EXPECT_EQ(group->frames[0]->base, group->frames[5]->base);  // one base per group
  EXPECT_EQ(cache.GetFrameGroup(4, 111), group);
}

TEST(FrameGroupCache, EmptyGroupLoadsWithOneEmptyEntryAndOldGroupsAreEvicted) {
  TableFiles source;
  FrameGroupCache cache(&source);
  std::shared_ptr<const FrameGroupRecord> empty = cache.GetFrameGroup(7, 50);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->frames.size(), 1u);
  EXPECT_EQ(empty->frames[0], nullptr);
  for (int32_t g = 100; g < 100 + static_cast<int32_t>(FrameGroupCache::kCapacity); ++g) cache.GetFrameGroup(g, 50);
  EXPECT_EQ(cache.Size(), FrameGroupCache::kCapacity);
  // The evicted record lives on with its holder; the cache makes a new one.
  EXPECT_NE(cache.GetFrameGroup(7, 60), empty);
  EXPECT_EQ(empty->frames.size(), 1u);
}

TEST(FrameGroupCache, ARecentlyUsedGroupOutlivesOlderOnes) {
  TableFiles source;
  FrameGroupCache cache(&source);
  std::shared_ptr<const FrameGroupRecord> kept = cache.GetFrameGroup(1, 50);
  std::shared_ptr<const FrameGroupRecord> dropped = cache.GetFrameGroup(2, 50);
  const int32_t fill = static_cast<int32_t>(FrameGroupCache::kCapacity) - 2;
  for (int32_t g = 100; g < 100 + fill; ++g) cache.GetFrameGroup(g, 50);
  EXPECT_EQ(cache.GetFrameGroup(1, 50), kept);  // now the most recent: group 2 is the oldest
  cache.GetFrameGroup(1000, 50);                // one over the capacity
  EXPECT_EQ(cache.Size(), FrameGroupCache::kCapacity);
  EXPECT_EQ(cache.GetFrameGroup(1, 60), kept);
  EXPECT_NE(cache.GetFrameGroup(2, 60), dropped);
}

}  // namespace
}  // namespace hlx
